// Build-time tool: writes the name table ("nametable.dat") of a program built by this compiler.
//
//     MakeNameTable <output file> <program>...
//
// The keys of the table are the compiler's type names, as typeid(T).name() gives them; the values
// are the engine type names under which the data know the types ("int", "class String",
// "class DCArray<class String>", "class Map<class String,float,struct std::less<class String> >").
// The types are found in the programs themselves: every class type whose type information a
// program uses leaves a typeinfo-name symbol ("_ZTS" + compiler name) in its symbol table, so a
// class added to the engine, and every template instance of one, is in the table without any list.
// A type whose engine name is not of the standard form declares it beside the type with
// ENGINE_TYPE_NAME (meta/NameTable.h), which leaves a (C++ spelling, engine name) pair in the
// program's "engine_type_names" section.
#include <cxxabi.h>
#include <elf.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The place and width of a field of an ELF structure.
#define ELF_FIELD(Struct, member) offsetof(Struct, member), sizeof(Struct::member)

namespace {

using Overrides = std::map<std::string, std::string, std::less<>>;

// ---- Reading a program ----------------------------------------------------------------------

struct ProgramTypes {
    std::set<std::string> compilerNames;
    Overrides overrides;
};

bool ReadFile(const char *path, std::vector<char> &bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// An ELF file of either class (32- or 64-bit) and either byte order: the tool runs on the build
// host, which need not be the machine the program was built for.
class ElfFile {
public:
    struct Section {
        uint32_t name = 0, type = 0, link = 0;
        uint64_t offset = 0, size = 0, entrySize = 0;
    };

    bool Open(const char *path) {
        if (!ReadFile(path, mBytes) || mBytes.size() < EI_NIDENT ||
            std::memcmp(mBytes.data(), ELFMAG, SELFMAG) != 0)
            return false;
        const unsigned char elfClass = mBytes[EI_CLASS], data = mBytes[EI_DATA];
        if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
            return false;
        m64 = elfClass == ELFCLASS64;
        mBigEndian = data == ELFDATA2MSB;
        return true;
    }

    // The section headers; false when the file is cut short.
    bool Sections(std::vector<Section> &sections, uint16_t &namesIndex) const {
        uint64_t at = 0, entrySize = 0, count = 0, names = 0;
        if (!(m64 ? Field(0, ELF_FIELD(Elf64_Ehdr, e_shoff), at) && Field(0, ELF_FIELD(Elf64_Ehdr, e_shentsize), entrySize) &&
                        Field(0, ELF_FIELD(Elf64_Ehdr, e_shnum), count) && Field(0, ELF_FIELD(Elf64_Ehdr, e_shstrndx), names)
                  : Field(0, ELF_FIELD(Elf32_Ehdr, e_shoff), at) && Field(0, ELF_FIELD(Elf32_Ehdr, e_shentsize), entrySize) &&
                        Field(0, ELF_FIELD(Elf32_Ehdr, e_shnum), count) && Field(0, ELF_FIELD(Elf32_Ehdr, e_shstrndx), names)))
            return false;
        if (count && entrySize < (m64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr)))
            return false;
        sections.assign(count, Section{});
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t base = at + i * entrySize;
            Section &s = sections[i];
            uint64_t name = 0, type = 0, link = 0;
            const bool read =
                m64 ? Field(base, ELF_FIELD(Elf64_Shdr, sh_name), name) && Field(base, ELF_FIELD(Elf64_Shdr, sh_type), type) &&
                          Field(base, ELF_FIELD(Elf64_Shdr, sh_link), link) && Field(base, ELF_FIELD(Elf64_Shdr, sh_offset), s.offset) &&
                          Field(base, ELF_FIELD(Elf64_Shdr, sh_size), s.size) && Field(base, ELF_FIELD(Elf64_Shdr, sh_entsize), s.entrySize)
                    : Field(base, ELF_FIELD(Elf32_Shdr, sh_name), name) && Field(base, ELF_FIELD(Elf32_Shdr, sh_type), type) &&
                          Field(base, ELF_FIELD(Elf32_Shdr, sh_link), link) && Field(base, ELF_FIELD(Elf32_Shdr, sh_offset), s.offset) &&
                          Field(base, ELF_FIELD(Elf32_Shdr, sh_size), s.size) && Field(base, ELF_FIELD(Elf32_Shdr, sh_entsize), s.entrySize);
            if (!read)
                return false;
            s.name = static_cast<uint32_t>(name);
            s.type = static_cast<uint32_t>(type);
            s.link = static_cast<uint32_t>(link);
        }
        namesIndex = static_cast<uint16_t>(names);
        return true;
    }

