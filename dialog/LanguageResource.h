#pragma once
// One localized line: its id, speaker prefix, text, lip-sync animation and voice, and sharing
// flags. Records live in language databases; each answers to the resource name "%d.langres" made
// from its id through a handle of its own (mhSelf) on a record of no cache that points at it. The
// "langres" cache never reads a file: it looks the id up in the loaded databases, newest first.
#include <cstdint>
#include <string_view>

#include "core/String.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"
#include "resource/ObjCache_Typed.h"

class Animation;
class VoiceData;

class LanguageResource {
public:
    LanguageResource();
    // Copies take their own mhSelf record.
    LanguageResource(const LanguageResource &other);
    LanguageResource &operator=(const LanguageResource &other);
    // Its mhSelf record, which outside handles may still hold, stops pointing at it.
    ~LanguageResource();

    String GetText() const { return mText; }
    String GetPrefix() const { return mPrefix; }
    void SetText(const String &text) { mText = text; }
    void SetPrefix(const String &prefix) { mPrefix = prefix; }
    int32_t GetId() const { return mId; }
    // Stores the id and binds mhSelf to a new record named after it.
    void SetId(int32_t id);

    // Empty with mbNoAnim; else mhAnimation when it loads; else the animation named after the id.
    Handle<Animation> GetAnimation();
    // mhVoiceData when it loads; else the voice named after the id.
    Handle<VoiceData> GetVoiceData();
    float GetVoiceLength();
    // The voice's length when there is a voice, else the text's reading time.
    float GetLength();
    // 0.075 s per character, at least 1 s.
    float GetTextLength() const;

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    int32_t mId = 0;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<VoiceData> mhVoiceData;
    d_bool mShared;
    d_bool mAllowSharing = true;
    d_bool mbNoAnim;
    int32_t mFlags = 0;
    Handle<LanguageResource> mhSelf;

private:
    void CopyMembers(const LanguageResource &other);
    // Lets go of mhSelf, leaving its record without an object.
    void ReleaseSelf();
};

// The "langres" cache answers a name from the loaded databases and creates nothing.
template <>
Ptr<CachedObjInterface> ObjCache_Typed<LanguageResource>::GetOrCreate(std::string_view name);
