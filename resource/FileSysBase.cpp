/*
 * Passes each request for a file to the listed directories in order and lets the first that
 * answers do the work. Reads go straight to that directory's OpenFile. A write through Open first
 * settles on a full target path, checks it by text against the listed folders, then hands
 * FileWin32 a folder and a name relative to it. The working directory is separate from the search
 * list: it serves only the mask searches and follows a successful ChangeTo. Directories are held
 * by plain pointers throughout, so they must stay alive while they are listed, home or working.
 */
#include "resource/FileSysBase.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "core/ConsoleBase.h"
#include "meta/FileInterface.h"
#include "resource/FileWin32.h"
#include "resource/FolderWatch.h"

FileSysBase *gpFileSys = nullptr;

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool StartsWithNoCase(const String &text, const String &prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    return true;
}

// The process's current folder with '\' separators; empty when it cannot be read.
String CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    // getcwd reports ERANGE when the buffer is too short, so the buffer doubles until the path
    // fits; any other error ends in an empty string.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return String();
        buffer.resize(buffer.size() * 2);
    }
    String folder(buffer.data());
    String::ForwardSlashesToBackslashes(folder);
    return folder;
}

} // namespace

FileSysBase::FileSysBase() : mMetaStreamAccess(*this) {
    gpFileSys = this;
    mMetaStreamAccess.Install();
}

FileSysBase::~FileSysBase() {
    // Cleared only if it still points here, so destroying an older instance leaves a newer one
    // registered.
    if (gpFileSys == this)
        gpFileSys = nullptr;
    mMetaStreamAccess.Uninstall();
    mpHomeDirectory = nullptr;
    mpWorkingDirectory = nullptr;
}

ConsoleBase *FileSysBase::Console(int32_t severity) {
    return ConsoleFor("FileSystem", severity);
}

void FileSysBase::AddDirectory(FileSys_Directory *directory) {
    if (!directory)
        return;
    if (ConsoleBase *console = Console(ConsoleBase::kDebug))
        *console << "AddDirectory" << ": Opening -: " << directory->GetPath() << "\n";
    // The list links live inside the directory object, so one directory can have only one place in
    // the list. The order of these calls decides which directory wins when several hold the same
    // name.
    mDirectories.AddTail(directory);
}

bool FileSysBase::SetHomeDirectory(FileSys_Directory *directory) {
    mpHomeDirectory = directory;
    return true;
}

String FileSysBase::GetHomeDirectory() { return mpHomeDirectory ? mpHomeDirectory->GetPath() : String(); }

bool FileSysBase::SetWorkingDirectory(FileSys_Directory *directory) {
    // When the change fails, the previous working directory stays recorded.
    if (!directory || !directory->ChangeTo())
        return false;
    mpWorkingDirectory = directory;
    return true;
}

bool FileSysBase::ResetWorkingDirectory() {
    return mpHomeDirectory ? SetWorkingDirectory(mpHomeDirectory) : false;
}

String FileSysBase::GetWorkingDirectory() { return mpWorkingDirectory ? mpWorkingDirectory->GetPath() : String(); }

bool FileSysBase::ChangeDirectory(const String &path) {
    FileSys_Directory *directory = FindDirectory(path);
    return directory ? SetWorkingDirectory(directory) : false;
}

FileSys_Directory *FileSysBase::FindDirectory(const String &path) {
    for (FileSys_Directory *directory = mDirectories.mpHead; directory; directory = directory->mpNext)
        if (FileSys_Directory *found = directory->FindDirectory(path))
            return found;
    return nullptr;
}

FileSys_Directory *FileSysBase::FindFileDirectory(const String &name) {
    FolderWatch::Batch batch;
    for (FileSys_Directory *directory = mDirectories.mpHead; directory; directory = directory->mpNext)
        if (FileSys_Directory *holder = directory->FindFileDirectory(name))
            return holder;
    return nullptr;
}

bool FileSysBase::FileExists(const String &name) {
    // ResolveFileName rewrites its argument on success, so it is given a copy.
    String copy(name);
    return ResolveFileName(copy);
}

bool FileSysBase::ResolveFileName(String &name) {
    FileSys_Directory *holder = FindFileDirectory(name);
    if (!holder)
        return false;
    // Any folder part the caller gave is dropped: "x\a.txt" held by "\game\data\" becomes
    // "\game\data\a.txt". On failure the name is left unchanged.
    name = holder->GetPath() + String::GetFileName(name);
    return true;
}

