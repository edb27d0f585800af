#include "resource/Preferences.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/WriteWhole.h"
#include "core/ConsoleBase.h"
#include "meta/MetaDiskFile.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/Function.h"
#include "resource/PropertySet.h"

namespace {

constexpr const char *kPrefsName = "prefs.prop";

// An empty preference set, written as "prefs.prop" into the home directory.
void WriteEmptyPrefs() {
    if (!gpFileSys)
        return;
    MetaStream stream;
    if (!stream.Open(gpFileSys->GetHomeDirectory() + kPrefsName, MetaStream::eMode_Write))
        return;
    PropertySet empty;
    PerformMetaOperation(&empty, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    stream.Close();
}

// A "prefs.prop" on disk that could not be read is kept beside the new one under a name with the
// time in it, so neither an earlier damaged file nor the player's settings are lost. False when it
// could not be moved aside: then nothing may be written over it.
bool KeepDamagedPrefs() {
    String path(kPrefsName);
    if (!gpFileSys || !gpFileSys->ResolveFileName(path))
        return true; // no loose file: nothing to replace
    FileSys_Directory *holder = gpFileSys->FindFileDirectory(String(kPrefsName));
    const std::string from = FixPathSeparators(path.c_str());
    const size_t slash = from.rfind('/');
    const std::string leaf = slash == std::string::npos ? from : from.substr(slash + 1);
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm parts;
    if (localtime_r(&now, &parts))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string aside = std::string(kPrefsName) + "." + stamp + ".bad";
    // The file is moved within its folder, opened beneath the game's folder that confines it: a
    // folder on the way swapped for a link that leads out moves nothing.
    int folder = -1;
    if (holder && holder->IsWritable()) {
        const size_t separator = path.find_last_of("\\/");
        const String folderName = FileSysBase::AbsolutePath(
            separator == String::npos ? String(".\\") : String(path.substr(0, separator + 1)));
        String root = MetaFileSystem::Get().GetConfiningFolder(folderName);
        if (root.empty())
            root = folderName;
        bool leadsOut = false;
        folder = MetaDiskFile::OpenFolder(root, folderName, leadsOut);
    }
    // A second damaged file within the same second gets a number, never another's place.
    bool kept = false;
    if (folder >= 0)
        for (int n = 1; n < 100 && !kept; ++n) {
            kept = renameat2(folder, leaf.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0;
            // A file system (or an emulator) without the no-replace rename: a name seen free.
            if (!kept && (errno == EINVAL || errno == ENOSYS)) {
                struct stat taken;
                kept = fstatat(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0 &&
                       renameat(folder, leaf.c_str(), folder, aside.c_str()) == 0;
                if (!kept && errno != EEXIST)
                    errno = EEXIST;
            }
            if (!kept && errno != EEXIST)
                break;
            if (!kept)
                aside = std::string(kPrefsName) + "." + stamp + "-" + std::to_string(n) + ".bad";
        }
    if (folder >= 0)
        close(folder);
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kWarning))
        *console << "Load: \"" << path << "\" is damaged; "
                 << (kept ? "it is kept as \"" + aside + "\" and new preferences are made.\n"
                          : std::string("it could not be kept aside and is left as it is; the preferences "
                                        "of this run are not written.\n"));
    return kept;
}

// The kept copy of the preferences' file: the set's file, plain ("NIBM"), made of pieces that
// each change of the set replaces only where it changed. Every own key is one piece, serialised
// when its value changed since (its record's stamp); the header, the set's own members and the
// key groups' heads are small and made again each time. The writer puts the pieces one after the
// other into a new file, so a set of any size is written without a second copy of it in memory.
struct KeptPiece {
    std::vector<uint8_t> bytes; // a stream's whole output; the piece is the body after its header
    size_t bodyStart = 0;
    std::vector<std::pair<std::string, uint32_t>> versions; // the classes the piece's bytes use
    const uint8_t *Body() const { return bytes.data() + bodyStart; }
    size_t BodySize() const { return bytes.size() - bodyStart; }
};

struct KeptKey {
    std::shared_ptr<const KeptPiece> piece;
    uint64_t stamp = 0;
    const MetaClassDescription *valueClass = nullptr;
    uint32_t seen = 0;
};

// What the writer reads: everything in file order, each a run of bytes it does not change.
struct KeptFile {
    std::vector<uint8_t> head; // magic, class versions, the set's members, the keys' block size
    std::vector<std::vector<uint8_t>> groupHeads; // per group: its class name and key count
    std::vector<size_t> groupEnds;                // per group: the end of its keys in `keys`
    std::vector<std::shared_ptr<const KeptPiece>> keys;
    std::string path;    // the file, for the caller's lines
    std::string name;    // the file's engine path
    std::string leaf;    // its name in its folder
    std::string temporary;
    int folder = -1;     // the file's folder, opened once
};

// The game thread makes a new copy outside the lock and only swaps it in under it, so a stuck game
// thread never holds it; the writer holds it while it writes.
std::mutex gKeptMutex;
std::unique_ptr<KeptFile> gKept;
// The file the shutdown wrote the set to, once it has: a last resort that comes later finds it written.
std::string gWrittenAtQuit;
bool gKeeping = false;
// The folder nothing is written into (one that holds no game).
bool gNoGameFolder = false;
// Game thread only: the pieces by key name, and the folder the copy's file lies in.
std::unordered_map<std::string, KeptKey> gKeptKeys;
uint32_t gKeptRound = 0;
std::string gKeptFolderPath;
int gKeptFolder = -1;

uint32_t LittleEndianAt(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void AppendLittleEndian(std::vector<uint8_t> &bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendText(std::vector<uint8_t> &bytes, const std::string &text) {
    AppendLittleEndian(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// What `write` puts into a plain stream, split into its class versions and its body; null when
// the stream fails.
template <class Write> std::shared_ptr<KeptPiece> MakePiece(Write write) {
    auto piece = std::make_shared<KeptPiece>();
    MetaStream stream;
    stream.OpenInMemory(piece->bytes);
    stream.mbEncrypted = false;
    write(stream);
    if (!stream.Close() || piece->bytes.size() < 8)
        return nullptr;
    const std::vector<uint8_t> &bytes = piece->bytes;
    const uint32_t count = LittleEndianAt(bytes, 4);
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 4)
            return nullptr;
        const uint32_t length = LittleEndianAt(bytes, at);
        if (bytes.size() - at - 4 < size_t(length) + 4)
            return nullptr;
        piece->versions.emplace_back(std::string(bytes.begin() + at + 4, bytes.begin() + at + 4 + length),
                                     LittleEndianAt(bytes, at + 4 + length));
        at += 8 + length;
    }
    piece->bodyStart = at;
    return piece;
}

// Makes the file's pieces anew where the set changed since the last time.
std::unique_ptr<KeptFile> MakeKeptFile(PropertySet &set) {
    auto file = std::make_unique<KeptFile>();
    // The set's own members (flags and parents), as its serialiser writes them before its keys.
    std::shared_ptr<const KeptPiece> members = MakePiece([&set](MetaStream &stream) {
        Meta::MetaOperation_Serialize(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(),
                                      nullptr, &stream);
    });
    if (!members)
        return nullptr;
    // The keys, grouped by class in the order the set's serialiser groups them.
    const uint32_t round = ++gKeptRound;
    std::vector<const MetaClassDescription *> classes;
    std::vector<std::vector<std::shared_ptr<const KeptPiece>>> groups;
    for (auto &[name, key] : set.mKeyMap) {
        MetaClassDescription *valueClass = key->mValue.GetClassDescription();
        if (!key->mValue.GetData() || !valueClass)
            continue;
        KeptKey &kept = gKeptKeys[std::string(name.c_str(), name.size())];
        if (!kept.piece || kept.stamp != key->mStamp || kept.valueClass != valueClass) {
            void *data = key->mValue.GetData();
            const String &keyText = name;
            std::shared_ptr<const KeptPiece> piece = MakePiece([&](MetaStream &stream) {
                String keyName = keyText;
                stream.serialize_String(keyName);
                PerformMetaOperation(data, valueClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                                     &stream);
            });
            if (!piece)
                return nullptr;
            kept.piece = std::move(piece);
            kept.stamp = key->mStamp;
            kept.valueClass = valueClass;
        }
        kept.seen = round;
        const size_t group = size_t(std::find(classes.begin(), classes.end(), valueClass) - classes.begin());
        if (group == classes.size()) {
            classes.push_back(valueClass);
            groups.emplace_back();
        }
        groups[group].push_back(kept.piece);
    }
    for (auto it = gKeptKeys.begin(); it != gKeptKeys.end();)
        it = it->second.seen == round ? std::next(it) : gKeptKeys.erase(it);

    // Every class any piece names, once.
    std::vector<std::pair<std::string, uint32_t>> versions;
    const auto addVersions = [&versions](const KeptPiece &piece) {
        for (const auto &entry : piece.versions)
            if (std::find_if(versions.begin(), versions.end(),
                             [&entry](const auto &known) { return known.first == entry.first; }) == versions.end())
                versions.push_back(entry);
    };
    addVersions(*members);
    uint64_t blockSize = 8; // the size itself and the group count
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<uint8_t> head;
        AppendText(head, classes[g]->mpTypeName ? classes[g]->mpTypeName : "");
        AppendLittleEndian(head, static_cast<uint32_t>(groups[g].size()));
        blockSize += head.size();
        file->groupHeads.push_back(std::move(head));
        for (std::shared_ptr<const KeptPiece> &piece : groups[g]) {
            addVersions(*piece);
            blockSize += piece->BodySize();
            file->keys.push_back(std::move(piece));
        }
        file->groupEnds.push_back(file->keys.size());
    }
    // The file's reader counts in 32 bits.
    if (blockSize + members->BodySize() > uint64_t(INT32_MAX) - 1024 * 1024)
        return nullptr;
    std::vector<uint8_t> &head = file->head;
    AppendLittleEndian(head, MetaStream::kPlainMagic);
    AppendLittleEndian(head, static_cast<uint32_t>(versions.size()));
    for (const auto &[name, crc] : versions) {
        AppendText(head, name);
        AppendLittleEndian(head, crc);
    }
    head.insert(head.end(), members->Body(), members->Body() + members->BodySize());
    AppendLittleEndian(head, static_cast<uint32_t>(blockSize));
    AppendLittleEndian(head, static_cast<uint32_t>(groups.size()));
    return file;
}

// The folder of the copy's file, opened once while it stays the same.
int KeptFolder(const std::string &folder) {
    if (gKeptFolder >= 0 && folder == gKeptFolderPath)
        return gKeptFolder;
    const ConfinedOpen::Result opened = ConfinedOpen::Open(folder.c_str(), ".", O_PATH | O_DIRECTORY);
    if (!opened.Opened())
        return -1;
    {
        // The writer may still use the folder it had: the old descriptor goes with its copy.
        std::lock_guard<std::mutex> lock(gKeptMutex);
        if (gKept && gKept->folder == gKeptFolder)
            gKept->folder = -1;
    }
    if (gKeptFolder >= 0)
        close(gKeptFolder);
    gKeptFolder = opened.descriptor;
    gKeptFolderPath = folder;
    return gKeptFolder;
}

void ForgetKeptFolder() {
    if (gKeptFolder >= 0)
        close(gKeptFolder);
    gKeptFolder = -1;
    gKeptFolderPath.clear();
}

// False when the copy could not be brought up to date (it stays as it was).
bool RefreshKeptCopy(PropertySet *set) {
    if (!set || !gpFileSys)
        return false;
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        if (!gKeeping)
            return false;
    }
    String name(kPrefsName);
    if (!gpFileSys->CompleteName(name) && !gpFileSys->ResolveWritableFileName(name))
        return false;
    const std::string path = FixPathSeparators(name.c_str());
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::unique_ptr<KeptFile> file = MakeKeptFile(*set);
    if (!file)
        return false;
    file->folder = KeptFolder(folderPath);
    if (file->folder < 0)
        return false;
    file->path = path;
    file->name = name.c_str();
    file->leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    file->temporary = file->leaf + ".kept";
    std::lock_guard<std::mutex> lock(gKeptMutex);
    if (!gKeeping)
        return false;
    gKept.swap(file);
    return true;
}

void MakeKeptCopy(PropertySet *set) {
    RefreshKeptCopy(set);
}

// Writes the copy as a new file in its folder and puts it in the file's place; caller holds the
// lock. Plain calls only: the game thread may be stuck anywhere, holding anything of the engine's.
// A write that cannot complete (a full disk, a size limit) removes its temporary and leaves the
// file that was there.
bool WriteKeptFile(const KeptFile &file) {
    if (file.folder < 0)
        return false;
    // Readable as the file it replaces was (a new file is readable as such files are written).
    mode_t mode = 0644;
    struct stat existing;
    if (fstatat(file.folder, file.leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    // A name left by a write cut short goes first: a link there is removed, never followed.
    unlinkat(file.folder, file.temporary.c_str(), 0);
    const int descriptor = openat(file.folder, file.temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    bool wrote = fchmod(descriptor, mode) == 0 && WriteWhole(descriptor, file.head.data(), file.head.size());
    size_t key = 0;
    for (size_t g = 0; wrote && g < file.groupHeads.size(); ++g) {
        wrote = WriteWhole(descriptor, file.groupHeads[g].data(), file.groupHeads[g].size());
        for (; wrote && key < file.groupEnds[g]; ++key)
            wrote = WriteWhole(descriptor, file.keys[key]->Body(), file.keys[key]->BodySize());
    }
    const bool closed = close(descriptor) == 0;
    if (!wrote || !closed ||
        renameat(file.folder, file.temporary.c_str(), file.folder, file.leaf.c_str()) != 0) {
        unlinkat(file.folder, file.temporary.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

void Preferences::KeepCopy(PropertySet &prefs) {
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        if (gNoGameFolder)
            return;
        gKeeping = true;
        gWrittenAtQuit.clear();
    }
    MakeKeptCopy(&prefs);
    prefs.mValueCallbacks.AddCallback(new Function<PropertySet>(&MakeKeptCopy));
    prefs.mStructureCallbacks.AddCallback(new Function<PropertySet>(&MakeKeptCopy));
}

void Preferences::ForgetKeptCopy() {
    std::unique_ptr<KeptFile> dropped;
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        gKeeping = false;
        dropped.swap(gKept);
    }
    dropped.reset();
    gKeptKeys.clear();
    ForgetKeptFolder();
}

bool Preferences::WriteKeptCopy(std::string &path) {
    path.clear();
    std::lock_guard<std::mutex> lock(gKeptMutex);
    if (!gKept) {
        path = gWrittenAtQuit;
        return !path.empty();
    }
    path = gKept->path;
    return WriteKeptFile(*gKept);
}

bool Preferences::SaveAtQuit(Handle<PropertySet> &prefs) {
    CachedObjInterface *record = prefs.GetHandleObjectInfo();
    if (!record || gNoGameFolder)
        return false;
    // The copy is brought up to date where the set changed, and written piece by piece; without
    // one, or when it cannot be written, the set is saved as a resource is (which names a file that
    // cannot be written).
    if (PropertySet *set = prefs.GetObject()) {
        std::string path;
        if (RefreshKeptCopy(set) && WriteKeptCopy(path)) {
            {
                std::lock_guard<std::mutex> lock(gKeptMutex);
                gWrittenAtQuit = path;
            }
            // The line a saved resource gives, as the set's own save would.
            if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kDebug)) {
                std::string name;
                {
                    std::lock_guard<std::mutex> lock(gKeptMutex);
                    if (gKept)
                        name = gKept->name;
                }
                *console << "QuickSave"
                         << ": Saved to \"" << name.c_str() << "\".\n";
            }
            return true;
        }
    }
    return record->QuickSave();
}

void Preferences::SetNoGameFolder(bool noGame) {
    std::lock_guard<std::mutex> lock(gKeptMutex);
    gNoGameFolder = noGame;
}

bool Preferences::Load(Handle<PropertySet> &prefs) {
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        if (gNoGameFolder) {
            prefs.ClearHandle();
            return false;
        }
    }
    prefs = String(kPrefsName);
    if (!prefs.GetObject()) {
        if (!KeepDamagedPrefs()) {
            prefs.ClearHandle();
            return false;
        }
        WriteEmptyPrefs();
        prefs = String(kPrefsName);
        if (CachedObjInterface *record = prefs.GetHandleObjectInfo())
            record->Revert();
    }
    PropertySet *set = prefs.GetObject();
    if (!gpFileSys)
        return set != nullptr;

    gpFileSys->ChangeDirectory(".\\Properties\\Preferences\\");
    List<String> names;
    for (String name = gpFileSys->FindFirstFile("prefs_*"); !name.empty();
         name = gpFileSys->FindNextFile("prefs_*"))
        names.push_back(name);
    if (set)
        for (const String &name : names) {
            Handle<PropertySet> parent(String::GetFileName(name));
            if (parent.GetObject() && !set->IsMyParent(parent, true))
                set->AddParent(parent);
        }
    // Only in a folder the game may write: a read-only install keeps its files' modes, and the
    // preferences are written to the user directory then.
    if (FileSys_Directory *holder = gpFileSys->FindFileDirectory(String(kPrefsName)))
        if (holder->IsWritable() && access(FixPathSeparators(holder->GetPath().c_str()), W_OK) == 0)
            gpFileSys->SetFileAccess(kPrefsName, 1);
    return set != nullptr;
}
