/*
 * Collects input events in one file-wide queue and, on each ProcessEvents call, runs the script
 * functions and native callbacks mapped to them. A mapper is linked into at most one of two lists:
 * SetActive puts it on the pending list, ProcessEvents moves it to the active one, and
 * deactivation or destruction unlinks it. ProcessEvents then adds rollover events and walks each
 * queued event through the active mappers, where RunMappings compares it with their mappings.
 * Handlers may change mappers, mappings and the queue while they run, so the loops read counts and
 * links again after each call.
 */
#include "script/InputMapper.h"

#include <type_traits>

#include <lua.hpp>

#include "meta/MetaHelpers.h"
#include "resource/ResourceCaches.h"
#include "resource/WeakPointerDB.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"

RESOURCE_CACHE(InputMapper, "imap");

namespace {

constexpr char kAgentMarker[] = "<AGENT>";
constexpr size_t kAgentMarkerLength = sizeof(kAgentMarker) - 1;

bool gbInputEnabled = false;
DCArray<InputMapper::RawEvent> gEventQueue;
// A mapper has a single set of list links, so it can be on one of these two lists at a time; its
// mList says which.
LinkedList<InputMapper> gPendingMappers;
LinkedList<InputMapper> gActiveMappers;
// The agent the cursor was last over.
uint32_t gRolloverAgentID = 0;
// The mapper whose mappings run right now; its destructor clears it.
InputMapper *gpHandlingMapper = nullptr;

// ProcessEvents empties the queue by setting mSize to 0, which runs no destructors. A member that
// owns memory, such as a String, would break that.
static_assert(std::is_trivially_destructible_v<InputMapper::RawEvent>, "the queue is emptied by its count");

// Id 0 stands for no agent and is never looked up.
Agent *ResolveAgent(uint32_t id) { return id ? WeakPointerDB<Agent>::Instance().Resolve(id) : nullptr; }

} // namespace

// ---- Reflection ----

MetaClassDescription *InputMapper::RawEvent::InternalGetMetaClassDescription() {
    // mpAgent and mAgentID are not registered as members: they refer to an agent of the running
    // game.
    return MetaHelpers::Register<RawEvent>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int> key, type;
        static MetaHelpers::MemberStorage<float> x, y;
        MetaHelpers::AddEnumMember<InputCode>(description, key, "mKey", MetaHelpers::MemberOffset<RawEvent>(&RawEvent::mKey));
        MetaHelpers::AddEnumMember<EventType>(description, type, "mType",
                                              MetaHelpers::MemberOffset<RawEvent>(&RawEvent::mType));
        MetaHelpers::AddMember(description, x, "mX", MetaHelpers::MemberOffset<RawEvent>(&RawEvent::mX));
        MetaHelpers::AddMember(description, y, "mY", MetaHelpers::MemberOffset<RawEvent>(&RawEvent::mY));
    });
}

MetaClassDescription *InputMapper::EventMapping::InternalGetMetaClassDescription() {
    // The native callbacks and their running flag stay out of the reflected members; only the
    // code, the event and the function name are described.
    return MetaHelpers::Register<EventMapping>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int> code, event;
        static MetaHelpers::MemberStorage<String> function;
        MetaHelpers::AddEnumMember<InputCode>(description, code, "mInputCode",
                                              MetaHelpers::MemberOffset<EventMapping>(&EventMapping::mInputCode));
        MetaHelpers::AddEnumMember<EventType>(description, event, "mEvent",
                                              MetaHelpers::MemberOffset<EventMapping>(&EventMapping::mEvent));
        MetaHelpers::AddMember(description, function, "mScriptFunction",
                               MetaHelpers::MemberOffset<EventMapping>(&EventMapping::mScriptFunction));
    });
}

