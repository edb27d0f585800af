/*
 * Converts between the in-memory property-list tree and libplist's nodes, and moves that tree to
 * and from disk. Reading runs from ReadFile through FromBytes to FromNode: the bytes are bounded
 * in size and screened for NUL characters before a tree is built, and the library's nodes are
 * freed once their values are copied out. Writing runs from WriteFile through ToXML to ToNode and
 * ends in a rename, so the target path holds either the old list or the complete new one. Nothing
 * here locks, so callers sharing a tree between threads must serialize their access.
 */
#include "platform/CoreFoundation/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Nesting deeper than this is not a preference file of ours; refusing it keeps the recursion bounded.
constexpr int kMaxDepth = 128;
// Preference files are small; anything larger is refused rather than read into memory.
constexpr size_t kMaxFileSize = 64u << 20;

// Copies every value out of the library's nodes, so the caller may free the root afterwards. The
// root counts as depth 0: a node at depth 128 is still converted, one at 129 gives null and its
// container leaves it out.
PropertyListRef FromNode(plist_t node, int depth) {
    if (!node || depth > kMaxDepth)
        return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // By pointer and length: a string holding a NUL must not reach the library's C-string getter.
        uint64_t length = 0;
        // The pointer belongs to the node and is not freed here; NewString copies the text.
        const char *text = plist_get_string_ptr(node, &length);
        return PropertyList::NewString(text ? std::string_view(text, static_cast<size_t>(length)) : std::string_view());
    }
    case PLIST_DATA: {
        // The library allocates this buffer for the caller, so it is freed once NewData has copied
        // it. If none comes back, the value is empty data.
        char *bytes = nullptr;
        uint64_t size = 0;
        plist_get_data_val(node, &bytes, &size);
        PropertyListRef value = PropertyList::NewData(bytes, bytes ? static_cast<size_t>(size) : 0);
        std::free(bytes);
        return value;
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        // The reverse of the cast in ToNode: the pattern with all 64 bits set comes back as -1.
        return PropertyList::NewInteger(static_cast<int64_t>(raw));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return PropertyList::NewReal(real);
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return PropertyList::NewBoolean(flag != 0);
    }
    case PLIST_ARRAY: {
        PropertyListRef array = PropertyList::NewArray();
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            // An item without a counterpart is skipped and later ones move up: a string, a date
            // and a string give an array of two.
            PropertyListRef item = FromNode(plist_array_get_item(node, i), depth + 1);
            if (item)
                array->Array().push_back(std::move(item));
        }
        return array;
    }
    case PLIST_DICT: {
        PropertyListRef dict = PropertyList::NewDictionary();
        plist_dict_iter it = nullptr;
        // The iterator and each key are allocated by the library and owned by this function, hence
        // the free calls in the loop and after it.
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end of the dictionary.
            if (!item) {
                std::free(key);
                break;
            }
            PropertyListRef value = FromNode(item, depth + 1);
            if (key && value)
                dict->Set(key, std::move(value));
            std::free(key);
        }
        std::free(it);
        return dict;
    }
    default:
        // Dates and keyed-archive ids have no use in this program's lists.
        return nullptr;
    }
}

// The caller owns the node returned. Adding a node to an array or dictionary passes it to that
// container, so freeing the root frees the whole tree. Null children and those nested too deep are
// left out.
plist_t ToNode(const PropertyList &value, int depth) {
    if (depth > kMaxDepth)
        return nullptr;
    switch (value.kind()) {
    case PropertyList::Kind::String:
        return plist_new_string(value.Text().c_str());
    case PropertyList::Kind::Data:
        return plist_new_data(value.Text().data(), value.Text().size());
    case PropertyList::Kind::Integer:
        // Stored as the two's-complement pattern; the XML writer prints it signed.
        return plist_new_uint(static_cast<uint64_t>(value.Integer()));
    case PropertyList::Kind::Real:
        return plist_new_real(value.Real());
    case PropertyList::Kind::Boolean:
        return plist_new_bool(value.Boolean() ? 1 : 0);
    case PropertyList::Kind::Array: {
        plist_t array = plist_new_array();
        for (const PropertyListRef &item : value.Array())
            if (plist_t node = item ? ToNode(*item, depth + 1) : nullptr)
                plist_array_append_item(array, node);
        return array;
    }
    case PropertyList::Kind::Dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto &[key, item] : value.Dictionary())
            if (plist_t node = item ? ToNode(*item, depth + 1) : nullptr)
                plist_dict_set_item(dict, key.c_str(), node);
        return dict;
    }
    }
    return nullptr;
}

// Whether a string or key of the list holds a NUL character, which no property list may (and which the
// library's key getter would cut). Its XML form writes strings and keys whole, so the NUL shows there.
bool HoldsNulCharacter(plist_t root) {
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // A list that gives no XML cannot be checked, so it counts as holding a NUL and FromBytes
    // refuses it.
    if (!xml)
        return true;
    // The search ends at length, so a terminator stored behind the document is not taken for
    // content.
    const bool found = std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    return found;
}

// A single write may take fewer bytes than asked: of 10 bytes it may take 4, and the next round
// offers the other 6. An interrupted call is repeated; other errors end the loop.
bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Strings and data share mText, which keeps its length, so NUL characters inside survive in
// memory.
PropertyListRef PropertyList::NewString(std::string_view text) {
    auto value = std::make_shared<PropertyList>(Kind::String);
    value->mText.assign(text);
    return value;
}

