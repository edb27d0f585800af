// The category "LuaAnimation": script functions that play animations on agents, author animations
// held by the resource cache (keys, homogenizing, finalizing, clearing), read their length and
// name, and write new, empty animation files.
#include <lua.hpp>

#include <cstdio>
#include <type_traits>

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "chore/PlaybackController.h"
#include "core/ConsoleBase.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/FileSysBase.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"

LUA_SCRIPT_FUNCTION(LuaAnimation, PlayAnimationLooping, "PlaybackController PlayAnimationLooping(agent,animation)",
                    "Start an animation playing looping on the given agent\n   agent - agent object\n   animation - "
                    "animation object");
LUA_SCRIPT_FUNCTION(LuaAnimation, PlayAnimation, "PlaybackController PlayAnimation(agent,animation)",
                    "Play an animation\n   agent - agent object\n   animation - animation object\n   priotity "
                    "(optional)");
LUA_SCRIPT_FUNCTION(LuaAnimation, PlayAnimationAndWait, "nil PlayAnimationAndWait(agent,animation)",
                    "Play an animation and wait\n   agent - agent object\n   animation - animation object\n   "
                    "priotity (optional)");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationAddPropertyKey,
                    "d_bool AnimationAddPropertyKey(animation,_propertyValueName,_propertyValueType,_keyTime,_"
                    "keyValue)",
                    "Add a property value key to an existing animation");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationAddQuaternionKey,
                    "d_bool AnimationAddQuaternionKey(animationName,boneName,_keyTime,quat_x,quat_y,quat_z,quat_w)",
                    "Add a quaternion key to an existing animation\nOptional 8th param: d_bool to interpolate to the "
                    "next key or not");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationAddPositionKey,
                    "d_bool AnimationAddPositionKey(animationName,boneName,_keyTime,posX,posY,posZ)",
                    "Add a position key to an existing animation\nOptional 7th param: d_bool to interpolate to the "
                    "next key or not");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationHomogenize, "d_bool AnimationHomogenize(animationName,skeletonName)",
                    "Homogenize animation data that was built from the given skeleton");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationFinalize, "d_bool AnimationFinalize(animationName)",
                    "Fixup and finalize animation data");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationClear, "d_bool AnimationClear(animationName)",
                    "Clear all data from an existing animation");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationGetLength, "float AnimationGetLength(animation)",
                    "Get the length of an animation");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationGetName, "float AnimationGetName(animation)",
                    "Get the name of an animation");
LUA_SCRIPT_FUNCTION(LuaAnimation, AnimationCreate, "d_bool AnimationCreate(animationName)",
                    "Creates a new animation file that is empty");

