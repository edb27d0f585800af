#pragma once
// The engine's preferences: the property set "prefs.prop" with every "prefs_*" property set of
// ".\Properties\Preferences\" as a parent, in the order the folder lists them.
#include "resource/Handle.h"

#include <string>

class PropertySet;

class Preferences {
public:
    // Loads the preference set into prefs, first writing an empty "prefs.prop" into the home
    // directory when no search directory holds one (the user directory when the home directory
    // cannot be written); leaves the file system's working directory in the preferences folder and
    // "prefs.prop" writable when its folder may be written. False when no preference set could be had.
    // A "prefs.prop" that is there but cannot be read is first renamed aside with the time in its
    // name ("prefs.prop.<date>-<time>.bad"), named in one WARNING; when it cannot be moved, nothing
    // is written over it and Load answers false.
    static bool Load(Handle<PropertySet> &prefs);
    // For a data folder that holds no game: Load gives no set and nothing is written into it.
    static void SetNoGameFolder(bool noGame);

    // Game thread: keeps a copy of the set's file in memory, made now and brought up to date after
    // every change of the set (delivered at a frame's update) for WriteKeptCopy: a change costs
    // the serialising of the keys it changed, not of the whole set. Only the game thread touches
    // the set and the file system, so a thread that must end the program while the game thread is
    // stuck writes this copy instead of the set. ForgetKeptCopy drops it (once the set is saved).
    static void KeepCopy(PropertySet &prefs);
    static void ForgetKeptCopy();
    // Any thread: writes the kept copy over the file it was made for, as a new file put in its
    // place, touching nothing of the engine. The game thread holds the copy's lock only to swap a new
    // copy in, so this waits no longer than a swap. False when there is no copy or when the write
    // failed; `path` receives the file's path (empty without a copy). Once the quit has written the
    // copy and dropped it, true with the path it was written to: the preferences are written.
    // The copy is plain calls on bytes made earlier: the file's folder was opened once by the game
    // thread, the new file is made beside the target with O_EXCL | O_NOFOLLOW and renamed into its
    // place through that folder, so a folder swapped for a link since reaches nothing outside, and
    // a write that cannot complete leaves the file that was there.
    static bool WriteKeptCopy(std::string &path);
    // Game thread, at the quit: brings the kept copy up to date (the keys changed since) and writes
    // it; without a copy, or when it could not be written, saves the set as its cache record does,
    // with that path's lines for a file that cannot be written. False when nothing was written.
    static bool SaveAtQuit(Handle<PropertySet> &prefs);
};
