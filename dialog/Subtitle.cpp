/*
 * Tracks spoken lines and reports to scripts when each one starts and stops being audible. Every
 * constructed subtitle joins one global list under an id of its own, and the static finders walk
 * that list. SetPlaybackController ties a line to a controller; from then on Update compares the
 * controller's contribution with the last one seen and calls Appear or Disappear when it crosses
 * zero. Detach ends the tie from completion, replacement or destruction, and runs Disappear itself
 * if the line was still showing. AdvanceActiveSubtitle only raises a flag, which the subtitle's
 * next Update acts on.
 */
#include "dialog/Subtitle.h"

#include <limits>

#include "dialog/DialogInstance.h"
#include "dialog/DialogTextDisplay.h"
#include "dialog/LineTextProcessing.h"
#include "meta/MetaHelpers.h"
#include "resource/Method.h"
#include "resource/PropertySet.h"

namespace {

using CompletionMethod = Method<Subtitle, PlaybackController, Subtitle *>;

constexpr int32_t kLargestID = std::numeric_limits<int32_t>::max();

// Constant-initialised, so the list is ready even for a subtitle built during another unit's
// static initialisation.
constinit LinkedList<Subtitle> gSubtitles;

// The controller at the top of the controller's parent chain.
PlaybackController *TopOf(PlaybackController *controller) {
    while (controller && controller->mpParent)
        controller = controller->mpParent;
    return controller;
}

} // namespace

int32_t Subtitle::sNextID = 1;
bool Subtitle::sbEnabled = true;
DialogScriptCallback Subtitle::sCreate;
DialogScriptCallback Subtitle::sDestroy;
DialogScriptCallback Subtitle::sBeginSequence;
DialogScriptCallback Subtitle::sEndSequence;

LinkedList<Subtitle> &Subtitle::List() { return gSubtitles; }

Subtitle::Subtitle() { Join(); }

// The copy takes the controller and the line but gets its own id and list place. It registers no
// completion callback, and its dialog instance id, flags and display text start at their defaults.
Subtitle::Subtitle(const Subtitle &other)
    : Periodic(), ListNode<Subtitle>(), mpController(other.mpController), mhLanguageResource(other.mhLanguageResource) {
    Join();
}

// The id is chosen before the subtitle enters the list, so NextID compares only against the
// others.
void Subtitle::Join() {
    mID = NextID();
    gSubtitles.AddTail(this);
}

Subtitle::~Subtitle() {
    // Detach goes first because it may still run the destroy callback, which needs the id, the
    // line's text and the list entry that FindByID looks up.
    Detach();
    UnbindDisplayAgent();
    gSubtitles.Remove(this);
    mhLanguageResource = Handle<LanguageResource>();
    mpController = nullptr;
}

MetaClassDescription *Subtitle::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Subtitle>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<PlaybackController>> controller;
        static MetaHelpers::MemberStorage<Handle<LanguageResource>> line;
        MetaHelpers::AddMember(description, controller, "mpController",
                               MetaHelpers::MemberOffset<Subtitle>(&Subtitle::mpController));
        MetaHelpers::AddMember(description, line, "mhLanguageResource",
                               MetaHelpers::MemberOffset<Subtitle>(&Subtitle::mhLanguageResource));
    });
}

// Tries ids upward from sNextID until no listed subtitle holds the candidate. With sNextID at 5
// and ids 5 and 6 in use, it returns 7 and leaves 8 for the next call.
int32_t Subtitle::NextID() {
    int32_t id = sNextID;
    for (;;) {
        bool taken = false;
        for (Subtitle *subtitle = gSubtitles.mpHead; subtitle && !taken; subtitle = subtitle->ListNode<Subtitle>::mpNext)
            taken = subtitle->mID == id;
        if (!taken)
            break;
        // Wraps to 1 instead of adding to the largest value, which would overflow a signed
        // integer; 0 is skipped by the wrap.
        id = id == kLargestID ? 1 : id + 1;
    }
    sNextID = id == kLargestID ? 1 : id + 1;
    return id;
}

Subtitle *Subtitle::FindByID(int32_t id) {
    for (Subtitle *subtitle = gSubtitles.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle>::mpNext)
        if (subtitle->mID == id)
            return subtitle;
    return nullptr;
}

Subtitle *Subtitle::FindVisibleByDialogInstance(int32_t dialogInstance) {
    for (Subtitle *subtitle = gSubtitles.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle>::mpNext)
        if (subtitle->mDialogInstanceID == dialogInstance && subtitle->mpController &&
            subtitle->mpController->GetContribution() > 0.0f)
            return subtitle;
    return nullptr;
}

void Subtitle::AdvanceActiveSubtitle() {
    Subtitle *picked = nullptr;
    float least = 0.0f;
    for (Subtitle *subtitle = gSubtitles.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle>::mpNext) {
        PlaybackController *controller = subtitle->mpController;
        if (!controller || controller->GetContribution() <= 0.0f)
            continue;
        const float remaining = controller->mLength - controller->GetTime();
        // The strict comparison keeps the earlier subtitle in the list on a tie. A line of 4.0 s
        // at 1.0 s has 3.0 s left and one of 5.0 s at 4.5 s has 0.5 s left, so the second is
        // picked.
        if (!picked || remaining < least) {
            picked = subtitle;
            least = remaining;
        }
    }
    if (picked)
        picked->AdvanceToEnd();
}