namespace {

// A joint curve with one of these names is flagged as a mover value in AddJointKey. The absolute
// name counts for both key types, the relative one only for position keys.
const char *const kAbsoluteNode = "absoluteNode";
const char *const kRelativeNode = "relativeNode";

// An animation named by text: the name with the extension "anm", and its handle.
struct NamedAnimation {
    String mName;
    Handle<Animation> mHandle;
};

// The extension is set before the handle is assigned, so the lookup uses the full name: "walk" is
// looked up as "walk.anm". The same text is kept in mName for error messages.
NamedAnimation ReadAnimationName(lua_State *L, int index) {
    NamedAnimation animation;
    animation.mName = LuaArguments::ReadString(L, index);
    String::SetExtension(animation.mName, "anm");
    animation.mHandle = animation.mName;
    return animation;
}

// Only reports. Callers still have to push or return their own false, and without an error console
// the failure is silent.
void NotLoaded(LuaCallFrame &frame, const char *what, const String &name) {
    if (ConsoleBase *console = frame.Error())
        *console << what << " \"" << name << "\" could not be loaded!\n";
}

// What a controller playing an animation holds beside itself and its name, for each value of the
// animation (the agent's record of the animated value, a completion callback).
constexpr size_t kPlayedValueBytes = 64;

// Plays the animation on the agent on a new controller, charged to the scripts' memory limit until
// the controller goes; null when either is missing, and also (refused set) when the limit refuses it.
Ptr<PlaybackController> PlayOn(lua_State *L, Agent *agent, Animation *animation, int32_t priority, bool setPriority,
                               bool &refused) {
    // A missing agent, node or animation returns null with refused untouched, so the caller can
    // tell "nothing to play" from "over the limit" and raises an error only for the latter.
    Node *node = agent ? agent->GetNode() : nullptr;
    if (!node || !animation)
        return nullptr;
    // The estimate grows with the number of animated values: 20 values add 20 * 64 = 1280 bytes to
    // the controller and the name. The cast comes before the multiplication, so the product is
    // computed in size_t.
    const size_t bytes = sizeof(PlaybackController) + animation->mName.size() +
                         static_cast<size_t>(animation->mValues.mSize) * kPlayedValueBytes;
    // The limit is asked before the manager is fetched or a controller is made, so a refusal
    // leaves the agent as it was.
    if (!ScriptMemory::MayHold(L, bytes)) {
        refused = true;
        return nullptr;
    }
    AnimationManager *manager = node->GetObjData<AnimationManager>(String(), true);
    if (!manager)
        return nullptr;
    // The manager needs its agent set before ApplyAnimation runs on it.
    manager->mpAgent = agent;
    Ptr<PlaybackController> controller = new PlaybackController;
    // Records the same byte count that MayHold approved. Keeping it in the controller ties the
    // charge to the controller's lifetime.
    controller->mHeldForScripts.Add(bytes);
    // Length, priority and the animation itself are in place before Play starts the controller at
    // the end.
    controller->SetLength(animation->mLength);
    if (setPriority)
        controller->SetPriority(priority);
    manager->ApplyAnimation(controller, animation, AnimationManager::kAllTargets);
    controller->SetName(animation->mName);
    controller->Play();
    return controller;
}

// The reading of PlayAnimation and PlayAnimationAndWait: the priority counts only as the third of
// exactly three arguments. Null when nothing plays (refused set when the memory limit refuses it).
Ptr<PlaybackController> PlayWithPriority(lua_State *L, LuaCallFrame &frame, bool &refused) {
    // The count is read first because lua_settop below would reset it to 0.
    const int count = lua_gettop(L);
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const Handle<Animation> animation = ScriptManager::GetResourceHandle<Animation>(L, 2);
    int32_t priority = 0;
    // Two arguments, or four, skip the reading and play with priority 0; three arguments with 7 as
    // the last play with 7. A third argument that cannot be read as an integer makes the call play
    // nothing, without setting refused.
    const bool valid = count != 3 || LuaMedia::ReadInteger(L, frame, 3, priority);
    lua_settop(L, 0);
    if (!valid)
        return nullptr;
    // Priority is set even when it was not given, so these calls start at 0 explicitly.
    // PlayAnimationLooping passes false instead and leaves the controller's own priority.
    return PlayOn(L, agent, animation.GetObject(), priority, true, refused);
}

// The first value of the animation with exactly that name and value class; null when none.
AnimationValueInterfaceBase *FindValueOfClass(Animation &animation, const String &name,
                                              MetaClassDescription *valueClass) {
    for (int32_t i = 0; i < animation.mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation.mValues.mpStorage[i];
        // Name and class must both match. A joint can therefore own a rotation curve and a
        // position curve under one name, and a key of one type does not land in the other's curve.
        // Empty slots are skipped.
        if (value && value->mName == name && value->GetValueClassDescription() == valueClass)
            return value;
    }
    return nullptr;
}

// Adds a key to the joint's curve of T, made when the animation has none; false when the animation
// does not load.
template <class T>
bool AddJointKey(lua_State *L, LuaCallFrame &frame, NamedAnimation &named, String joint, float time, const T &key,
                 bool interpolate, bool &refused) {
    // The joint is passed by value, so stripping the prefix changes only this copy. It must happen
    // before the search and the naming below, or the same joint could end up with two curves.
    String::StripNodePrefix(joint);
    Animation *animation = named.mHandle.GetObject();
    if (!animation) {
        NotLoaded(frame, "Animation", named.mName);
        return false;
    }
    // The static_cast rests on FindValueOfClass having compared the value class with that of T; a
    // search by name alone would not justify it.
    auto *curve = static_cast<KeyframedValue<T> *>(
        FindValueOfClass(*animation, joint, MetaClassDescription_Typed<T>::GetMetaClassDescription()));
    // The key, and a curve when the joint has none yet, count against the scripts' memory limit.
    const size_t curveBytes = curve ? 0 : sizeof(KeyframedValue<T>) + joint.size();
    const size_t keyBytes = sizeof(typename KeyframedValue<T>::Sample);
    // Asked before anything is created or changed, so a refused key leaves no empty curve behind.
    if (!ScriptMemory::MayHold(L, curveBytes + keyBytes)) {
        refused = true;
        return false;
    }
    // The number of samples before the key is set, compared afterwards to see whether the curve
    // really grew.
    const int32_t samples = curve ? curve->GetNumSamples() : 0;
    if (!curve) {
        curve = new KeyframedValue<T>();
        // Name and mover flag are set before AddValue, so the animation receives a finished curve.
        curve->mName = joint;
        // "absoluteNode" makes a mover of a quaternion or a position curve; "relativeNode" does so
        // only when T is Vector3.
        const bool mover = joint == kAbsoluteNode || (std::is_same_v<T, Vector3> && joint == kRelativeNode);
        if (mover)
            curve->mFlags |= AnimationValueInterfaceBase::kMoverValue;
        animation->AddValue(curve);
    }
    curve->SetValue(time, key, d_bool(interpolate));
    // Charges what was added, which can be less than what was asked for. A curve going from 4 to 5
    // samples pays for one key; if SetValue leaves it at 4, the key costs nothing. A new curve is
    // charged in both cases.
    animation->mHeldForScripts.Add(curveBytes + (curve->GetNumSamples() > samples ? keyBytes : 0));
    return true;
}

// The class of a type name, tried as given and then with "class " in front; null, after the
// console text, when neither names a class that can make a keyframed value.
MetaClassDescription *FindKeyClass(const String &typeName) {
    String tried = typeName;
    MetaClassDescription *keyClass = FindMetaClassDescription(tried.c_str());
    // The second spelling is tried only when the first finds no class: "Vector3" becomes "class
    // Vector3". A class that is found but lacks the operation is not retried. The message below
    // shows the last spelling tried.
    if (!keyClass) {
        tried = "class " + typeName;
        keyClass = FindMetaClassDescription(tried.c_str());
    }
    // A class without the keyframed-value operation cannot make the track either.
    if (keyClass && keyClass->mMetaOperations[Meta_CreateKeyFramedValue])
        return keyClass;
    if (ConsoleBase *console = ConsoleFor(nullptr))
        *console << "AnimationAddPropertyKey: Can't create animation track of type \"" << tried << "\".\n";
    // Goes to standard output even when there is no console, and is flushed so that it appears at
    // once.
    std::printf("AnimAddProperty stop\n");
    std::fflush(stdout);
    return nullptr;
}

// What a keyframed curve of a property value costs beside its name and keys.
constexpr size_t kPropertyCurveBytes = 128;

// Runs a whole-animation operation on an animation named by text; false when it does not load.
template <void (*Apply)(Animation &)> int OnAnimation(lua_State *L, const LuaFunctionRegObject &reg) {
    // Shared body of AnimationFinalize and AnimationClear. The operation is a template argument,
    // and the registration object passed in makes the frame belong to the right script function.
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    NamedAnimation named = ReadAnimationName(L, 1);
    lua_settop(L, 0);
    // Asking the handle for its object decides the result: true means the animation was there and
    // Apply ran, false means the error text was written instead.
    Animation *animation = named.mHandle.GetObject();
    if (animation)
        Apply(*animation);
    else
        NotLoaded(frame, "Animation", named.mName);
    lua_pushboolean(L, animation != nullptr);
    return frame.Return(1);
}

void Finalize(Animation &animation) { animation.Finalize(); }
// Emptying the animation also gives back its whole script charge, since the keys and curves it was
// counted for are gone. Without the drop, a script that clears and refills an animation would use
// up its limit.
void Clear(Animation &animation) {
    animation.Clear();
    animation.mHeldForScripts.Drop(animation.mHeldForScripts.Bytes());
}

} // namespace

