#pragma once
// Property-list values: strings, data, integers, reals, booleans, arrays and dictionaries. Containers
// hold their elements by shared reference, so a dictionary nested in another can be handed out and
// changed in place (the registry's key records rely on that). Files are read in XML or binary form and
// written as XML, atomically.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PropertyList;
using PropertyListRef = std::shared_ptr<PropertyList>;
using ConstPropertyListRef = std::shared_ptr<const PropertyList>;

class PropertyList {
public:
    enum class Kind : uint8_t { String, Data, Integer, Real, Boolean, Array, Dictionary };
    using Entries = std::map<std::string, PropertyListRef, std::less<>>;
    using Items = std::vector<PropertyListRef>;

    explicit PropertyList(Kind kind) : mKind(kind) {}

    static PropertyListRef NewString(std::string_view text);
    static PropertyListRef NewData(const void *bytes, size_t size);
    static PropertyListRef NewInteger(int64_t value);
    static PropertyListRef NewReal(double value);
    static PropertyListRef NewBoolean(bool value);
    static PropertyListRef NewArray() { return std::make_shared<PropertyList>(Kind::Array); }
    static PropertyListRef NewDictionary() { return std::make_shared<PropertyList>(Kind::Dictionary); }

    Kind kind() const { return mKind; }
    bool Is(Kind kind) const { return mKind == kind; }

    // The text of a string, the bytes of data.
    const std::string &Text() const { return mText; }
    int64_t Integer() const { return mInteger; }
    double Real() const { return mReal; }
    bool Boolean() const { return mInteger != 0; }

    Items &Array() { return mItems; }
    const Items &Array() const { return mItems; }

    // Dictionary access; Get answers null for a missing key.
    PropertyListRef Get(std::string_view key) const;
    void Set(std::string_view key, PropertyListRef value);
    void Remove(std::string_view key);
    const Entries &Dictionary() const { return mEntries; }

    // A copy whose containers and leaves are all new.
    PropertyListRef DeepCopy() const;

    // Reads an XML or binary property list; null when the file is missing or not a property list.
    static PropertyListRef ReadFile(const std::string &path);
    static PropertyListRef FromBytes(const void *bytes, size_t size);
    // Writes XML through a temporary file in the same folder, then renames it over the target.
    bool WriteFile(const std::string &path) const;
    std::string ToXML() const;

private:
    Kind mKind;
    int64_t mInteger = 0;
    double mReal = 0;
    std::string mText;
    Items mItems;
    Entries mEntries;
};
