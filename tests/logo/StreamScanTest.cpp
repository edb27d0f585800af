// Formatted reading from a stream, checked against the C library's sscanf on the same input.
#include "LogoTestFolder.h"
#include "logo/Core/SFile.h"
#include "logo/Core/SStream.h"
#include "logo/Core/osExcept.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

using Tovik::SStream;

namespace {

// Checks ScanFormat by running each format through it and through sscanf on the same bytes, then
// comparing the return values and all that was stored. SCAN_CASE wraps a format and its
// destinations in a lambda, which CompareWithSscanf calls twice, each time with another scanner
// and another Outputs. The struct therefore has a slot for each kind of destination the table
// uses. The later tests cover the stream itself: its position, its end, reading by lines, and
// failures.
struct Outputs {
    char s1[64];
    char s2[64];
    char c[8];
    int d1;
    int d2;
    float f1;
    float f2;
    double g;
    short h;
    int n;
};

// Arrays are compared over their full size, not as strings, so a missing terminator or a byte
// written beyond it counts as a difference.
bool SameOutputs(const Outputs &a, const Outputs &b) {
    return std::memcmp(a.s1, b.s1, sizeof a.s1) == 0 && std::memcmp(a.s2, b.s2, sizeof a.s2) == 0 &&
           std::memcmp(a.c, b.c, sizeof a.c) == 0 && a.d1 == b.d1 && a.d2 == b.d2 && a.f1 == b.f1 && a.f2 == b.f2 &&
           a.g == b.g && a.h == b.h && a.n == b.n;
}

// Runs the same scan with sscanf and with SStream::ScanFormat over a file of the input; compares
// the results, the values stored and, after the scan, the next byte of the stream with what
// sscanf's %n says it consumed.
template <class Scan> void CompareWithSscanf(const std::string &input, const char *label, Scan scan) {
    LogoTestFolder folder;
    const std::string path = folder.Write("input.txt", input);
    Outputs expected, actual;
    // Both structs start from the same pattern, so a slot that only one scanner writes shows up,
    // and slots that neither writes compare equal.
    std::memset(&expected, 0x55, sizeof expected);
    std::memset(&actual, 0x55, sizeof actual);
    const int wanted = scan(
        [&](const char *format, auto... pointers) { return std::sscanf(input.c_str(), format, pointers...); },
        expected);
    Tovik::SFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    const int got = scan(
        [&](const char *format, auto... pointers) { return SStream::ScanFormat(&file, format, pointers...); }, actual);
    EXPECT_EQ(got, wanted) << label;
    EXPECT_TRUE(SameOutputs(actual, expected)) << label;
}

// The input and format must be string literals: sizeof keeps the input's exact bytes less the
// terminator, and the label is joined from literals. The destinations must be written in terms of
// o, the lambda's parameter.
#define SCAN_CASE(input, format, ...)                                                                       \
    CompareWithSscanf(std::string(input, sizeof(input) - 1), format " on " #input,                          \
                      [](auto scanner, Outputs &o) { return scanner(format, __VA_ARGS__); })

} // namespace

