-- The sample game's boot script, run by the engine at its first frame.
print("Sample game: boot script running.")
