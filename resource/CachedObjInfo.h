/*
 * Gives the untyped record of CachedObjInterface its resource type. The base holds the object as a
 * void pointer and does the loading and saving, asking these overrides for the meta class to
 * construct, read and destroy it with. Both object getters go through GetHandleObjectPointer, so
 * either may start a pending load.
 */
#pragma once
// The cached-object record of resource type T.
#include <string_view>

#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInterface.h"

template <class T> class CachedObjInfo : public CachedObjInterface {
public:
    // Orders records, and records against names, by their names, byte-wise and case-sensitively.
    struct Compare {
        using is_transparent = void;
        bool operator()(const CachedObjInfo *a, const CachedObjInfo *b) const {
            return NameOf(a) < NameOf(b);
        }
        bool operator()(const CachedObjInfo *a, std::string_view b) const { return NameOf(a) < b; }
        bool operator()(std::string_view a, const CachedObjInfo *b) const { return a < NameOf(b); }

    private:
        static std::string_view NameOf(const CachedObjInfo *record) { return record->mObjectName; }
    };

    // Sets mpObject directly, so MetaOp_AddToCache is not performed as in SetHandleObjectPointer.
    CachedObjInfo(Ptr<T> object, Ptr<ObjCacheInterface> cache, std::string_view name, int32_t flags)
        : CachedObjInterface(cache, name, flags) {
        mpObject = static_cast<T *>(object);
    }

    // Answers even without an object, as ConstructObject needs the class to make the first one.
    MetaClassDescription *GetClassDescription() const override {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    void *GetObject() override { return static_cast<T *>(GetHandleObjectPointer()); }
    MetaClassDescription *GetObjectClassDescription() override {
        return GetHandleObjectPointer() ? MetaClassDescription_Typed<T>::GetMetaClassDescription() : nullptr;
    }
};
