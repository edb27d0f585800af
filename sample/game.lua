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
-- The text agents that ride with the camera: the line that shows subtitles, and the lines that
-- show the choices (as many as a conversation of this game offers at most).
kSubtitles = "Subtitles"
kChoiceLines = {"Choice 1", "Choice 2", "Choice 3"}
-- Who speaks a subtitle shows in its colour.
kSpeakerColors = {
    [kHero] = {r = 0.75, g = 0.88, b = 1.0, a = 1.0},
    [kInnkeeper] = {r = 1.0, g = 0.85, b = 0.55, a = 1.0},
}
kNarratorColor = {r = 1.0, g = 1.0, b = 1.0, a = 1.0}
kHint = "Click the floor to walk there, click the innkeeper to talk to him."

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

-- A line is heard: it shows on the subtitle line, in the colour of the agent who speaks it (the
-- game's actor map names the agent of each speaker), and goes to the console.
function OnSubtitleCreated(id)
    local prefix = SubtitleGetPrefix(id)
    if prefix ~= "" then
        Say(prefix .. ": " .. SubtitleGetText(id))
    else
        Say(SubtitleGetText(id))
    end
    TextSetColor(kSubtitles, kSpeakerColors[SubtitleGetAgentName(id)] or kNarratorColor)
    SubtitleBindDisplayAgent(id, kSubtitles)
end

function OnDialogBegins(id)
    gInConversation = true
    TextSet(kSubtitles, "")
    Say("The conversation begins.")
end

function OnDialogEnds(id)
    gInConversation = false
    gChoiceInstance = nil
    ShowChoices(nil)
    Say("The conversation ends.")
end

-- Shows the choices of the conversation on the choice lines, each a line the player can click;
-- nil empties the lines.
function ShowChoices(id)
    local count = id and DialogGetNumChoices(id) or 0
    for i, line in ipairs(kChoiceLines) do
        if i <= count then
            TextSet(line, i .. ". " .. DialogGetChoiceDispText(id, i))
        else
            TextSet(line, "")
        end
        AgentSetSelectable(line, i <= count)
    end
end

function OnNewChoices(id)
    gChoiceInstance = id
    Say("Choices:")
    for i = 1, DialogGetNumChoices(id) do
        Say("  " .. i .. ". " .. DialogGetChoiceDispText(id, i))
    end
    ShowChoices(id)
    if gScripted then
        -- The choices stay on the screen a moment, as for a player reading them.
        Sleep(1.5)
        Choose(table.remove(gScriptedPicks, 1) or 1)
    end
end

-- Takes the choice of the given number, when one is on offer.
function Choose(number)
    local id = gChoiceInstance
    if id and number >= 1 and number <= DialogGetNumChoices(id) then
        Say("The player chooses \"" .. DialogGetChoiceDispText(id, number) .. "\".")
        gChoiceInstance = nil
        ShowChoices(nil)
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
        for i, line in ipairs(kChoiceLines) do
            if event.agentName == line then
                Choose(i)
            end
        end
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
    if SaveGame(kSaveName) == false then
        Say("The game could not be saved as \"" .. kSaveName .. "\"; what was saved before is kept.")
    else
        Say("The game is saved as \"" .. kSaveName .. "\", the hero at " .. Where(kHero) .. ".")
    end
    WalkTo(2, 4)
    Say("The save \"" .. kSaveName .. "\" is loaded.")
    LoadGame(kSaveName)
    -- The load happens at the next update: one that succeeds ends every script thread, this one
    -- too, and runs the game's script again, which ends the session. This thread going on means it
    -- failed (no save, or a damaged one), and the music's thread would keep the game for ever.
    Yield()
    Say("The save \"" .. kSaveName .. "\" could not be loaded; the scripted session is over.")
    EngineQuit()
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
    -- Until the conversation, the subtitle line tells the player what to do.
    if not gInConversation then
        TextSet(kSubtitles, kHint)
    end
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

-- The game's preferences name its actor map, through which a subtitle knows who speaks it.
if not PropertyExists("prefs.prop", "Actor to Agent Map") then
    PropertyCreate("prefs.prop", "Actor to Agent Map", "class String")
end
PropertySet("prefs.prop", "Actor to Agent Map", "sample.aam")
SceneOpen("room.scene")
