#include "resource/Function.h"
#include "tests/script/GameLogicTestSupport.h"

namespace {

constexpr InputCode kKeyL = static_cast<InputCode>('L');

// What the native callbacks of a mapping saw.
std::vector<int32_t> gCallbackKeys;
void RecordEvent(const InputMapper::RawEvent &event) { gCallbackKeys.push_back(event.mKey); }

// The agent under the cursor, for the stand-in game window; no window when gWindow is false.
bool gWindow = true;
Agent *gUnderCursor = nullptr;

class InputMapperTest : public GameLogicTest {
protected:
    void SetUp() override {
        GameLogicTest::SetUp();
        gCallbackKeys.clear();
        gWindow = true;
        gUnderCursor = nullptr;
        ScriptHooks::Get().pickAgentUnderCursor = [](Agent *&agent, float &x, float &y) {
            agent = gUnderCursor;
            x = 0.25f;
            y = 0.75f;
            return gWindow;
        };
        // Each function prints its name, the event type and the agent's name.
        for (const char *name : {"First", "Second", "A", "B", "On", "Off", "Old_Man_Look", "<AGENT>_Look", "Use"})
            Run((std::string("_G['") + name + "'] = function(e) print('" + name +
                 " ' .. e.type .. ' ' .. e.agentName .. (e.agent and ' +' or '')) end")
                    .c_str());
        ScriptManager::Update(0.0f);
        Take("ScriptOutput");
        InputMapper::EnableInput(true);
    }
    // One frame's input step with the given events queued first; the script output it made.
    Lines Frame(std::initializer_list<std::pair<InputCode, Agent *>> events = {}) {
        for (const auto &[code, agent] : events)
            InputMapper::QueueRawEvent(code, InputMapper::eEvent_Down, 0.5f, 0.5f, agent);
        InputMapper::ProcessEvents();
        return Take("ScriptOutput");
    }
    static void Map(InputMapper &mapper, InputCode code, const char *function,
                    InputMapper::EventType type = InputMapper::eEvent_Down) {
        mapper.AddEvent(code, type, String(function));
    }
};

TEST_F(InputMapperTest, TwoMappersOfTheSameEventBothRunTheFirstActivatedFirst) {
    InputMapper first, second;
    Map(second, eInputCode_MouseLeftButton, "Second");
    Map(first, eInputCode_MouseLeftButton, "First");
    Map(first, eInputCode_MouseRightButton, "A");
    first.mMappedEvents.mpStorage[0].mCallbacks.AddTail(new Function<InputMapper::RawEvent>(&RecordEvent));
    first.SetActive(true);
    second.SetActive(true);
    // Activation takes effect at the frame's input step; events of that frame already count.
    EXPECT_EQ(Frame({{eInputCode_MouseLeftButton, nullptr}}), Lines({"First 0 ", "Second 0 "}));
    EXPECT_EQ(gCallbackKeys, std::vector<int32_t>({eInputCode_MouseLeftButton}));
    // Nothing is queued or handled while input is off; the queue lives for one frame.
    InputMapper::EnableInput(false);
    EXPECT_EQ(InputMapper::QueueRawEvent(eInputCode_MouseLeftButton, InputMapper::eEvent_Down, 0, 0, nullptr), 0);
    EXPECT_TRUE(Frame().empty());
    InputMapper::EnableInput(true);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(InputMapperTest, ActivationOrderDecidesTheOrderOfHandling) {
    InputMapper a, b;
    Map(a, eInputCode_MouseLeftButton, "A");
    Map(b, eInputCode_MouseLeftButton, "B");
    a.SetActive(true);
    a.SetActive(true);
    b.SetActive(true);
    EXPECT_EQ(Frame({{eInputCode_MouseLeftButton, nullptr}}), Lines({"A 0 ", "B 0 "}));
    a.SetActive(false);
    a.SetActive(true);
    EXPECT_EQ(Frame({{eInputCode_MouseLeftButton, nullptr}}), Lines({"B 0 ", "A 0 "}));
    b.SetActive(false);
    EXPECT_EQ(Frame({{eInputCode_MouseLeftButton, nullptr}}), Lines({"A 0 "}));
}

// A mapper taken off the active list while it handles an event ends the walk for that event.
InputMapper *gDeactivatedByCallback = nullptr;
void Deactivate(const InputMapper::RawEvent &) { gDeactivatedByCallback->SetActive(false); }

TEST_F(InputMapperTest, AMapperDeactivatedDuringItsHandlingEndsTheWalk) {
    InputMapper a, b;
    Map(a, eInputCode_MouseLeftButton, "A");
    Map(b, eInputCode_MouseLeftButton, "B");
    gDeactivatedByCallback = &a;
    a.mMappedEvents.mpStorage[0].mCallbacks.AddTail(new Function<InputMapper::RawEvent>(&Deactivate));
    a.SetActive(true);
    b.SetActive(true);
    EXPECT_EQ(Frame({{eInputCode_MouseLeftButton, nullptr}, {eInputCode_MouseLeftButton, nullptr}}),
              Lines({"A 0 ", "B 0 "}));
}

TEST_F(InputMapperTest, TheCursorRollsOnAndOffAgents) {
    StandInAgent oldMan("Old Man", "agent_OldMan.prop");
    StandInAgent boat("Boat", "agent_Boat.prop");
    InputMapper mapper;
    Map(mapper, eInputCode_MouseRollover, "On", InputMapper::eEvent_Down);
    Map(mapper, eInputCode_MouseRollover, "Off", InputMapper::eEvent_Up);
    mapper.SetActive(true);

    gUnderCursor = oldMan.AsAgent();
    EXPECT_EQ(Frame(), Lines({"On 0 Old Man +"}));
    EXPECT_TRUE(Frame().empty());
    gUnderCursor = boat.AsAgent();
    EXPECT_EQ(Frame(), Lines({"Off 1 Old Man +", "On 0 Boat +"}));
    gUnderCursor = nullptr;
    EXPECT_EQ(Frame(), Lines({"Off 1 Boat +"}));
    EXPECT_TRUE(Frame().empty());
    // Without a game window nothing is picked.
    gWindow = false;
    gUnderCursor = boat.AsAgent();
    EXPECT_TRUE(Frame().empty());
}

TEST_F(InputMapperTest, TheAgentMarkerNamesTheFunctionAfterTheAgent) {
    InputMapper mapper;
    Map(mapper, kKeyL, "<AGENT>_Look");
    mapper.SetActive(true);
    StandInAgent oldMan("Old Man", "agent_OldMan.prop");
    EXPECT_EQ(Frame({{kKeyL, oldMan.AsAgent()}}), Lines({"Old_Man_Look 0 Old Man +"}));
    EXPECT_EQ(Frame({{kKeyL, nullptr}}), Lines({"<AGENT>_Look 0 "}));
    // An agent gone between queueing and handling reaches the script as none.
    {
        StandInAgent gone("Gone", "agent_Gone.prop");
        InputMapper::QueueRawEvent(kKeyL, InputMapper::eEvent_Down, 0, 0, gone.AsAgent());
    }
    EXPECT_EQ(Frame(), Lines({"<AGENT>_Look 0 "}));
    // A mapped function that does not exist is skipped quietly.
    mapper.SetCallback(0, String("Missing"));
    EXPECT_TRUE(Frame({{kKeyL, nullptr}}).empty());
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(InputMapperTest, EditingMappings) {
    InputMapper mapper;
    for (const char *name : {"zero", "one", "two"})
        Map(mapper, kKeyL, name);
    mapper.DeleteEvent(0);
    ASSERT_EQ(mapper.mMappedEvents.mSize, 2);
    EXPECT_EQ(mapper.mMappedEvents.mpStorage[0].mScriptFunction, "one");
    EXPECT_EQ(mapper.mMappedEvents.mpStorage[1].mScriptFunction, "two");
    for (const auto &[text, stored] : {std::pair{"Use(agent)", "Use"}, {"Use()", "Use"}, {"Use", "Use"}}) {
        mapper.SetCallback(0, String(text));
        EXPECT_EQ(mapper.mMappedEvents.mpStorage[0].mScriptFunction, stored) << text;
    }
    mapper.SetInput(1, eInputCode_MouseMove);
    mapper.SetEvent(1, InputMapper::eEvent_Up);
    // Indices outside the mappings change nothing.
    mapper.DeleteEvent(2);
    mapper.SetInput(-1, eInputCode_None);
    mapper.SetCallback(2, String("x"));
    ASSERT_EQ(mapper.mMappedEvents.mSize, 2);
    EXPECT_EQ(mapper.mMappedEvents.mpStorage[1].mInputCode, eInputCode_MouseMove);
    EXPECT_EQ(mapper.mMappedEvents.mpStorage[1].mEvent, InputMapper::eEvent_Up);

    // The file holds the name and the mappings.
    mapper.mName = "play.imap";
    ASSERT_TRUE(Stream("play.imap", mapper, MetaStream::eMode_Write));
    Handle<InputMapper> read(String("play.imap"));
    ASSERT_NE(read.GetObject(), nullptr);
    EXPECT_EQ(read->mName, "play.imap");
    EXPECT_FALSE(read->IsActive());
    ASSERT_EQ(read->mMappedEvents.mSize, 2);
    EXPECT_EQ(read->mMappedEvents.mpStorage[0].mScriptFunction, "Use");
    EXPECT_EQ(read->mMappedEvents.mpStorage[0].mInputCode, kKeyL);
    EXPECT_EQ(read->mMappedEvents.mpStorage[1].mInputCode, eInputCode_MouseMove);
    EXPECT_EQ(read->mMappedEvents.mpStorage[1].mEvent, InputMapper::eEvent_Up);
    EXPECT_EQ(read->mMappedEvents.mpStorage[1].mCallbacks.mCount, 0);
}

} // namespace