    // The name and section index of symbol i of a symbol table.
    bool Symbol(const Section &table, uint64_t i, uint32_t &name, uint16_t &sectionIndex) const {
        const uint64_t base = table.offset + i * table.entrySize;
        uint64_t n = 0, index = 0;
        if (!(m64 ? Field(base, ELF_FIELD(Elf64_Sym, st_name), n) && Field(base, ELF_FIELD(Elf64_Sym, st_shndx), index)
                  : Field(base, ELF_FIELD(Elf32_Sym, st_name), n) && Field(base, ELF_FIELD(Elf32_Sym, st_shndx), index)))
            return false;
        name = static_cast<uint32_t>(n);
        sectionIndex = static_cast<uint16_t>(index);
        return true;
    }

    // The NUL-terminated text at offset inside a section; empty when it runs past the section.
    std::string_view TextAt(const Section &section, uint64_t offset) const {
        if (offset >= section.size || section.offset > mBytes.size() || mBytes.size() - section.offset < section.size)
            return {};
        const char *start = mBytes.data() + section.offset + offset;
        const size_t room = static_cast<size_t>(section.size - offset);
        const void *end = std::memchr(start, '\0', room);
        return end ? std::string_view(start, static_cast<const char *>(end) - start) : std::string_view();
    }

private:
    // An unsigned field of `size` bytes at base + offset, in the file's byte order.
    bool Field(uint64_t base, size_t offset, size_t size, uint64_t &out) const {
        const uint64_t at = base + offset;
        if (at < base || at > mBytes.size() || mBytes.size() - at < size)
            return false;
        out = 0;
        for (size_t i = 0; i < size; ++i) {
            const uint64_t byte = static_cast<unsigned char>(mBytes[static_cast<size_t>(at) + (mBigEndian ? i : size - 1 - i)]);
            out = (out << 8) | byte;
        }
        return true;
    }

    std::vector<char> mBytes;
    bool m64 = false;
    bool mBigEndian = false;
};

bool ReadProgram(const char *path, ProgramTypes &types) {
    ElfFile file;
    std::vector<ElfFile::Section> sections;
    uint16_t namesIndex = 0;
    if (!file.Open(path)) {
        std::fprintf(stderr, "MakeNameTable: %s is no ELF file\n", path);
        return false;
    }
    if (!file.Sections(sections, namesIndex) || namesIndex >= sections.size())
        return false;
    const ElfFile::Section &sectionNames = sections[namesIndex];

    bool haveSymbols = false;
    for (const ElfFile::Section &section : sections) {
        if (section.type == SHT_SYMTAB && section.link < sections.size()) {
            haveSymbols = true;
            const ElfFile::Section &names = sections[section.link];
            const uint64_t count = section.entrySize ? section.size / section.entrySize : 0;
            for (uint64_t i = 0; i < count; ++i) {
                uint32_t nameOffset = 0;
                uint16_t sectionIndex = 0;
                if (!file.Symbol(section, i, nameOffset, sectionIndex))
                    break;
                if (sectionIndex == SHN_UNDEF)
                    continue;
                const std::string_view name = file.TextAt(names, nameOffset);
                if (name.size() > 4 && name.substr(0, 4) == "_ZTS")
                    types.compilerNames.emplace(name.substr(4));
            }
        } else if (file.TextAt(sectionNames, section.name) == "engine_type_names" && section.type == SHT_PROGBITS) {
            // NUL-separated pairs; the alignment between entries adds empty texts, which no pair has.
            std::vector<std::string> texts;
            for (uint64_t at = 0; at < section.size;) {
                const std::string_view text = file.TextAt(section, at);
                if (!text.empty())
                    texts.emplace_back(text);
                at += text.size() + 1;
            }
            for (size_t i = 0; i + 1 < texts.size(); i += 2)
                types.overrides[texts[i]] = texts[i + 1];
        }
    }
    if (!haveSymbols)
        std::fprintf(stderr, "MakeNameTable: %s has no symbol table\n", path);
    return haveSymbols;
}