bool FileSysBase::ResolveWritableFileName(String &name) {
    FileSys_Directory *holder = FindFileDirectory(name);
    // A holder that cannot be rewritten sends the write to the home directory. A file found
    // nowhere is not redirected: the call returns false even when a home directory is set, and
    // Open deals with that case.
    if (holder && !holder->IsWritable())
        holder = mpHomeDirectory;
    if (!holder)
        return false;
    name = holder->GetPath() + String::GetFileName(name);
    return true;
}

bool FileSysBase::CompleteName(String &name) {
    if (name.empty())
        return false;
    // Only the text before the first ';' is tested for a folder part, so a separator after it does
    // not make the name complete.
    String head(name.substr(0, name.find(';')));
    // A name with a folder part or a drive, or a rooted one, is complete already.
    if (head.find_first_of("\\:") != String::npos || (!head.empty() && head[0] == '/'))
        return true;
    FolderWatch::Batch batch;
    for (FileSys_Directory *directory = mDirectories.mpHead; directory; directory = directory->mpNext)
        if (directory->CompleteName(name))
            return true;
    return false;
}

bool FileSysBase::MakeRelativeToHome(String &name) {
    ResolveFileName(name);
    const size_t homeLength = GetHomeDirectory().size();
    name.erase(0, std::min(homeLength, name.size()));
    name.insert(0, ".\\");
    return true;
}

FileInterface *FileSysBase::OpenFile(const String &name, int32_t mode) {
    FolderWatch::Batch batch;
    for (FileSys_Directory *directory = mDirectories.mpHead; directory; directory = directory->mpNext)
        if (FileInterface *file = directory->OpenFile(name, mode))
            return file;
    return nullptr;
}

FileInterface *FileSysBase::Open(const String &name, const char *mode) {
    if (!mode)
        return nullptr;
    if (mode[0] == 'r')
        return OpenFile(name, FileInterface::kModeRead);
    // The test on the second character is reached only when the first is 'w', so an empty mode is
    // never read past its terminator. Plain "w" gives null.
    if (mode[0] != 'w' || mode[1] != 'b')
        return nullptr;

    String target(name);
    // A failed resolve leaves the target as the caller wrote it. MakeFullPath then puts a name
    // beginning with "." under home; any other relative name is taken from the process's current
    // folder when AbsolutePath runs.
    if (!ResolveWritableFileName(target) && mpHomeDirectory)
        mpHomeDirectory->MakeFullPath(target);

    // Names from scripts and data end up here: a write never leaves the folders being searched.
    // The file is then written confined beneath the folder it lies in.
    FileSys_Directory *inside = nullptr;
    for (FileSys_Directory *directory = mDirectories.mpHead; directory && !inside; directory = directory->mpNext)
        if (IsInside(target, directory->GetPath()))
            inside = directory;
    if (!inside) {
        if (ConsoleBase *console = Console(ConsoleBase::kError))
            *console << "Open" << ": Refusing to write outside the game folders: \"" << target << "\"\n";
        return nullptr;
    }
    // The separator must be at the end of the folder, because its length is used below to cut the
    // prefix off the target. With "\game\data\" (11 characters), "\game\data\a.txt" leaves
    // "a.txt". Cutting by length also works when the two differ in letter case.
    String folder = AbsolutePath(inside->GetPath());
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    const String absolute = AbsolutePath(target);
    // IsInside also accepts the folder named without its last separator: "\game\data" has 10
    // characters against 11, and substr would throw on it.
    if (absolute.size() < folder.size())
        return nullptr; // the folder itself
    return FileWin32::Open(folder, String(absolute.substr(folder.size())), FileInterface::kModeWrite);
}

void FileSysBase::GetFileNames(Set<String> &names) {
    for (FileSys_Directory *directory = mDirectories.mpHead; directory; directory = directory->mpNext)
        directory->GetFileNames(names);
}

String FileSysBase::FindFirstFile(const String &mask) {
    return mpWorkingDirectory ? mpWorkingDirectory->FindFirstFile(mask) : String();
}

// Asks whichever directory is the working one now, so changing it after FindFirstFile sends this
// call to a different directory from the one that began the search.
String FileSysBase::FindNextFile(const String &mask) {
    return mpWorkingDirectory ? mpWorkingDirectory->FindNextFile(mask) : String();
}