// A null pointer or a size of zero gives an empty data value, not a null reference.
PropertyListRef PropertyList::NewData(const void *bytes, size_t size) {
    auto value = std::make_shared<PropertyList>(Kind::Data);
    if (bytes && size)
        value->mText.assign(static_cast<const char *>(bytes), size);
    return value;
}

PropertyListRef PropertyList::NewInteger(int64_t number) {
    auto value = std::make_shared<PropertyList>(Kind::Integer);
    value->mInteger = number;
    return value;
}

PropertyListRef PropertyList::NewReal(double number) {
    auto value = std::make_shared<PropertyList>(Kind::Real);
    value->mReal = number;
    return value;
}

// A boolean lives in mInteger as 0 or 1, where Boolean() looks for it.
PropertyListRef PropertyList::NewBoolean(bool flag) {
    auto value = std::make_shared<PropertyList>(Kind::Boolean);
    value->mInteger = flag ? 1 : 0;
    return value;
}

// The reference returned shares the stored value, so a change made through it shows in this
// dictionary.
PropertyListRef PropertyList::Get(std::string_view key) const {
    auto it = mEntries.find(key);
    return it == mEntries.end() ? nullptr : it->second;
}

// Takes over the reference without copying the value: a caller that keeps another reference still
// shares it with the dictionary.
void PropertyList::Set(std::string_view key, PropertyListRef value) {
    auto it = mEntries.find(key);
    if (it != mEntries.end())
        it->second = std::move(value);
    else
        mEntries.emplace(std::string(key), std::move(value));
}

void PropertyList::Remove(std::string_view key) {
    auto it = mEntries.find(key);
    if (it != mEntries.end())
        mEntries.erase(it);
}

// Copies the scalar fields whatever the kind, then recurses through both containers. The recursion
// ends only at leaves, so the tree must not contain itself.
PropertyListRef PropertyList::DeepCopy() const {
    auto copy = std::make_shared<PropertyList>(mKind);
    copy->mInteger = mInteger;
    copy->mReal = mReal;
    copy->mText = mText;
    copy->mItems.reserve(mItems.size());
    for (const PropertyListRef &item : mItems)
        copy->mItems.push_back(item ? item->DeepCopy() : nullptr);
    for (const auto &[key, item] : mEntries)
        copy->mEntries.emplace(key, item ? item->DeepCopy() : nullptr);
    return copy;
}

// The upper limit, 67,108,864 bytes, also guarantees that the size fits the 32-bit length the
// parser takes below.
PropertyListRef PropertyList::FromBytes(const void *bytes, size_t size) {
    if (!bytes || size == 0 || size > kMaxFileSize)
        return nullptr;
    // No XML document holds a NUL byte (the parser would cut a key there); a binary list may.
    static constexpr char kBinaryMagic[] = "bplist";
    // sizeof counts the array's terminating NUL, so one is subtracted and six bytes are compared.
    const bool binary = size >= sizeof(kBinaryMagic) - 1 && std::memcmp(bytes, kBinaryMagic, sizeof(kBinaryMagic) - 1) == 0;
    if (!binary) {
        // A terminating NUL some writers leave after the document is no part of it.
        const char *text = static_cast<const char *>(bytes);
        while (size > 0 && text[size - 1] == '\0')
            --size;
        if (size == 0 || std::memchr(text, 0, size))
            return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(static_cast<const char *>(bytes), static_cast<uint32_t>(size), &root);
    if (!root)
        return nullptr;
    // This must come before FromNode, which receives dictionary keys as C strings and could not
    // notice a cut one.
    if (HoldsNulCharacter(root)) {
        plist_free(root);
        return nullptr;
    }
    PropertyListRef value = FromNode(root, 0);
    plist_free(root);
    return value;
}

PropertyListRef PropertyList::ReadFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    std::string bytes;
    // The check is made on the open descriptor, so it describes the very file being read even if
    // the path is renamed meanwhile. A folder, a device or too large a file leaves the bytes
    // empty, which FromBytes answers with null.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<size_t>(info.st_size) <= kMaxFileSize) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file ended sooner than its size said.
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // Drops the unread tail: if 60 of 100 bytes arrived, only those 60 are parsed.
        bytes.resize(done);
    }
    ::close(fd);
    return FromBytes(bytes.data(), bytes.size());
}

// An empty string means failure, and WriteFile relies on that to avoid replacing a file with
// nothing.
std::string PropertyList::ToXML() const {
    plist_t root = ToNode(*this, 0);
    if (!root)
        return {};
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    std::string text = xml ? std::string(xml, length) : std::string();
    if (xml)
        plist_to_xml_free(xml);
    return text;
}

bool PropertyList::WriteFile(const std::string &path) const {
    const std::string xml = ToXML();
    if (xml.empty())
        return false;
    // mkostemp fills in the X characters in place, so temp then names the real file. It is created
    // for the owner alone, and the rename carries that mode to the target.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename; otherwise a power loss could leave the
    // target name on an incomplete file.
    const bool written = WriteAll(fd, xml.data(), xml.size()) && ::fsync(fd) == 0;
    // Kept apart from the line above so the descriptor is closed even after a failed write. The
    // result counts because some file systems report write errors only here.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
