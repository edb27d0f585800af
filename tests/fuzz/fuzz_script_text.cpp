// Fuzz target: the readers of text that scripts and translators hand the engine, picked by the
// first byte: the from-string operations of every type that has one (numbers, flags, strings,
// vectors, quaternions, handles, animation-or-chore names), the markup of line texts (director's
// comments, hidden ids, key-value cells), and the text form of a language database.
#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "chore/Chore.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/LineTextProcessing.h"
#include "meta/PerformMetaOperation.h"
#include "meta/d_ulong.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

template <class T> void FromString(const String &text) {
    T value{};
    String copy = text;
    PerformMetaOperation(&value, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_FromStringID, nullptr, &copy);
}

void FromStrings(const fuzz::Choice &choice) {
    const String text(std::string(reinterpret_cast<const char *>(choice.mpData), choice.mSize).c_str());
    FromString<int>(text);
    FromString<float>(text);
    FromString<d_bool>(text);
    FromString<d_ulong>(text);
    FromString<String>(text);
    FromString<Vector3>(text);
    FromString<Quaternion>(text);
    FromString<Handle<PropertySet>>(text);
    FromString<AnimOrChore>(text);
}

void LineTexts(const fuzz::Choice &choice) {
    const std::string bytes(reinterpret_cast<const char *>(choice.mpData), choice.mSize);
    const String text(bytes.c_str());
    String stripped = text;
    StripDirectorsComments(stripped);
    DArray<LineText::Span> spans;
    FindDelimitedSpans(text.c_str(), spans, "<<", ">>");
    FindDelimitedSpans(text.c_str(), spans, "[", "]");
    DCArray<String> parts;
    ExtractDelimitedSpans(text, parts, LineText::kHiddenIdOpen, LineText::kHiddenIdClose);
    ExtractDelimitedSpans(text, parts, LineText::kCommentOpen, LineText::kCommentClose);
    StripDelimitedSpans(text, "<<", ">>");
    StripDelimitedSpans(text, "[", "]");
    String name, value;
    if (SplitAtColon(text, name, value))
        JoinKeyValue(name, value);
    ParseHiddenId(text, LineText::kHiddenIdKey, "<<", ">>");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    const fuzz::Choice choice = fuzz::Choose(data, size, 3);
    fuzz::World world;
    switch (choice.mReader) {
    case 0:
        FromStrings(choice);
        break;
    case 1:
        LineTexts(choice);
        break;
    case 2: {
        const String path = fuzz::WriteInput("input.txt", choice.mpData, choice.mSize);
        LanguageDatabase database;
        database.ImportText(path);
        break;
    }
    default:
        break;
    }
    return 0;
}
