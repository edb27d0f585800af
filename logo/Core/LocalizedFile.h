#pragma once
// Finding what the library reads: a relative path that names nothing relative to the current
// folder is looked for in the resource folder, then in the folders of the preferred and of the
// development localization ("<resources><name>.lproj/").
#include <cstdio>
#include <string>
#include <sys/stat.h>

// The application's resource folder with a trailing "/": the folder "Resources" beside the
// program's folder (Contents/MacOS/../Resources/).
const std::string &GetResourcePath();

// The preferred localization: the user's language from the environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, in that order), as its language code ("fr" of "fr_FR.UTF-8"); empty for none
// or for the C locale.
std::string PreferredLocalizationName();
// The language the application was made in.
inline const char *DevelopmentLocalizationName() {
    return "English";
}

// The path to use for the file; the path itself when it is absolute or found nowhere.
std::string FindLocalizedResource(const char *path);
// The lookup's result in the library's shared path buffer, valid until the next call.
const char *LocalizedPath(const char *path);
// fopen through the lookup for modes that read only (beginning with "r", without "w").
FILE *OpenLocalizedFile(const char *path, const char *mode);
int StatLocalizedFile(const char *path, struct stat *record);

// stat of the path itself, no lookup.
bool PathExists(const char *path);
// The length of an open file; the position stays.
long GetFileLength(FILE *file);

// Tests point the lookup at folders of their own: the resource folder, and the localization names
// (null keeps the environment's). The cached localization folders are forgotten.
void SetLocalizationForTesting(const char *resourcePath, const char *preferred, const char *development);
