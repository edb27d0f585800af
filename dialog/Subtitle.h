#pragma once
// One language line tied to the controller that plays it. A subtitle watches its controller's
// contribution every frame and tells the game scripts when the line becomes visible and when it
// goes away (create, destroy, begin- and end-sequence callbacks); it can be told to jump its whole
// controller tree to the end of the line, and can show itself on an agent's text object.
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "dialog/DialogScriptCallback.h"
#include "dialog/LanguageResource.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"
#include "script/Periodic.h"

class Subtitle : public Periodic, public ListNode<Subtitle> {
public:
    enum SequenceFlags : int32_t {
        eSequence_Begin = 1,
        eSequence_End = 2,
    };

    Subtitle();
    Subtitle(const Subtitle &other);
    ~Subtitle() override;
    Subtitle &operator=(const Subtitle &) = delete;

    static int32_t NextID();
    static Subtitle *FindByID(int32_t id);
    // The first subtitle of the dialog instance whose controller contributes.
    static Subtitle *FindVisibleByDialogInstance(int32_t dialogInstance);
    // Sets the advance flag of the contributing subtitle with the least time left.
    static void AdvanceActiveSubtitle();
    static LinkedList<Subtitle> &List();

    void SetPlaybackController(Ptr<PlaybackController> controller, const Handle<LanguageResource> &line);
    void Detach();
    void OnPlaybackComplete(PlaybackController *controller);
    void Update() override;
    void AdvanceToEnd() { mbAdvance = true; }
    bool HasText();

    // Shows the line on the agent's text object while it is visible; one agent at a time.
    void BindDisplayAgent(const String &agentName);
    void UnbindDisplayAgent();

    static void SetCreateCallback(const String &name);
    static void SetDestroyCallback(const String &name);
    static void SetBeginSequenceCallback(const String &name);
    static void SetEndSequenceCallback(const String &name);
    static bool SubtitlesEnabled();
    // The preference callback of "Enable Subtitles"; the callbacks read the preference itself.
    static void Enable(d_bool enabled) { sbEnabled = enabled; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<PlaybackController> mpController;
    Handle<LanguageResource> mhLanguageResource;
    int32_t mID = 0;
    int32_t mDialogInstanceID = -1;
    bool mbAdvance = false;
    int32_t mSequenceFlags = 0;
    float mLastContribution = 0.0f;

    // The id the next subtitle tries first.
    static int32_t sNextID;

private:
    void Join();
    // Runs the callbacks of the line becoming visible or going away.
    void Appear();
    void Disappear();
    void ShowOnDisplay(bool visible);

    int32_t mDisplayText = 0;

    static bool sbEnabled;
    static DialogScriptCallback sCreate;
    static DialogScriptCallback sDestroy;
    static DialogScriptCallback sBeginSequence;
    static DialogScriptCallback sEndSequence;
};