// ---- Playing ----

static int luaPlayAnimationLooping(lua_State *L) {
    {
        // The frame, the handle and the controller live in an inner block so that they are
        // destroyed before RaiseRefused below. A Lua error can leave the function by a long jump,
        // which would skip their destructors. The other functions that can be refused are built
        // the same way.
        LuaCallFrame frame(L, sPlayAnimationLoopingReg);
        if (!frame.Expect(2))
            return 0;
        Agent *agent = ScriptManager::GetAgentObject(L, 1);
        const Handle<Animation> animation = ScriptManager::GetResourceHandle<Animation>(L, 2);
        lua_settop(L, 0);
        bool refused = false;
        const Ptr<PlaybackController> controller = PlayOn(L, agent, animation.GetObject(), 0, false, refused);
        if (!refused) {
            // The looping flag is added once the controller is already playing. A null controller
            // is still handed to PushController, so the script gets one result whether or not
            // something plays.
            if (controller)
                controller->mFlags.mFlags |= PlaybackController::kLooping;
            LuaMedia::PushController(L, controller);
            return frame.Return(1);
        }
    }
    // Reached only when the memory limit refused the call. Control does not come back from here,
    // which is why no return follows.
    ScriptMemory::RaiseRefused(L);
}

static int luaPlayAnimation(lua_State *L) {
    {
        LuaCallFrame frame(L, sPlayAnimationReg);
        // Trace replaces Expect because the priority is optional, so the number of arguments is
        // not fixed. PlayWithPriority sorts out the count.
        frame.Trace();
        bool refused = false;
        const Ptr<PlaybackController> controller = PlayWithPriority(L, frame, refused);
        if (!refused) {
            LuaMedia::PushController(L, controller);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaPlayAnimationAndWait(lua_State *L) {
    {
        LuaCallFrame frame(L, sPlayAnimationAndWaitReg);
        frame.Trace();
        bool refused = false;
        const Ptr<PlaybackController> controller = PlayWithPriority(L, frame, refused);
        if (!refused) {
            // With nothing to wait for, the call returns at once with no results, so a script does
            // not hang on a missing agent or animation. Otherwise WaitOn supplies the return value
            // that Lua sees.
            if (!controller)
                return frame.Return(0);
            return LuaMedia::WaitOn(L, frame, controller);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

// ---- Keys ----

static int luaAnimationAddPropertyKey(lua_State *L) {
    {
        LuaCallFrame frame(L, sAnimationAddPropertyKeyReg);
        if (!frame.Expect(5))
            return 0;
        // Unlike the joint key functions, this one takes the animation as a resource argument and
        // does not add an extension. All five arguments are copied into C++ objects before the
        // stack is cleared.
        const Handle<Animation> handle = ScriptManager::GetResourceHandle<Animation>(L, 1);
        const String valueName = LuaArguments::ReadString(L, 2);
        const String typeName = LuaArguments::ReadString(L, 3);
        const float time = LuaArguments::ReadFloat(L, 4);
        const String keyText = LuaArguments::ReadString(L, 5);
        lua_settop(L, 0);
        Animation *animation = handle.GetObject();
        // The type is looked up only for a loaded animation. A missing animation therefore returns
        // false without console text, while an unusable type is reported by FindKeyClass.
        MetaClassDescription *keyClass = animation ? FindKeyClass(typeName) : nullptr;
        if (!keyClass) {
            lua_pushboolean(L, false);
            return frame.Return(1);
        }
        // This search goes by name alone, so it can return a curve of a different class. The class
        // is compared further down, before the key is used.
        Ptr<AnimationValueInterfaceBase> value = animation->FindValue(valueName);
        // The key (its value, time and flags), and a curve when the value has none yet, count
        // against the scripts' memory limit.
        const size_t curveBytes = value ? 0 : kPropertyCurveBytes + valueName.size();
        // For a class of 12 bytes the key counts as 12 + 3 * 4 = 24 bytes.
        const size_t keyBytes = keyClass->mClassSize + 3 * sizeof(float);
        if (ScriptMemory::MayHold(L, curveBytes + keyBytes)) {
            if (!value) {
                AnimationValueInterfaceBase *made = nullptr;
                // There is no object to work on; the operation hands the new curve back through
                // the last argument. The pointer starts as null, so a failed creation is noticed.
                PerformMetaOperation(nullptr, keyClass, nullptr, Meta_CreateKeyFramedValue, nullptr, &made);
                if (made) {
                    made->mName = valueName;
                    made->mFlags |= AnimationValueInterfaceBase::kPropertyValue;
                    animation->AddValue(made);
                    // The curve is charged as soon as the animation has it. If the key cannot be
                    // made afterwards, the curve stays and so does its charge.
                    animation->mHeldForScripts.Add(curveBytes);
                    value = made;
                }
            }
            // A curve of another class would read the key as its own type, beyond the key object.
            if (!value || value->GetValueClassDescription() != keyClass) {
                if (ConsoleBase *console = ConsoleFor(nullptr))
                    *console << "AnimationAddPropertyKey: Can't create animation track of type \"" << typeName
                             << "\".\n";
                lua_pushboolean(L, false);
                return frame.Return(1);
            }
            // A temporary object of a class known only at run time. It is made and destroyed
            // through the class description, and Delete must follow SetBlindValue, which reads
            // from it.
            void *key = keyClass->New();
            if (!key) {
                lua_pushboolean(L, false);
                return frame.Return(1);
            }
            // The operation takes a non-const pointer, so it gets its own copy of the constant
            // text.
            String text = keyText;
            PerformMetaOperation(key, keyClass, nullptr, MetaOp_FromStringID, nullptr, &text);
            // The sample count is available only through this interface. It is read before the key
            // is set, for the comparison below.
            auto *keyed = dynamic_cast<KeyframedValueInterface *>(value.get());
            const int32_t samples = keyed ? keyed->GetNumSamples() : 0;
            value->SetBlindValue(key, keyClass, time);
            keyClass->Delete(key);
            // When the samples can be counted, the key is charged only if their number rose. When
            // they cannot, it is charged each time, so the count errs on the high side.
            if (!keyed || keyed->GetNumSamples() > samples)
                animation->mHeldForScripts.Add(keyBytes);
            lua_pushboolean(L, true);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaAnimationAddQuaternionKey(lua_State *L) {
    {
        LuaCallFrame frame(L, sAnimationAddQuaternionKeyReg);
        frame.Trace();
        // Taken before the stack is cleared, because only the count shows whether the optional
        // flag was passed.
        const int count = lua_gettop(L);
        NamedAnimation named = ReadAnimationName(L, 1);
        const String joint = LuaArguments::ReadString(L, 2);
        const float time = LuaArguments::ReadFloat(L, 3);
        Quaternion key(LuaArguments::ReadFloat(L, 4), LuaArguments::ReadFloat(L, 5), LuaArguments::ReadFloat(L, 6),
                       LuaArguments::ReadFloat(L, 7));
        // The flag is read only when there are exactly eight arguments. Seven arguments
        // interpolate; an eighth of false or nil turns interpolation off.
        const bool interpolate = count != 8 || lua_toboolean(L, 8) != 0;
        lua_settop(L, 0);
        // Scripts may pass a rotation of any length: (0, 0, 0, 2) is stored as (0, 0, 0, 1).
        key.Normalize();
        bool refused = false;
        const bool added = AddJointKey(L, frame, named, joint, time, key, interpolate, refused);
        // A missing animation and a refusal both come back as false from AddJointKey. Only refused
        // separates them: the first is returned to the script as false, the second becomes an
        // error.
        if (!refused) {
            lua_pushboolean(L, added);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaAnimationAddPositionKey(lua_State *L) {
    {
        LuaCallFrame frame(L, sAnimationAddPositionKeyReg);
        frame.Trace();
        const int count = lua_gettop(L);
        NamedAnimation named = ReadAnimationName(L, 1);
        const String joint = LuaArguments::ReadString(L, 2);
        const float time = LuaArguments::ReadFloat(L, 3);
        const Vector3 key(LuaArguments::ReadFloat(L, 4), LuaArguments::ReadFloat(L, 5), LuaArguments::ReadFloat(L, 6));
        // Same rule as for quaternion keys, one place earlier: six arguments interpolate, and a
        // seventh can switch it off.
        const bool interpolate = count != 7 || lua_toboolean(L, 7) != 0;
        lua_settop(L, 0);
        bool refused = false;
        const bool added = AddJointKey(L, frame, named, joint, time, key, interpolate, refused);
        if (!refused) {
            lua_pushboolean(L, added);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

// ---- Whole animations ----

static int luaAnimationHomogenize(lua_State *L) {
    LuaCallFrame frame(L, sAnimationHomogenizeReg);
    if (!frame.Expect(2))
        return 0;
    NamedAnimation named = ReadAnimationName(L, 1);
    String skeletonName = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // The extension must be there before the handle is built from the name.
    String::SetExtension(skeletonName, "skl");
    const Handle<Skeleton> skeleton(skeletonName);
    Animation *animation = named.mHandle.GetObject();
    bool done = false;
    // The animation is tested first, so when both are missing only the animation is reported.
    // Homogenize runs only with both loaded.
    if (!animation)
        NotLoaded(frame, "Animation", named.mName);
    else if (!skeleton.GetObject())
        NotLoaded(frame, "Skeleton", skeletonName);
    else {
        animation->Homogenize(skeleton);
        done = true;
    }
    lua_pushboolean(L, done);
    return frame.Return(1);
}

static int luaAnimationFinalize(lua_State *L) { return OnAnimation<&Finalize>(L, sAnimationFinalizeReg); }

static int luaAnimationClear(lua_State *L) { return OnAnimation<&Clear>(L, sAnimationClearReg); }

static int luaAnimationGetLength(lua_State *L) {
    LuaCallFrame frame(L, sAnimationGetLengthReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<Animation> handle = ScriptManager::GetResourceHandle<Animation>(L, 1);
    lua_settop(L, 0);
    const Animation *animation = handle.GetObject();
    // An animation that is not loaded gives 0, which a script cannot tell from one whose length is
    // 0.
    lua_pushnumber(L, animation ? animation->mLength : 0.0f);
    return frame.Return(1);
}

static int luaAnimationGetName(lua_State *L) {
    LuaCallFrame frame(L, sAnimationGetNameReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<Animation> handle = ScriptManager::GetResourceHandle<Animation>(L, 1);
    lua_settop(L, 0);
    // The name goes over with its explicit size, so it does not depend on a terminating zero. An
    // animation that is not loaded gives nil.
    if (const Animation *animation = handle.GetObject())
        lua_pushlstring(L, animation->mName.data(), animation->mName.size());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

// ---- New files ----

static int luaAnimationCreate(lua_State *L) {
    LuaCallFrame frame(L, sAnimationCreateReg);
    if (!frame.Expect(1))
        return 0;
    String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // Done before the checks, so the path test and the existence test see the name that will
    // really be written.
    String::SetExtension(name, "anm");
    // A script writes only below the home directory.
    if (!gpFileSys || !LuaArguments::StaysInside(frame, name) || gpFileSys->FileExists(name)) {
        // An existing file also ends here, so this function does not overwrite one.
        lua_pushboolean(L, false);
        return frame.Return(1);
    }
    // A local, empty object that serves only as the content to serialize. The cache is not touched
    // here.
    Animation animation;
    // The animation's own name carries no folder: for "Props/door" it is "door.anm".
    animation.mName = String::GetFileName(name);
    String folder = String::GetPath(name);
    // Backslashes are needed before the test for a leading ".\" below, which would miss "./". The
    // folder is later joined directly to the file name, so it has to end in a separator, as the
    // default "Animations\" does.
    String::ForwardSlashesToBackslashes(folder);
    if (folder.empty())
        folder = "Animations\\";
    else if (folder.compare(0, 2, ".\\") == 0)
        folder.erase(0, 2);
    // The ".\" removed above is put back here, so it appears once however the script wrote the
    // path. The full path below uses the folder without it, directly after the home directory.
    gpFileSys->ChangeDirectory(".\\" + folder);
    const String path = gpFileSys->GetHomeDirectory() + folder + animation.mName;
    MetaStream stream;
    bool written = stream.Open(path, MetaStream::eMode_Write);
    if (written) {
        PerformMetaOperation(&animation, MetaClassDescription_Typed<Animation>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // Success needs all three: the stream opened, serializing did not fail, and Close
        // succeeded. Close is not called here after a failure.
        written = !stream.HasFailed() && stream.Close();
    }
    // Success is announced on the general console with the stream's file name, failure on the
    // frame's error console with the name the script gave plus extension. The script gets true or
    // false either way.
    if (written) {
        if (ConsoleBase *console = ConsoleFor(nullptr))
            *console << "Created: \"" << stream.mFileName << "\".\n";
    } else if (ConsoleBase *console = frame.Error()) {
        *console << "Animation \"" << name << "\" could not be written!\n";
    }
    lua_pushboolean(L, written);
    return frame.Return(1);
}
