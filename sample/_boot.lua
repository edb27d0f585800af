-- The sample game's boot script, run by the engine at its first frame: it hands over to the game's
-- own script, which saved games name and a load runs again.
print("Sample game: boot script running.")
LoadScript("game.lua")