void Subtitle::SetPlaybackController(Ptr<PlaybackController> controller, const Handle<LanguageResource> &line) {
    // Must come before the new line is stored: Disappear checks the text of mhLanguageResource,
    // which has to be the old line's here.
    Detach();
    mpController = controller;
    if (controller)
        controller->mCompletedCallbacks.AddCallback(new CompletionMethod(this, &Subtitle::OnPlaybackComplete));
    mhLanguageResource = line;
    mDialogInstanceID = -1;
    if (!controller)
        return;
    // The dialog instance is found through the object data named "dialog_instance" on the
    // controller, so that data must be attached before this call. Without it the id stays -1.
    MetaClassDescription *idClass = MetaClassDescription_Typed<DialogInstance::InstanceID>::GetMetaClassDescription();
    for (const ObjOwner::ObjData *record = controller->GetObjDataList().mpHead; record; record = record->mpNext) {
        if (record->mpClassDescription == idClass && record->mName == "dialog_instance") {
            if (record->mpObject)
                mDialogInstanceID = static_cast<const DialogInstance::InstanceID *>(record->mpObject)->mID;
            break;
        }
    }
}

void Subtitle::Detach() {
    if (PlaybackController *controller = mpController) {
        controller->mCompletedCallbacks.RemoveCallback(this, &Subtitle::OnPlaybackComplete);
        mpController = nullptr;
    }
    // The contribution is zeroed before Disappear, so a script that causes another Detach does not
    // report the same line twice.
    if (mLastContribution > 0.0f) {
        mLastContribution = 0.0f;
        Disappear();
    }
}

// Detaching drops the controller, after which Update does nothing; the line's disappearance is
// therefore reported here.
void Subtitle::OnPlaybackComplete(PlaybackController *) { Detach(); }

bool Subtitle::HasText() {
    const LanguageResource *line = mhLanguageResource.GetObject();
    if (!line)
        return false;
    // Stripping works on a copy, so the record keeps its text. A line made of director's comments
    // alone counts as having none.
    String text = line->mText;
    StripDirectorsComments(text);
    return !text.empty();
}

bool Subtitle::SubtitlesEnabled() {
    Handle<PropertySet> prefs(String("prefs.prop"));
    PropertySet *set = prefs.GetObject();
    // Stays true when the preference set cannot be loaded, so subtitles are on by default.
    d_bool enabled(true);
    if (set)
        set->GetKeyValue("Enable Subtitles", enabled, true);
    return enabled;
}

// The display text follows the line whatever the preference says; only the script callbacks depend
// on it. The sequence callback does not depend on the line having text.
void Subtitle::Appear() {
    ShowOnDisplay(true);
    if (!SubtitlesEnabled())
        return;
    if (HasText() && sCreate.Exists())
        sCreate.Call(mID);
    if ((mSequenceFlags & eSequence_Begin) && sBeginSequence.Exists())
        sBeginSequence.Call();
}

void Subtitle::Disappear() {
    ShowOnDisplay(false);
    if (!SubtitlesEnabled())
        return;
    if (HasText() && sDestroy.Exists())
        sDestroy.Call(mID);
    if ((mSequenceFlags & eSequence_End) && sEndSequence.Exists())
        sEndSequence.Call();
}

void Subtitle::Update() {
    PlaybackController *controller = mpController;
    if (!controller)
        return;
    const float contribution = controller->GetContribution();
    const float last = mLastContribution;
    // Stored before the callbacks run, so a Detach made from within Appear sees a showing line and
    // reports its end. Going 0, 0.3, 0.8, 0 calls Appear at 0.3, nothing at 0.8 and Disappear at
    // the last 0.
    mLastContribution = contribution;
    if (last <= 0.0f && contribution > 0.0f)
        Appear();
    else if (last > 0.0f && contribution <= 0.0f)
        Disappear();
    // The member is tested again because the callbacks above may have detached the controller.
    if (mbAdvance && mpController) {
        // Both pointers are held for the length of the step: finishing the line can run Detach,
        // which drops mpController. A line of 4.0 s at 1.5 s passes 2.5 to the topmost controller.
        Ptr<PlaybackController> line = mpController;
        Ptr<PlaybackController> top = TopOf(line);
        const float remaining = line->mLength - line->GetTime();
        mbAdvance = false;
        top->Update(remaining);
    }
}

void Subtitle::BindDisplayAgent(const String &agentName) {
    UnbindDisplayAgent();
    DialogTextDisplay *display = DialogTextDisplay::Get();
    if (!display)
        return;
    mDisplayText = display->Create(agentName);
    if (!mDisplayText)
        return;
    String text;
    if (const LanguageResource *line = mhLanguageResource.GetObject())
        text = line->mText;
    StripDirectorsComments(text);
    display->SetText(mDisplayText, text);
    display->SetPlaybackController(mDisplayText, mpController);
    // The line may have appeared before the agent was bound, in which case Appear will not run
    // again for it, so the present state is set here.
    display->SetVisible(mDisplayText, mLastContribution > 0.0f);
}

void Subtitle::UnbindDisplayAgent() {
    if (!mDisplayText)
        return;
    if (DialogTextDisplay *display = DialogTextDisplay::Get())
        display->Destroy(mDisplayText);
    mDisplayText = 0;
}

void Subtitle::ShowOnDisplay(bool visible) {
    if (mDisplayText)
        if (DialogTextDisplay *display = DialogTextDisplay::Get())
            display->SetVisible(mDisplayText, visible);
}

void Subtitle::SetCreateCallback(const String &name) { sCreate.SetName(name); }
void Subtitle::SetDestroyCallback(const String &name) { sDestroy.SetName(name); }
void Subtitle::SetBeginSequenceCallback(const String &name) {
    sBeginSequence.SetName(name);
}
void Subtitle::SetEndSequenceCallback(const String &name) {
    sEndSequence.SetName(name);
}
