#pragma once
// Paths of the porting base: engine paths ('\' separators, relative to the resource folder, which is
// the working directory) to system paths, the resource and user folders, folder creation and the
// small separator and name-part helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "Shared/WindowsCompat/WinTypes.h"

// Copies the path into this thread's path buffer with every '\' turned into '/' and returns the buffer.
// The buffer grows only when the path and its terminator do not fit, to the path's length plus 11
// bytes, and is never shrunk. The result stays valid until the next conversion on the same thread.
const char *FixPathSeparators(const char *path);
// The same into the same buffer, turning every '/' into '\'.
const char *FixPathSeparatorsToWindows(const char *path);
// Where read access to a resource may be redirected to a localized copy; the identity here, copied
// into the path buffer (the path may be the buffer itself).
const char *LocalizedPath(const char *path);
// Size of this thread's path buffer in bytes.
size_t PathBufferSize();

// Turns every '\' of an engine string into '/'.
template <class Str> void FixPathSeparatorsIn(Str &text) {
    for (auto &c : text)
        if (c == '\\')
            c = '/';
}

// The path every file call hands to the system: separators fixed, then resolved on disk without
// regard to case (see PathCaseResolver).
std::string SystemPath(const char *path);

// The resource folder, ending with '/'.
const char *GetResourcePath();
// The user's data and cache folders the engine makes for the game: "Quorvane/<name>" under the XDG
// data and cache homes, the name being the localized "userDataPath" or "userCachePath" text made one
// path component of safe characters (never another program's folder; two games with one text
// share it), or, for a game that gives none, its data folder's name, '@' (which no text becomes)
// and a keyed hash of that folder's path, the key made once at random as "folder.key" (mode 0600)
// in the engine's config folder. Created when missing, ending with '/', and kept until the resource
// folder is set again; "." when the user has no such home (then looked for again on the next call).
const char *GetUserDataPath();
const char *GetUserCachePath();
// The one path component a game's folder text becomes: ASCII letters, digits, ' ', '.', '_' and '-'
// and the letters beyond ASCII (valid UTF-8 sequences but for control characters and the line and
// paragraph separators) kept, each run of other bytes one '_', the dots, spaces, '_' and '-' at its
// ends dropped (so it is never hidden, "." or ".."), at most 64 bytes, never cut inside a UTF-8
// sequence. Empty when nothing of it is left.
std::string UserFolderName(const std::string &text);

// Creates every missing folder along the path; stops silently at the first one it cannot create.
void CreateDirectoryPath(const char *path);

// Append '/' or '\' when the text does not already end with it, within a buffer of bufferSize bytes.
void AppendSlash(char *text, size_t bufferSize);
void AppendBackslash(char *text, size_t bufferSize);
// Appends '\' to a malloc'ed text when missing, enlarging it; throws std::exception when it cannot.
void AppendBackslash(char *&ownedText);
// Appends '\' when missing; throws std::length_error "couldn't expand:<path>" when the buffer has
// no room for it.
char *ExpandWithBackslash(char *text, size_t bufferSize);

// In-place separator conversions.
void ToForwardSlashes(char *text);
void ToBackslashes(char *text);

// The text after the last '\', or after the last '/' when there is none; null when there is neither.
const char *GetNamePart(const char *path);
// The text after the last '/', or the whole path.
const char *GetFileNamePart(const char *path);

// True when the engine path names something on disk.
bool FileExists(const char *path);
// stat(2) of an engine path; 0 on success, -1 on failure.
int StatPath(const char *path, struct stat *info);
// The size of an open descriptor, found by seeking to the end and back; -1 on failure.
int64_t GetDescriptorSize(int descriptor);

namespace Windows {

// The absolute path with '\' separators. Absolute paths ('\' or '/' first) are copied unchanged;
// at most bufferSize - 1 characters are written, always terminated. Null when there is no buffer.
char *_fullpath(char *buffer, const char *path, size_t bufferSize);
// The path with '\' separators relative to the working directory (".\" before a bare name); answers
// its length, and points namePart at its name part inside the buffer when it fit. 0 on failure.
DWORD GetFullPathName(const char *path, DWORD bufferSize, char *buffer, char **namePart);

} // namespace Windows
