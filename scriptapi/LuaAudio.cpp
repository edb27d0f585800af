// The category "LuaAudio": script functions that play sound files and voice files on new playback
// controllers, or wait until they have played, and read a voice file's length.
#include <lua.hpp>

#include "chore/PlaybackController.h"
#include "dialog/AudioData.h"
#include "dialog/AudioSound.h"
#include "dialog/VoiceData.h"
#include "dialog/VoiceSound.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"

LUA_SCRIPT_FUNCTION(LuaAudio, AudioPlay, "PlaybackController AudioPlay(audResource)",
                    "Play a .aud file\nOptional 2nd parameter is the volume.  Optional 3rd parameter is fade in time.");
LUA_SCRIPT_FUNCTION(LuaAudio, AudioPlayAndWait, "nil AudioPlayAndWait(audResource)",
                    "Play a .aud file and sleep until playback is complete.\nOptional 2nd parameter is the volume.  "
                    "Optional 3rd parameter is fade in time");
LUA_SCRIPT_FUNCTION(LuaAudio, VoicePlay, "PlaybackController VoicePlay(voxResource)",
                    "Play a .vox file\nOptional 2nd parameter is the volume.\nOptional 3rd parameter is treat as "
                    "language line.\n");
LUA_SCRIPT_FUNCTION(LuaAudio, VoicePlayAndWait, "nil VoicePlayAndWait(voxResource)",
                    "Play a .vox file and sleep until playback is complete.\nOptional 2nd parameter is the "
                    "volume.Optional 3rd parameter is treat as language line.\n");
LUA_SCRIPT_FUNCTION(LuaAudio, GetVoiceLength, "float GetVoiceLength(voxResource)",
                    "Get the length in seconds of the voice resource");

namespace {

// What a play call reads: the resource, the volume (1 unless given) and the third argument.
template <class Data> struct PlayArguments {
    Handle<Data> mData;
    float mVolume = 1.0f;
    float mFadeIn = 0.0f;
    bool mbLanguageLine = false;
};

template <class Data> PlayArguments<Data> ReadPlayArguments(lua_State *L) {
    PlayArguments<Data> arguments;
    const int count = lua_gettop(L);
    arguments.mData = ScriptManager::GetResourceHandle<Data>(L, 1);
    if (count >= 2)
        arguments.mVolume = LuaArguments::ReadFloat(L, 2);
    if (count >= 3) {
        arguments.mFadeIn = LuaArguments::ReadFloat(L, 3);
        arguments.mbLanguageLine = lua_toboolean(L, 3) != 0;
    }
    lua_settop(L, 0);
    return arguments;
}

// A new controller over the data's length, named by its record and at the volume, charged to the
// scripts' memory limit with the sound that plays under it until it goes; null (refused set) when
// the limit refuses it.
template <class Sound>
Ptr<PlaybackController> NewController(lua_State *L, const HandleBase &data, float length, float volume, int32_t flags,
                                      bool &refused) {
    const size_t bytes = sizeof(PlaybackController) + sizeof(Sound) + data.GetObjectName().size();
    if (!ScriptMemory::MayHold(L, bytes)) {
        refused = true;
        return nullptr;
    }
    Ptr<PlaybackController> controller = new PlaybackController;
    controller->mHeldForScripts.Add(bytes);
    controller->mFlags.mFlags |= flags;
    controller->SetLength(length);
    controller->SetName(data.GetObjectName());
    controller->mContribution = volume;
    return controller;
}

// A sound of no length would never end by its time: it ends at once, so that a wait returns.
void EndWhenEmpty(PlaybackController &controller) {
    if (!(controller.mLength > 0.0f))
        controller.Kill();
}

// The controller of a new sound of the audio, started; null when the audio is missing or (refused
// set) the memory limit refuses it.
Ptr<PlaybackController> PlayAudio(lua_State *L, const PlayArguments<AudioData> &arguments, bool &refused) {
    AudioData *data = arguments.mData.GetObject();
    if (!data)
        return nullptr;
    Ptr<PlaybackController> controller =
        NewController<AudioSound>(L, arguments.mData, data->mLength, arguments.mVolume, 0, refused);
    if (!controller)
        return nullptr;
    auto *sound = new AudioSound;
    sound->SetAudioData(data);
    sound->SetPlaybackController(controller);
    if (arguments.mFadeIn != 0.0f)
        controller->FadeIn(arguments.mFadeIn);
    else
        controller->Play();
    controller->AddObjDataAnon(sound);
    EndWhenEmpty(*controller);
    return controller;
}

Ptr<PlaybackController> PlayVoice(lua_State *L, const PlayArguments<VoiceData> &arguments, bool &refused) {
    VoiceData *data = arguments.mData.GetObject();
    if (!data)
        return nullptr;
    Ptr<PlaybackController> controller =
        NewController<VoiceSound>(L, arguments.mData, data->mLength, arguments.mVolume,
                                  arguments.mbLanguageLine ? PlaybackController::kVoice : 0, refused);
    if (!controller)
        return nullptr;
    auto *sound = new VoiceSound;
    sound->SetVoiceData(data);
    sound->SetPlaybackController(controller);
    controller->Play();
    controller->AddObjDataAnon(sound);
    EndWhenEmpty(*controller);
    return controller;
}

template <class Data> using StartFunction = Ptr<PlaybackController> (*)(lua_State *, const PlayArguments<Data> &, bool &);

template <class Data, StartFunction<Data> Start> int Play(lua_State *L, const LuaFunctionRegObject &reg) {
    {
        LuaCallFrame frame(L, reg);
        frame.Trace();
        bool refused = false;
        const Ptr<PlaybackController> controller = Start(L, ReadPlayArguments<Data>(L), refused);
        if (!refused) {
            LuaMedia::PushController(L, controller);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

template <class Data, StartFunction<Data> Start> int PlayAndWait(lua_State *L, const LuaFunctionRegObject &reg) {
    {
        LuaCallFrame frame(L, reg);
        frame.Trace();
        bool refused = false;
        const Ptr<PlaybackController> controller = Start(L, ReadPlayArguments<Data>(L), refused);
        if (!refused) {
            // A sound that has ended already (no length) has nothing left to wait for.
            if (!controller || !controller->GetActive())
                return frame.Return(0);
            return LuaMedia::WaitOn(L, frame, controller);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

} // namespace

static int luaAudioPlay(lua_State *L) { return Play<AudioData, &PlayAudio>(L, sAudioPlayReg); }

static int luaAudioPlayAndWait(lua_State *L) { return PlayAndWait<AudioData, &PlayAudio>(L, sAudioPlayAndWaitReg); }

static int luaVoicePlay(lua_State *L) { return Play<VoiceData, &PlayVoice>(L, sVoicePlayReg); }

static int luaVoicePlayAndWait(lua_State *L) { return PlayAndWait<VoiceData, &PlayVoice>(L, sVoicePlayAndWaitReg); }

static int luaGetVoiceLength(lua_State *L) {
    LuaCallFrame frame(L, sGetVoiceLengthReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<VoiceData> voice = ScriptManager::GetResourceHandle<VoiceData>(L, 1);
    lua_settop(L, 0);
    const VoiceData *data = voice.GetObject();
    lua_pushnumber(L, data ? data->mLength : 0.0f);
    return frame.Return(1);
}