MetaClassDescription *InputMapper::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<InputMapper>([](MetaClassDescription &description) {
        description.mpExt = "imap";
        description.mpDescription = "Input Mapper File";
        static MetaOperationDescription setObjectName;
        MetaHelpers::InstallOperation(description, setObjectName, MetaOp_SetObjectNameID,
                                      &MetaOperation_SetObjectName);
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<DCArray<EventMapping>> events;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<InputMapper>(&InputMapper::mName));
        MetaHelpers::AddMember(description, events, "mMappedEvents",
                               MetaHelpers::MemberOffset<InputMapper>(&InputMapper::mMappedEvents));
    });
}

void InputMapper::MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                              void *pArgs) {
    if (pArgs)
        static_cast<InputMapper *>(pObj)->mName = *static_cast<const String *>(pArgs);
}

// ---- Mappings ----

InputMapper::EventMapping::EventMapping(const EventMapping &other)
    : mInputCode(other.mInputCode), mEvent(other.mEvent), mScriptFunction(other.mScriptFunction) {}

InputMapper::EventMapping::EventMapping(EventMapping &&other) noexcept
    : mInputCode(other.mInputCode), mEvent(other.mEvent), mScriptFunction(std::move(other.mScriptFunction)) {
    TakeCallbacks(other);
}

// The target keeps its own native callbacks, since neither list is touched here.
InputMapper::EventMapping &InputMapper::EventMapping::operator=(const EventMapping &other) {
    mInputCode = other.mInputCode;
    mEvent = other.mEvent;
    mScriptFunction = other.mScriptFunction;
    return *this;
}

InputMapper::EventMapping &InputMapper::EventMapping::operator=(EventMapping &&other) noexcept {
    // Without this test a self-move would delete the callbacks and then take over the list of
    // deleted ones.
    if (this == &other)
        return *this;
    mInputCode = other.mInputCode;
    mEvent = other.mEvent;
    mScriptFunction = std::move(other.mScriptFunction);
    // The target owns its old callbacks, so they must go before the list is overwritten, or they
    // would leak.
    FunctionBase::DeleteAll(mCallbacks);
    TakeCallbacks(other);
    return *this;
}

InputMapper::EventMapping::~EventMapping() { FunctionBase::DeleteAll(mCallbacks); }

void InputMapper::EventMapping::TakeCallbacks(EventMapping &other) {
    mCallbacks = other.mCallbacks;
    // The source must end up empty: its destructor deletes whatever its list still holds, which
    // now belongs to this mapping.
    other.mCallbacks = LinkedList<FunctionBase>();
}

// ---- The mapper ----

InputMapper::~InputMapper() {
    // Unlinks the mapper, so that neither list is left pointing at freed memory.
    SetActive(false);
    if (gpHandlingMapper == this)
        gpHandlingMapper = nullptr;
}

// Relies on mList naming the list that really holds the mapper; whoever moves a mapper between
// lists must update mList with it.
void InputMapper::Unlink() {
    if (mList == ListKind::ePending)
        gPendingMappers.Remove(this);
    else if (mList == ListKind::eActive)
        gActiveMappers.Remove(this);
    mList = ListKind::eNone;
}

void InputMapper::SetActive(bool active) {
    if (active == mbActive)
        return;
    mbActive = active;
    // A mapper already waiting keeps its place and is not linked a second time.
    if (active && mList == ListKind::ePending)
        return;
    Unlink();
    if (active) {
        gPendingMappers.AddTail(this);
        mList = ListKind::ePending;
    }
}

int32_t InputMapper::AddEvent(InputCode code, EventType type, const String &function) {
    EventMapping &mapping = mMappedEvents.Push_Back();
    mapping.mInputCode = code;
    mapping.mEvent = type;
    mapping.mScriptFunction = function;
    return 1;
}

void InputMapper::DeleteEvent(int32_t index) { mMappedEvents.RemoveElement(index); }

void InputMapper::SetInput(int32_t index, InputCode code) {
    if (index >= 0 && index < mMappedEvents.mSize)
        mMappedEvents.mpStorage[index].mInputCode = code;
}

