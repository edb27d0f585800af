-- The sample game: the hero in the inn's room, and the innkeeper to talk to.
--
-- Played with a display: a click on the floor walks the hero there, a click on the innkeeper starts
-- the conversation, a choice is taken with its number key or a click on its line, Escape quits.
-- Without a display nobody can play, so the game plays a scripted session of its own (a walk, the
-- conversation, a save and a load) and prints what happens; QUORVANE_SAMPLE_SESSION=1 asks for the
-- same session with a display.

kHero = "Hero"
kInnkeeper = "Innkeeper"
kConversation = "sample.dlg"
kSaveName = "sample"

-- Input codes: keys are their virtual-key codes.
kKeyEscape = 27
kKeyOne = 49
kMouseLeftButton = 768

gScripted = os.getenv("QUORVANE_SAMPLE_SESSION") == "1" or
            (os.getenv("DISPLAY") == nil and os.getenv("WAYLAND_DISPLAY") == nil)
gChoiceInstance = nil -- the conversation waiting for the player's choice
gTalking = false
gInConversation = false
gScriptedPicks = {}

function Say(text)
    print("Sample game: " .. text)
end

function Where(agent)
    local pos = AgentGetWorldPos(agent)
    if not pos then
        return "nowhere"
    end
    return string.format("(%.1f, %.1f, %.1f)", pos.x, pos.y, pos.z)
end

-- ---- The conversation: subtitles and choices ----

function OnSubtitleCreated(id)
    local prefix = SubtitleGetPrefix(id)
    if prefix ~= "" then
        Say(prefix .. ": " .. SubtitleGetText(id))
    else
        Say(SubtitleGetText(id))
    end
end

function OnDialogBegins(id)
    gInConversation = true
    Say("The conversation begins.")
end

function OnDialogEnds(id)
    gInConversation = false
    gChoiceInstance = nil
    Say("The conversation ends.")
end

function OnNewChoices(id)
    gChoiceInstance = id
    Say("Choices:")
    for i = 1, DialogGetNumChoices(id) do
        Say("  " .. i .. ". " .. DialogGetChoiceDispText(id, i))
    end
    if gScripted then
        Choose(table.remove(gScriptedPicks, 1) or 1)
    end
end

-- Takes the choice of the given number, when one is on offer.
function Choose(number)
    local id = gChoiceInstance
    if id and number >= 1 and number <= DialogGetNumChoices(id) then
        Say("The player chooses \"" .. DialogGetChoiceDispText(id, number) .. "\".")
        gChoiceInstance = nil
        DialogSelectChoice(id, number)
    end
end

-- Walks the hero up to the innkeeper and holds the conversation; returns once it has ended.
function Talk()
    if gTalking then
        return
    end
    gTalking = true
    local inn = AgentGetWorldPos(kInnkeeper)
    PathAgentToAndWait(kHero, {x = inn.x - 1, y = inn.y, z = inn.z})
    PathAgentFaceAgent(kHero, kInnkeeper)
    DialogRunAndWait(kConversation, "greeting")
    -- The dialog user interface hears of the end at the dialogs' next update.
    while gInConversation do
        Yield()
    end
    gTalking = false
end

-- ---- Input ----

function OnEscape(event)
    Say("Escape: the game ends.")
    EngineQuit()
end

function OnNumberKey(event)
    Choose(event.code - kKeyOne + 1)
end

function OnClick(event)
    if gChoiceInstance then
        return
    end
    if event.agentName == kInnkeeper then
        Say("The player clicks the innkeeper.")
        Talk()
    elseif not gTalking then
        local pos = WalkBoxesGetClickPos()
        if pos then
            PathAgentTo(kHero, pos)
        end
    end
end

-- ---- The scripted session ----

function WalkTo(x, z)
    Say(string.format("The hero walks from %s to (%.1f, 0.0, %.1f).", Where(kHero), x, z))
    PathAgentToAndWait(kHero, {x = x, y = 0, z = z})
    Say("The hero stands at " .. Where(kHero) .. ".")
end

function ScriptedSession()
    local state = GameLogicGet()
    if PropertyExists(state, "Sample Session Saved") then
        Say("The save is loaded: the hero stands at " .. Where(kHero) .. " again.")
        Say("The scripted session is over.")
        EngineQuit()
        return
    end
    Say("A scripted session begins.")
    WalkTo(-2, 1)
    Say("The player clicks the innkeeper.")
    gScriptedPicks = {1, 2}
    Talk()
    PropertyCreate(state, "Sample Session Saved", "int")
    PropertySet(state, "Sample Session Saved", 1)
    SaveGame(kSaveName)
    Say("The game is saved as \"" .. kSaveName .. "\", the hero at " .. Where(kHero) .. ".")
    WalkTo(2, 4)
    Say("The save \"" .. kSaveName .. "\" is loaded.")
    LoadGame(kSaveName)
end

-- ---- The room ----

function PlayMusic()
    while true do
        AudioPlayAndWait("music.aud")
        Sleep(2)
    end
end

-- The room scene's entry, run once the scene is open.
function room()
    Say("The room is open; the hero is at " .. Where(kHero) .. ".")
    AgentSetSelectable(kInnkeeper, true)
    SubtitleSetCreateCallback("OnSubtitleCreated")
    DialogUISetNewChoiceCallback("OnNewChoices")
    DialogUISetDlgBeginCallback("OnDialogBegins")
    DialogUISetDlgEndCallback("OnDialogEnds")
    ThreadStart(PlayMusic)
    if gScripted then
        ThreadStart(ScriptedSession)
    else
        InputMapperActivate("game.imap")
        GameMode()
    end
end

-- The room's people, where the scene does not place them itself: agents of the scene, so that a
-- saved game puts them back where they stood.
function PlacePerson(name, props, x, z)
    if not SceneGetAgentSceneProps("room.scene", name) then
        SceneAddAgent("room.scene", name, props)
        SceneSetAgentStartPosition("room.scene", name, x, 0, z)
    end
end

PlacePerson(kHero, "agent_walker.prop", 0, 0)
PlacePerson(kInnkeeper, "agent_prop.prop", 2, 3)
SceneOpen("room.scene")