// ---- Engine type names from demangled names ---------------------------------------------------

// A type as the demangler spells it: a fundamental type or a qualified name, then suffixes.
struct Type;
struct Argument {
    bool literal = false;
    std::string value;         // literal text
    std::vector<Type> type;    // one element unless literal
};
struct NameComponent {
    std::string identifier;
    bool templated = false;
    std::vector<Argument> arguments;
};
struct Type {
    std::string fundamental;             // empty for a named type
    std::vector<NameComponent> name;
    std::string spelling;                // the named base as the demangler spells it
    std::vector<std::string> suffixes;   // "const", "volatile", "*", "&"
};

// Fundamental types the data know; the 64-bit integers of this platform have no name in the data.
constexpr const char *kFundamentals[] = {
    "unsigned char", "unsigned short", "unsigned int", "signed char", "wchar_t", "short", "float", "double",
    "char", "bool", "void", "int",
};
constexpr const char *kUnnamedFundamentals[] = {
    "unsigned long long", "unsigned long", "long long", "long double", "long", "__int128", "unsigned __int128",
};

class Parser {
public:
    explicit Parser(std::string_view text) : mText(text) {}

    bool ParseWhole(Type &type) { return ParseType(type) && mAt == mText.size(); }

private:
    bool IsIdentifierChar(char c) const { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    bool StartsWithWord(std::string_view word) const {
        if (mText.substr(mAt, word.size()) != word)
            return false;
        return mAt + word.size() == mText.size() || !IsIdentifierChar(mText[mAt + word.size()]);
    }

    void SkipSpaces() {
        while (mAt < mText.size() && mText[mAt] == ' ')
            ++mAt;
    }

    bool ParseType(Type &type) {
        SkipSpaces();
        for (const char *word : kUnnamedFundamentals)
            if (StartsWithWord(word))
                return false;
        bool found = false;
        for (const char *word : kFundamentals) {
            if (StartsWithWord(word)) {
                type.fundamental = word;
                mAt += std::strlen(word);
                found = true;
                break;
            }
        }
        if (!found) {
            const size_t start = mAt;
            if (!ParseQualifiedName(type.name))
                return false;
            type.spelling = std::string(mText.substr(start, mAt - start));
        }
        for (;;) {
            SkipSpaces();
            if (mAt < mText.size() && (mText[mAt] == '*' || mText[mAt] == '&')) {
                type.suffixes.emplace_back(1, mText[mAt++]);
            } else if (StartsWithWord("const") || StartsWithWord("volatile")) {
                const std::string word = StartsWithWord("const") ? "const" : "volatile";
                type.suffixes.push_back(word);
                mAt += word.size();
            } else {
                return true;
            }
        }
    }

    bool ParseQualifiedName(std::vector<NameComponent> &name) {
        for (;;) {
            NameComponent component;
            const size_t start = mAt;
            while (mAt < mText.size() && IsIdentifierChar(mText[mAt]))
                ++mAt;
            if (mAt == start || std::isdigit(static_cast<unsigned char>(mText[start])))
                return false;
            component.identifier = std::string(mText.substr(start, mAt - start));
            if (mAt < mText.size() && mText[mAt] == '<') {
                ++mAt;
                component.templated = true;
                if (!ParseArguments(component.arguments))
                    return false;
            }
            name.push_back(std::move(component));
            if (mText.substr(mAt, 2) != "::")
                return true;
            mAt += 2;
        }
    }

    bool ParseArguments(std::vector<Argument> &arguments) {
        for (;;) {
            SkipSpaces();
            Argument argument;
            if (!ParseArgument(argument))
                return false;
            arguments.push_back(std::move(argument));
            SkipSpaces();
            if (mAt >= mText.size())
                return false;
            if (mText[mAt] == '>') {
                ++mAt;
                return true;
            }
            if (mText[mAt] != ',')
                return false;
            ++mAt;
        }
    }

    bool ParseArgument(Argument &argument) {
        if (mAt >= mText.size())
            return false;
        const char c = mText[mAt];
        if (mText.substr(mAt, 21) == "(anonymous namespace)")
            return false; // a type of one source file only, no data type
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '(' || StartsWithWord("true") ||
            StartsWithWord("false")) {
            // A value: a number (its unsigned or long suffix dropped), a cast like "(char)97", true or false.
            argument.literal = true;
            int depth = 0;
            while (mAt < mText.size()) {
                const char d = mText[mAt];
                if (d == '(')
                    ++depth;
                else if (d == ')')
                    --depth;
                else if (depth == 0 && (d == ',' || d == '>'))
                    break;
                argument.value += d;
                ++mAt;
            }
            if (std::isdigit(static_cast<unsigned char>(argument.value[0])) || argument.value[0] == '-')
                while (!argument.value.empty() && (argument.value.back() == 'u' || argument.value.back() == 'l'))
                    argument.value.pop_back();
            // The data tools' compiler writes a boolean argument as its number.
            if (argument.value == "true")
                argument.value = "1";
            else if (argument.value == "false")
                argument.value = "0";
            return !argument.value.empty() && depth == 0;
        }
        argument.type.emplace_back();
        return ParseType(argument.type.back());
    }

