#include "dialog/TimedText.h"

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

} // namespace

TimedText::TimedText(int32_t dialogInstanceID, Ptr<DialogExchange> exchange) : mDialogInstanceID(dialogInstanceID) {
    PlaybackController *controller = new PlaybackController();
    mpController = controller;
    controller->SetTime(0.0f);
    controller->mContribution = 1.0f;
    controller->mCompletedCallbacks.AddCallback(
        new TimedTextCompletion(this, &TimedText::OnPlaybackComplete));
    mpSubtitle = new Subtitle();
    controller->AddObjData(new DialogInstance::InstanceID(dialogInstanceID), String("dialog_instance"));
    if (exchange) {
        for (int32_t i = 0; i < exchange->mLines.mSize; ++i) {
            Ptr<DialogLine> line = exchange->GetLine(i);
            LanguageResource *record = line ? line->mLangResProxy.GetRecord() : nullptr;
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

void TimedText::Skip() {
    if (mpSubtitle)
        mpSubtitle->AdvanceToEnd();
    ClearLines();
    mFront = mLineCount;
}

void TimedText::Update() {
    if (!mbNext || mbDone)
        return;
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
        index = mFront++;
    }
    if (!line) {
        if (DialogInstance *instance = DialogManager::Get().GetDialogInstance(mDialogInstanceID))
            instance->OnExchangeEnded();
        mbDone = true;
        mbNext = false;
        return;
    }
    if (mFirstTextLine != -1 && mFirstTextLine == index)
        mpSubtitle->mSequenceFlags |= Subtitle::eSequence_Begin;
    if (mLastTextLine != -1 && mLastTextLine == index)
        mpSubtitle->mSequenceFlags |= Subtitle::eSequence_End;
    PlayLine(line);
    mbNext = false;
}

void TimedText::PlayLine(LanguageResource *line) {
    PlaybackController *controller = mpController;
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
    }
    controller->SetLength(duration);
    mpSubtitle->SetPlaybackController(controller, line->mhSelf);
    controller->Play();
    const String agentName = ActorAgentMapper::GameActorToAgent(line->GetPrefix());
    Ptr<Agent> agent = agentName.empty() ? Ptr<Agent>() : Agent::FindAgent(agentName);
    Node *node = agent ? agent->GetNode() : nullptr;
    AnimationManager *manager = node ? node->GetObjData<AnimationManager>(String(), false) : nullptr;
    if (!manager)
        return;
    Handle<Animation> animation = line->GetAnimation();
    if (Animation *loaded = animation.GetObject())
        manager->ApplyAnimation(controller, loaded, -1);
}
