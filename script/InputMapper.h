#pragma once
// An input mapper ("imap" resource): a named list of mappings from an input event (input code and
// event type) to a Lua function. While input is enabled the play mode queues raw events; once a
// frame the mapper turns the agent under the cursor into rollover events and hands every queued
// event to every active mapper, in activation order. A mapped function name may hold "<AGENT>",
// which stands for the name of the event's agent.
#include <cstdint>

#include "core/DCArray.h"
#include "core/HeldForScripts.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/String.h"
#include "meta/NameTable.h"
#include "resource/FunctionBase.h"
#include "script/InputCode.h"

class Agent;
class MetaClassDescription;
class MetaMemberDescription;

class InputMapper : public ListNode<InputMapper> {
public:
    // Keys and buttons: pressed, released ("Mouse Double Left Button" only has 1); "Mouse Move":
    // moved, left the window; "Mouse Rollover": rolled onto the agent, rolled off it.
    enum EventType : int32_t {
        eEvent_Down = 0,
        eEvent_Up = 1,
    };

    // One queued event. The agent is looked up again by its weak id before each use.
    struct RawEvent {
        InputCode mKey = eInputCode_None;
        EventType mType = eEvent_Down;
        float mX = 0.0f; // cursor in fractions of the client area; 0 for keys
        float mY = 0.0f;
        Agent *mpAgent = nullptr;
        uint32_t mAgentID = 0;

        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    // One mapping. Its native callbacks (Function<RawEvent>) run after the script function; they
    // belong to the mapping, so a copy carries everything else but them.
    class EventMapping {
    public:
        EventMapping() = default;
        EventMapping(const EventMapping &other);
        EventMapping(EventMapping &&other) noexcept;
        EventMapping &operator=(const EventMapping &other);
        EventMapping &operator=(EventMapping &&other) noexcept;
        ~EventMapping();

        static MetaClassDescription *InternalGetMetaClassDescription();

        InputCode mInputCode = eInputCode_None;
        EventType mEvent = eEvent_Down;
        String mScriptFunction;
        bool mbCallingCallbacks = false;
        LinkedList<FunctionBase> mCallbacks;

    private:
        void TakeCallbacks(EventMapping &other);
    };

    InputMapper() = default;
    // Leaves the mapper lists first.
    ~InputMapper();
    InputMapper(const InputMapper &) = delete;
    InputMapper &operator=(const InputMapper &) = delete;

    // Activation takes effect at the next ProcessEvents, behind the mappers already active;
    // deactivation at once.
    void SetActive(bool active);
    bool IsActive() const { return mbActive; }

    // Always 1.
    int32_t AddEvent(InputCode code, EventType type, const String &function);
    // An index outside the mappings changes nothing.
    void DeleteEvent(int32_t index);
    void SetInput(int32_t index, InputCode code);
    void SetEvent(int32_t index, EventType type);
    // Stores the name without its argument list: everything from the last "(" on is dropped.
    void SetCallback(int32_t index, const String &function);

    // Runs this mapper's mappings of the event.
    void HandleRawEvent(RawEvent &event);

    // Set while the play mode is on; nothing is queued or handled while it is off.
    static void EnableInput(bool enable);
    static bool IsInputEnabled();
    // Appends an event while input is enabled; the queue's length.
    static int32_t QueueRawEvent(InputCode code, EventType type, float x, float y, Agent *agent);
    // The events queued since the last ProcessEvents, oldest first.
    static const DCArray<RawEvent> &GetQueuedEvents();
    // Deactivates every active and pending mapper (the script command "InputMapperDeactivateAll").
    static void DeactivateAll();
    // Whether a mapper is active or waits to be: the player's input can then still run a script.
    static bool IsAnyActive();
    // The frame's input step: pending activations, rollover events, then every queued event to
    // every active mapper; the queue is emptied in any case.
    static void ProcessEvents();

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);

    String mName;
    bool mbActive = false;
    DCArray<EventMapping> mMappedEvents;
    // What the scripts' memory limit counts for the events and callback names scripts gave the
    // mapper, given back as they go and with the mapper.
    HeldForScripts::Holding mHeldForScripts;

private:
    enum class ListKind : uint8_t { eNone, ePending, eActive };

    void Unlink();
    // False when a script the mapper called destroyed it.
    bool RunMappings(RawEvent &event);
    static void QueueRolloverEvents();

    ListKind mList = ListKind::eNone;
};

ENGINE_TYPE_NAME(InputMapper::EventType, "enum InputMapper::EventType");
