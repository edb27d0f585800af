/*
 * Plays an exchange one line at a time by reusing a single controller. The constructor collects a
 * handle for each line and raises mbNext, so the first Update starts the first line. PlayLine sets
 * the length, voice, subtitle and animation, and the controller's completion raises mbNext again
 * for the following Update. Once the entries run out, Update reports the end to the dialog
 * instance and sets mbDone, which stops all further work.
 */
#include "dialog/TimedText.h"

#include <string>
#include <string_view>

#include "Shared/Elements/LogChannel.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogManager.h"
#include "dialog/LanguageResource.h"
#include "dialog/LineTextProcessing.h"
#include "dialog/Subtitle.h"
#include "dialog/VoiceData.h"
#include "dialog/VoiceSound.h"
#include "resource/FileSysBase.h"
#include "resource/Method.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

using TimedTextCompletion = Method<TimedText, PlaybackController, TimedText *>;

constexpr float kBaseSeconds = 1.5f;
constexpr float kSecondsPerByte = 0.05f;

constinit LogChannel gTimedTextLog("code", "Dialog", LogChannel::kWarning);

// The warning tally's places of a missing voice: this, then the voice file's name in lower case.
constexpr const char *kMissingVoicePlaces = "dialog voice\n";
// The most of a line's text the warning quotes.
constexpr size_t kQuotedTextLength = 60;

// A line whose record names a voice and whose voice file is not there plays as text alone: named
// once a file a run, with the line (its id, speaker and text) and the file. A record that names no
// voice is a line without one, by design.
[[gnu::cold, gnu::noinline]] void NameMissingVoice(const LanguageResource &line, const String &voiceName) {
    // The name is lowered in ASCII only, so spellings of one file that differ in case share one
    // tally entry.
    std::string place = kMissingVoicePlaces;
    for (const char c : std::string_view(voiceName.c_str()))
        place += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // Leaves before the message is put together when the tally does not ask for this one to be
    // written.
    if (!gTimedTextLog.CountWarning(place, {}))
        return;
    std::string text(line.mText.c_str());
    if (text.size() > kQuotedTextLength)
        text = text.substr(0, kQuotedTextLength) + "...";
    std::string named;
    const String &recorded = line.mhVoiceData.GetObjectName();
    // The looked-up name comes from the line's id, so the record's own voice name is added only
    // where it differs by more than case.
    if (!String::IsEqualNoCase(recorded, voiceName))
        named = std::string(" (its record names \"") + recorded.c_str() + "\")";
    gTimedTextLog.FirstWarning(place,
                               "The voice file \"%s\" of the dialog line %d (%s%s\"%s\") was not found%s: the line "
                               "plays without its voice, for its text's reading time",
                               voiceName.c_str(), static_cast<int>(line.mId), line.mPrefix.c_str(),
                               line.mPrefix.empty() ? "" : ": ", text.c_str(), named.c_str());
}

} // namespace

TimedText::TimedText(int32_t dialogInstanceID, Ptr<DialogExchange> exchange) : mDialogInstanceID(dialogInstanceID) {
    PlaybackController *controller = new PlaybackController();
    mpController = controller;
    controller->SetTime(0.0f);
    controller->mContribution = 1.0f;
    controller->mCompletedCallbacks.AddCallback(
        new TimedTextCompletion(this, &TimedText::OnPlaybackComplete));
    mpSubtitle = new Subtitle();
    // Subtitle::SetPlaybackController searches the controller for data of this type and name, so
    // it has to be attached before the first line plays.
    controller->AddObjData(new DialogInstance::InstanceID(dialogInstanceID), String("dialog_instance"));
    if (exchange) {
        for (int32_t i = 0; i < exchange->mLines.mSize; ++i) {
            Ptr<DialogLine> line = exchange->GetLine(i);
            LanguageResource *record = line ? line->mLangResProxy.GetRecord() : nullptr;
            // A line without a record still takes an entry, which keeps positions in mLines equal
            // to the exchange's line indices that mFirstTextLine and mLastTextLine hold.
            mLines.Push_Back(record ? record->mhSelf : Handle<LanguageResource>());
            if (!record)
                continue;
            String text = record->GetText();
            StripDirectorsComments(text);
            if (text.empty())
                continue;
            mLastTextLine = i;
            if (mFirstTextLine == -1)
                mFirstTextLine = i;
        }
    }
    mLineCount = mLines.mSize;
    mbNext = true;
}