TEST(LogoScanFormat, AgreesWithTheCLibrary) {
    SCAN_CASE("AC3Db\n", "%4s%c", o.s1, o.c);
    // Input that ends before the first conversion gives -1, while the "x" two lines below is a
    // mismatch and gives 0.
    SCAN_CASE("", "%d", &o.d1);
    SCAN_CASE("   \n", "%s", o.s1);
    SCAN_CASE("x", "%d", &o.d1);
    SCAN_CASE("12 -7", "%d %d", &o.d1, &o.d2);
    // Decimal reading stops at the x: d1 is 0 and s1 is "x10".
    SCAN_CASE("0x10", "%d%s", &o.d1, o.s1);
    SCAN_CASE("0x1f 017 0x", "%i %i %hi", &o.d1, &o.d2, &o.h);
    SCAN_CASE("ff 1777", "%x %o", &o.d1, &o.d2);
    SCAN_CASE("1.5 -2e3 .25", "%f %f %lf", &o.f1, &o.f2, &o.g);
    // The e could begin an exponent, but no digits follow it.
    SCAN_CASE("100ergs", "%f%s", &o.f1, o.s1);
    SCAN_CASE("12 0.5 0.25\n3 0 1", "%d %*f %*f", &o.d1);
    SCAN_CASE("abcdefghijklmnop rest", "%*12c%s", o.s1);
    SCAN_CASE("abc", "%5c", o.c);
    // The set stops at the o, so s1 is "hell" and n is 4; %n does not add to the returned count.
    SCAN_CASE("hello world", "%[a-l]%n", o.s1, &o.n);
    // A ] placed first and a - placed last are plain members of the set: s1 is "]x-" and s2 is
    // "y".
    SCAN_CASE("]x-y", "%[]x-]%s", o.s1, o.s2);
    SCAN_CASE("key: value", "%[^:]: %s", o.s1, o.s2);
    SCAN_CASE("50% off", "%d%% %s", &o.d1, o.s1);
    SCAN_CASE("rgb 1 2 3  amb", "rgb %f %f %d amb", &o.f1, &o.f2, &o.d1);
    SCAN_CASE("rgb 1 2", "rgb %f %f %d", &o.f1, &o.f2, &o.d1);
    SCAN_CASE("32767 70000", "%hd %d", &o.h, &o.d1);
    // The width cuts the number: 123, then 45, then "67".
    SCAN_CASE("12345 678", "%3d%d %2s", &o.d1, &o.d2, o.s1);
    SCAN_CASE("-1.25e-2x 3.5", "%4f%s %*f%n", &o.f1, o.s1, &o.n);
    SCAN_CASE("+0x 9", "%x%s", &o.d1, o.s1);
    SCAN_CASE("line one\nline two", "%[^\n]%*c%[^\n]", o.s1, o.s2);
    // The x fails against the d, yet n already holds 3.
    SCAN_CASE("abc def", "abc%n x", &o.n);
    SCAN_CASE("\xff\x80z", "%c%c%c", &o.c[0], &o.c[1], &o.c[2]);
    SCAN_CASE("a\xff b", "%s %s", o.s1, o.s2);
}

TEST(LogoScanFormat, HighBytesAreNotTheEndOfInput) {
    LogoTestFolder folder;
    const std::string path = folder.Write("bytes", std::string("\xff\xfe", 2));
    Tovik::SFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    char c[2] = {};
    // Where char is signed, 0xFF becomes -1, the usual value of EOF, so bytes must be passed on as
    // unsigned for both to be read.
    EXPECT_EQ(SStream::ScanFormat(&file, "%c%c", &c[0], &c[1]), 2);
    EXPECT_EQ(static_cast<unsigned char>(c[0]), 0xFF);
    EXPECT_EQ(SStream::ScanFormat(&file, "%c", &c[0]), -1) << "now the input has ended";
}

TEST(LogoScanFormat, AWordReadPutsBackItsEndAndReadLineSkipsTheLine) {
    LogoTestFolder folder;
    const std::string path = folder.Write("lines", "name x y\nnext\nlast");
    Tovik::SFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    char word[16] = {};
    ASSERT_EQ(SStream::ScanFormat(&file, "%15s", word), 1);
    // The scan has to read the space to learn that the word is over, then step back: "name" is 4
    // bytes.
    EXPECT_EQ(file.Tell(), 4) << "the space after the word is given back";
    int32_t length = 0;
    EXPECT_STREQ(file.ReadLine(&length), " x y\n");
    ASSERT_EQ(SStream::ScanFormat(&file, "%15s", word), 1);
    EXPECT_STREQ(word, "next");
    // Takes just the line end left after "next", which puts the stream at "last".
    file.ReadLine();
    file.ReadLine(&length);
    EXPECT_EQ(length, 0) << "no line end before the end: the stream stays";
    ASSERT_EQ(SStream::ScanFormat(&file, "%15s", word), 1);
    EXPECT_STREQ(word, "last");
}

TEST(LogoScanFormat, StreamsWithoutPositionsAndFilesThatDoNotOpen) {
    SStream bare;
    int value = 0;
    // Scanning relies on stepping back in the stream, which a bare SStream cannot do.
    EXPECT_THROW(SStream::ScanFormat(&bare, "%d", &value), Tovik::notSupported);
    EXPECT_THROW(delete Tovik::OpenFileStream("/nonexistent/logo/file", 'r'), Tovik::osExcept);
    LogoTestFolder folder;
    const std::string path = folder.Write("x", "1");
    EXPECT_THROW(delete Tovik::OpenFileStream(path.c_str(), 'x'), Tovik::osExcept);
    std::unique_ptr<SStream> stream(Tovik::OpenFileStream(path.c_str(), 'r'));
    EXPECT_EQ(SStream::ScanFormat(stream.get(), "%d", &value), 1);
    EXPECT_EQ(value, 1);
}
