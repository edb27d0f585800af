#pragma once
// The application bundle on Linux: the installed layout mirrors the Mac application
// (Contents/MacOS/<program>, Contents/Resources/, Contents/Frameworks/), and the resource folder
// can be pointed elsewhere (the data folder given on the command line).
#include <cstdint>
#include <string>

namespace Bundle {

// The resource folder: set explicitly, or <program folder>/../Resources. No trailing '/' is promised.
// A relative folder is made absolute when it is set, from the working folder of then.
std::string ResourceFolder();
void SetResourceFolder(const std::string &path);
// Counts the calls of SetResourceFolder: what was read from the resource folder is stale once it changed.
uint32_t ResourceFolderChanges();

// The folder holding the running program.
std::string ProgramFolder();

// Looks a key up in the localized string table <table> ("<resource folder>/<table>.strings", lines of
// "key" = "value";). A missing table or key answers the default when it is non-empty, else the key.
// The system log names, once a run each (WarningTally, which counts the repeats for the run's end), a
// line of the table it cannot read, and when the key shows as itself, the table that cannot be read
// or the key it does not hold; a default other than the key asks for an optional text, whose
// absence is not named.
std::string LocalizedString(const std::string &table, const std::string &key, const std::string &fallback = "");

// Forgets loaded string tables and what was said about them, uncounted (in tests); setting the
// resource folder forgets the tables only.
void ResetLocalizedStrings();

} // namespace Bundle