void InputMapper::SetEvent(int32_t index, EventType type) {
    if (index >= 0 && index < mMappedEvents.mSize)
        mMappedEvents.mpStorage[index].mEvent = type;
}

void InputMapper::SetCallback(int32_t index, const String &function) {
    if (index < 0 || index >= mMappedEvents.mSize)
        return;
    String name = function;
    // "OnClick(1, 2)" is stored as "OnClick"; a name without a parenthesis is stored whole.
    const size_t open = name.rfind('(');
    if (open != String::npos)
        name.erase(open);
    mMappedEvents.mpStorage[index].mScriptFunction = std::move(name);
}

void InputMapper::HandleRawEvent(RawEvent &event) { RunMappings(event); }

bool InputMapper::RunMappings(RawEvent &event) {
    if (!mbActive)
        return true;
    // A handler may lead to another RunMappings call, so the previous value is kept and put back
    // at the end.
    InputMapper *outer = gpHandlingMapper;
    gpHandlingMapper = this;
    // Reused from event to event, so that a name costs no allocation once the buffer is large enough.
    static String function;
    // Scripts called here may add, delete or edit mappings: the count is read again at every step
    // and no reference to a mapping is kept across a call.
    for (int32_t i = 0; i < mMappedEvents.mSize; ++i) {
        const EventMapping &mapping = mMappedEvents.mpStorage[i];
        if (mapping.mInputCode != event.mKey || mapping.mEvent != event.mType)
            continue;
        function = mapping.mScriptFunction;
        // An earlier handler may have destroyed the agent, so the pointer is renewed from the weak
        // id for each matching mapping and becomes null when the agent is gone.
        event.mpAgent = ResolveAgent(event.mAgentID);
        // Names shorter than the 7 characters of the marker cannot hold it and skip the search.
        // Without an agent the marker stays in the name as it is.
        if (event.mpAgent && function.size() >= kAgentMarkerLength) {
            const size_t marker = function.find(kAgentMarker);
            const ScriptHooks &hooks = ScriptHooks::Get();
            if (marker != String::npos) {
                // For an agent named "Big Door", "<AGENT>_Use" becomes "Big Door_Use" and then
                // "Big_Door_Use", a name Lua can define as a global. Only the first marker is
                // replaced, and without the name hook it is replaced by nothing.
                function.replace(marker, kAgentMarkerLength, hooks.agentName ? hooks.agentName(event.mpAgent) : "");
                String::SpacesToUnderscores(function);
            }
        }
        // A missing function is no error: the script call is skipped and the native callbacks
        // below still run.
        if (ScriptManager::FunctionExists(function)) {
            lua_State *L = ScriptManager::GetLuaState();
            const int table = ScriptManager::CallInputFunction(L, function, event.mKey, event.mType, event.mX,
                                                               event.mY, event.mpAgent);
            // A positive result is a stack index, and the stack is cut just below it: 5 leaves 4
            // values. If the script caused the Lua state to be replaced, L must not be touched any
            // more.
            if (table > 0 && ScriptManager::GetLuaState() == L)
                lua_settop(L, table - 1);
            // The destructor clears this global, so a destroyed mapper is noticed without reading
            // any of its members. From here on the method must not use them either.
            if (gpHandlingMapper != this) {
                gpHandlingMapper = outer;
                return false;
            }
            // The script may have deleted mappings: at i = 2 of 3, one deletion leaves 2 and there
            // is no element i any more.
            if (i >= mMappedEvents.mSize)
                break;
        }
        EventMapping &current = mMappedEvents.mpStorage[i];
        if (current.mCallbacks.mCount > 0) {
            current.mbCallingCallbacks = true;
            FunctionBase::CallAll(current.mCallbacks, &event,
                                  MetaClassDescription_Typed<RawEvent>::GetMetaClassDescription());
            current.mbCallingCallbacks = false;
        }
    }
    gpHandlingMapper = outer;
    return true;
}

// ---- The queue ----