    std::string_view mText;
    size_t mAt = 0;
};

class Formatter {
public:
    explicit Formatter(const Overrides &overrides) : mOverrides(overrides) {}

    // The data tools' form: "class X" ("struct X" for the standard library's function objects),
    // template arguments joined by ',' and a space between closing brackets, pointers as " *".
    std::string Format(const Type &type) const {
        std::string text;
        if (!type.fundamental.empty()) {
            text = type.fundamental;
        } else if (const auto it = mOverrides.find(type.spelling); it != mOverrides.end()) {
            text = it->second;
        } else {
            text = (type.name.front().identifier == "std" ? "struct " : "class ");
            for (size_t i = 0; i < type.name.size(); ++i) {
                if (i)
                    text += "::";
                text += FormatComponent(type.name[i]);
            }
        }
        for (const std::string &suffix : type.suffixes)
            text += " " + suffix;
        return text;
    }

private:
    std::string FormatComponent(const NameComponent &component) const {
        std::string text = component.identifier;
        if (!component.templated)
            return text;
        text += '<';
        for (size_t i = 0; i < component.arguments.size(); ++i) {
            if (i)
                text += ',';
            const Argument &argument = component.arguments[i];
            text += argument.literal ? argument.value : Format(argument.type.front());
        }
        if (text.back() == '>')
            text += ' ';
        text += '>';
        return text;
    }

    const Overrides &mOverrides;
};

// Types that are no engine data: the standard library's and the runtime's own, the test framework's.
bool IsForeign(const Type &type) {
    if (type.name.empty())
        return false;
    const std::string &outer = type.name.front().identifier;
    return outer == "std" || outer == "__gnu_cxx" || outer == "__cxxabiv1" || outer == "__gnu_debug" ||
           outer == "testing";
}

std::string Demangle(const std::string &compilerName) {
    int status = 0;
    char *text = abi::__cxa_demangle(compilerName.c_str(), nullptr, nullptr, &status);
    std::string result = (status == 0 && text) ? text : "";
    std::free(text);
    return result;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: MakeNameTable <output file> <program>...\n");
        return 2;
    }
    ProgramTypes types;
    for (int i = 2; i < argc; ++i)
        if (!ReadProgram(argv[i], types))
            return 1;
    // The fundamental types' type information lives in the C++ runtime, not in the program.
    for (const char *name : {"c", "h", "s", "t", "i", "j", "f", "d", "b", "Pv"})
        types.compilerNames.emplace(name);

    const Formatter formatter(types.overrides);
    std::map<std::string, std::string> table;
    for (const std::string &compilerName : types.compilerNames) {
        const std::string spelling = Demangle(compilerName);
        Type type;
        if (spelling.empty() || !Parser(spelling).ParseWhole(type) || IsForeign(type))
            continue;
        table[compilerName] = formatter.Format(type);
    }

    // Written beside the target and renamed over it, so a failed run never leaves half a table.
    const std::string output = argv[1];
    const std::string temporary = output + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "MakeNameTable: cannot write %s\n", temporary.c_str());
        return 1;
    }
    bool ok = true;
    for (const auto &[compilerName, engineName] : table)
        ok = ok && std::fprintf(file, "%s\n%s\n", compilerName.c_str(), engineName.c_str()) > 0;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "MakeNameTable: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