String FileSysBase::FindFirstDirectory(const String &mask) {
    return mpWorkingDirectory ? mpWorkingDirectory->FindFirstDirectory(mask) : String();
}

String FileSysBase::FindNextDirectory(const String &mask) {
    return mpWorkingDirectory ? mpWorkingDirectory->FindNextDirectory(mask) : String();
}

int32_t FileSysBase::GetFileAccess(const String &name) {
    FileSys_Directory *holder = FindFileDirectory(name);
    return holder ? holder->GetFileAccess(name) : 0;
}

int32_t FileSysBase::SetFileAccess(const String &name, int32_t bits) {
    FileSys_Directory *holder = FindFileDirectory(name);
    return holder ? holder->SetFileAccess(name, bits) : 0;
}

void FileSysBase::CopyFile(const String &source, const String &target, SparseCopy::GoOn goOn, void *context) {
    // When nothing holds the source, nothing is copied and the caller gets no sign of it.
    if (FileSys_Directory *holder = FindFileDirectory(source))
        holder->Copy(source, target, goOn, context);
}

void FileSysBase::DeleteFile(const String &name) {
    if (FileSys_Directory *holder = FindFileDirectory(name))
        holder->Delete(name);
}

// Works on text alone, without looking at the disk or following links. With current folder
// "\game", "data\..\x\.\a.txt" becomes "\game\x\a.txt". An empty path gives the current folder
// with a trailing separator. The result is also empty when the current folder is needed but cannot
// be read.
String FileSysBase::AbsolutePath(const String &path) {
    String text(path);
    String::ForwardSlashesToBackslashes(text);
    if (text.empty() || text[0] != '\\') {
        String folder = CurrentFolder();
        if (folder.empty())
            return String();
        text = folder + "\\" + text;
    }

    String result;
    // Remembers the final component for the trailing-separator test after the loop. It is a view
    // into text, which must not change while the loop runs.
    std::string_view last;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\\', pos);
        if (end == String::npos)
            end = text.size();
        const std::string_view component(text.data() + pos, end - pos);
        pos = end + 1;
        // Doubled, leading and trailing separators yield empty components, which are dropped.
        if (component.empty())
            continue;
        last = component;
        if (component == ".")
            continue;
        if (component == "..") {
            if (result.empty())
                return String();
            // A non-empty result begins with '\', so rfind finds one: "\a\b" shrinks to "\a", and
            // "\a" to the empty string that stands for the root.
            result.erase(result.rfind('\\'));
            continue;
        }
        result += '\\';
        result.append(component);
    }
    // A path ending in "." or ".." names a folder even without a last separator, so "\a\b\.."
    // gives "\a\". The text cannot be empty here, so back() is valid.
    const bool endsInFolder = text.back() == '\\' || last == "." || last == "..";
    if (result.empty() || endsInFolder)
        result += '\\';
    return result;
}

bool FileSysBase::IsInside(const String &path, const String &folder) {
    const String absolute = AbsolutePath(path);
    String root = AbsolutePath(folder);
    // A path that has no absolute form counts as outside.
    if (absolute.empty() || root.empty())
        return false;
    // Without the closing separator, "\game\database" would pass as lying inside "\game\data".
    if (root.back() != '\\')
        root += '\\';
    if (StartsWithNoCase(absolute, root))
        return true;
    // The folder itself, named without its trailing separator.
    return absolute.size() + 1 == root.size() && StartsWithNoCase(root, absolute);
}

FileInterface *FileSysOpen(const String &name, const char *mode) {
    return gpFileSys ? gpFileSys->Open(name, mode) : nullptr;
}

void FileSysClose(FileInterface *file) {
    if (file)
        file->Close();
}

int32_t FileSysTell(FileInterface *file) { return file ? file->Tell() : 0; }

int32_t FileSysWrite(const void *data, int32_t size, int32_t count, FileInterface *file) {
    // Multiplied in 64 bits: 65536 times 65536 would not fit in 32 and must be refused, not
    // wrapped. The return value is the number of bytes written, not of items as with fwrite.
    const int64_t bytes = static_cast<int64_t>(size) * count;
    if (!file || bytes <= 0 || bytes > INT32_MAX)
        return 0;
    return file->Write(data, static_cast<int32_t>(bytes));
}

// Returns 1 on success and 0 on failure, the reverse of fseek's convention.
int32_t FileSysSeek(FileInterface *file, int32_t offset, int32_t mode) {
    return file && file->Seek(offset, mode) ? 1 : 0;
}