void InputMapper::EnableInput(bool enable) { gbInputEnabled = enable; }

bool InputMapper::IsInputEnabled() { return gbInputEnabled; }

int32_t InputMapper::QueueRawEvent(InputCode code, EventType type, float x, float y, Agent *agent) {
    // With input disabled nothing is added and the unchanged length is returned.
    if (!gbInputEnabled)
        return gEventQueue.mSize;
    RawEvent &event = gEventQueue.Push_Back();
    event.mKey = code;
    event.mType = type;
    event.mX = x;
    event.mY = y;
    event.mpAgent = agent;
    const ScriptHooks &hooks = ScriptHooks::Get();
    // Without an agent or the hook the id is 0, so RunMappings later resolves the event to no
    // agent, whatever mpAgent holds.
    event.mAgentID = agent && hooks.agentWeakId ? hooks.agentWeakId(agent) : 0;
    return gEventQueue.mSize;
}

void InputMapper::QueueRolloverEvents() {
    const ScriptHooks &hooks = ScriptHooks::Get();
    Agent *agent = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    // When the pick fails nothing is queued and the last agent is remembered, so no roll-off is
    // reported for it.
    if (!hooks.pickAgentUnderCursor || !hooks.pickAgentUnderCursor(agent, x, y))
        return;
    // Null also when the agent last rolled over has been destroyed; it then gets no roll-off
    // event.
    Agent *previous = ResolveAgent(gRolloverAgentID);
    if (agent) {
        if (agent == previous)
            return;
        // Moving from agent A to agent B queues Up for A before Down for B, so handlers see the
        // old agent left before the new one is entered.
        if (previous)
            QueueRawEvent(eInputCode_MouseRollover, eEvent_Up, x, y, previous);
        gRolloverAgentID = hooks.agentWeakId ? hooks.agentWeakId(agent) : 0;
        QueueRawEvent(eInputCode_MouseRollover, eEvent_Down, x, y, agent);
    } else if (previous) {
        QueueRawEvent(eInputCode_MouseRollover, eEvent_Up, x, y, previous);
        gRolloverAgentID = 0;
    }
}

const DCArray<InputMapper::RawEvent> &InputMapper::GetQueuedEvents() { return gEventQueue; }

void InputMapper::DeactivateAll() {
    for (LinkedList<InputMapper> *list : {&gActiveMappers, &gPendingMappers})
        while (InputMapper *mapper = list->mpHead) {
            // Unlink takes the mapper off the head of the list, which is what moves this loop on.
            // The flag makes a RunMappings call for that mapper return without running anything.
            mapper->mbActive = false;
            mapper->Unlink();
        }
}

bool InputMapper::IsAnyActive() { return gActiveMappers.mCount > 0 || gPendingMappers.mCount > 0; }

void InputMapper::ProcessEvents() {
    if (gbInputEnabled) {
        // Taking from the head and adding at the tail keeps the activation order. A mapper
        // activated by a handler further down waits on the pending list until the next call.
        while (InputMapper *mapper = gPendingMappers.RemoveHead()) {
            gActiveMappers.AddTail(mapper);
            mapper->mList = ListKind::eActive;
        }
        QueueRolloverEvents();
        // Events that handlers queue are handled in this same pass.
        for (int32_t i = 0; i < gEventQueue.mSize; ++i) {
            // A copy, because handlers may queue events and the growing array can move its
            // storage. The agent that RunMappings resolves is also written to this copy only.
            RawEvent event = gEventQueue.mpStorage[i];
            for (InputMapper *mapper = gActiveMappers.mpHead; mapper;) {
                // A mapper that its own handling took off the active list ends the walk.
                if (!mapper->RunMappings(event) || mapper->mList != ListKind::eActive)
                    break;
                mapper = mapper->mpNext;
            }
        }
    }
    // Runs with input disabled too, so events left from before are dropped and not handled when
    // input comes back.
    gEventQueue.mSize = 0;
}