TimedText::~TimedText() {
    // The callback holds a plain pointer to this object, and the controller may outlive it through
    // other references, so it is removed first.
    if (PlaybackController *controller = mpController)
        controller->mCompletedCallbacks.RemoveCallback(this, &TimedText::OnPlaybackComplete);
    mpController = nullptr;
    delete mpSubtitle;
    mpSubtitle = nullptr;
    ClearLines();
}

void TimedText::ClearLines() {
    while (mLines.mSize > 0)
        mLines.RemoveElement(mLines.mSize - 1);
    mFront = 0;
}

void TimedText::OnPlaybackComplete(PlaybackController *) { mbNext = true; }

// Does not end the exchange itself. The subtitle's next Update runs the controller to its end,
// completion raises mbNext, and the Update after that finds no entries and reports the end.
void TimedText::Skip() {
    if (mpSubtitle)
        mpSubtitle->AdvanceToEnd();
    ClearLines();
    // ClearLines resets the index to 0, so it is set to the full count afterwards to show every
    // line as consumed.
    mFront = mLineCount;
}

void TimedText::Update() {
    if (!mbNext || mbDone)
        return;
    // Deleting the old subtitle detaches it, so if it was still showing its destroy callback runs
    // before the new line can appear.
    delete mpSubtitle;
    mpSubtitle = new Subtitle();
    mpController->Stop();
    mpController->SetTime(0.0f);
    // Entries without a record are skipped first: the sequence flags go to the line actually played.
    LanguageResource *line = nullptr;
    int32_t index = mFront;
    while (mLines.mSize > 0 && !line) {
        line = mLines.mpStorage[0].GetObject();
        mLines.RemoveElement(0);
        // Takes the index of the entry just removed, then moves mFront on. With an empty entry 0
        // and a playable entry 1, the second pass leaves index at 1 and mFront at 2.
        index = mFront++;
    }
    // Reached when the entries are used up or the remaining ones all lacked a record; mbDone makes
    // the report happen once.
    if (!line) {
        if (DialogInstance *instance = DialogManager::Get().GetDialogInstance(mDialogInstanceID))
            instance->OnExchangeEnded();
        mbDone = true;
        mbNext = false;
        return;
    }
    // An exchange with a single text line gets both flags on the same subtitle.
    if (mFirstTextLine != -1 && mFirstTextLine == index)
        mpSubtitle->mSequenceFlags |= Subtitle::eSequence_Begin;
    if (mLastTextLine != -1 && mLastTextLine == index)
        mpSubtitle->mSequenceFlags |= Subtitle::eSequence_End;
    PlayLine(line);
    mbNext = false;
}

void TimedText::PlayLine(LanguageResource *line) {
    PlaybackController *controller = mpController;
    // The text's time is the starting value and is replaced only when the voice data really loads,
    // so a file that exists but does not load still leaves a usable length.
    float duration = kBaseSeconds + kSecondsPerByte * static_cast<float>(line->GetText().size());
    const String voiceName = String(line->GetId()) + ".vox";
    if (gpFileSys && gpFileSys->FileExists(voiceName)) {
        Handle<VoiceData> voice(voiceName);
        if (VoiceData *data = voice.GetObject()) {
            duration = data->mLength;
            auto *sound = new VoiceSound();
            sound->SetVoiceData(data);
            sound->SetPlaybackController(controller);
            controller->mFlags.mFlags |= PlaybackController::kVoice;
            controller->AddObjDataAnon(sound);
        }
    } else if (gpFileSys && !line->mhVoiceData.IsEmpty()) {
        NameMissingVoice(*line, voiceName);
    }
    controller->SetLength(duration);
    // The subtitle is tied to the controller before Play, so its completion callback is in place
    // when the line starts.
    mpSubtitle->SetPlaybackController(controller, line->mhSelf);
    controller->Play();
    const String agentName = ActorAgentMapper::GameActorToAgent(line->GetPrefix());
    Ptr<Agent> agent = agentName.empty() ? Ptr<Agent>() : Agent::FindAgent(agentName);
    Node *node = agent ? agent->GetNode() : nullptr;
    AnimationManager *manager = node ? node->GetObjData<AnimationManager>(String(), false) : nullptr;
    // No mapped agent, node or animation manager means the line plays on without lip-sync.
    if (!manager)
        return;
    Handle<Animation> animation = line->GetAnimation();
    if (Animation *loaded = animation.GetObject())
        manager->ApplyAnimation(controller, loaded, -1);
}
