// GL error reports and their cadence, the main context's version, context maps and elapsed time.
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

// Feeds scripted errors and strings through GLTrace and reads captured log lines to pin how
// CheckGLError drains the error queue, how COUNT_GL_OPERATION spaces those checks, how the main
// context's version is read, how context references compare as map keys and where the elapsed
// clock starts. Each test sets up its trace before the calls it measures, since the trace both
// supplies their answers and counts them. GLErrorCheckCounter, GLVersion and the main context
// outlive a test, so the tests that change them set, restore or forget them.
TEST(CheckGLError, InvalidEnumThenInvalidValueGiveTwoLinesAndTheFirstCode) {
    LogCapture log;
    GLTrace trace;
    trace.errors = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    // The return value is the first code even though a second one is read and logged. The log
    // keeps the file name alone, so "/some/where/" is gone from the line below.
    EXPECT_EQ(CheckGLError("Draw", "/some/where/dxThing.cpp", 42), GLenum(GL_INVALID_ENUM));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ERROR [Basics] gl has err invalid enumerant (0x00500) from Draw (dxThing.cpp:42)");
    EXPECT_EQ(lines[1], "ERROR [Basics] ... and invalid value (0x00501)");
}

TEST(CheckGLError, ALoneInvalidOperationIsSilent) {
    LogCapture log;
    GLTrace trace;
    trace.errors = {GL_INVALID_OPERATION};
    EXPECT_EQ(CheckGLError(nullptr, "x.cpp", 1), 0u);
    EXPECT_TRUE(log.Lines().empty());
    // One read means a leading invalid operation ends the check at once, without asking for a
    // further error.
    EXPECT_EQ(trace.Count("glGetError"), 1u);
}

TEST(CheckGLError, InvalidOperationsAfterTheFirstError) {
    LogCapture log;
    GLTrace trace;
    // One invalid operation followed by another error is reported; two in a row end the report.
    trace.errors = {GL_OUT_OF_MEMORY, GL_INVALID_OPERATION, GL_NO_ERROR};
    EXPECT_EQ(CheckGLError(nullptr, "x.cpp", 1), GLenum(GL_OUT_OF_MEMORY));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // A null operation name prints as empty text, which leaves two spaces before the bracket.
    EXPECT_EQ(lines[0], "ERROR [Basics] gl has err out of memory (0x00505) from  (x.cpp:1)");
    EXPECT_EQ(lines[1], "ERROR [Basics] ... and invalid operation (0x00502)");

    log.Clear();
    trace.errors = {GL_INVALID_VALUE, GL_INVALID_OPERATION, GL_INVALID_OPERATION};
    // The return value is not the first code here: the queue starts with GL_INVALID_VALUE, but the
    // pair of invalid operations that ends the report also supplies the result, and adds no line
    // of its own.
    EXPECT_EQ(CheckGLError("op", "x.cpp", 1), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(CheckGLError, AnErrorThatNeverClearsEndsTheReport) {
    LogCapture log;
    GLTrace trace;
    // Far more errors than the report takes: it stops after 64 lines, so a GL that keeps returning
    // an error cannot hang the caller or flood the log.
    trace.errors.assign(500, GL_OUT_OF_MEMORY);
    EXPECT_EQ(CheckGLError("op", "x.cpp", 1), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(log.Lines().size(), 64u);
}

TEST(CountGLOperation, OnlyEveryThousandthOperationChecks) {
    GLTrace trace;
    // The counter is global and may hold any count left by earlier operations; from zero, 999
    // calls stop exactly one short of a check.
    GLErrorCheckCounter = 0;
    for (int i = 0; i < 999; ++i)
        COUNT_GL_OPERATION("op");
    EXPECT_EQ(trace.Count("glGetError"), 0u);
    EXPECT_EQ(GLErrorCheckCounter, 999);
    // The thousandth call checks once and puts the counter back to 0, so the next check is a full
    // thousand operations away.
    COUNT_GL_OPERATION("op");
    EXPECT_EQ(trace.Count("glGetError"), 1u);
    EXPECT_EQ(GLErrorCheckCounter, 0);
}

TEST(SetMainGLContext, ReadsTheVersionRoundedToOneDecimal) {
    PrefsSandbox sandbox;
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"default", "1"}}));
    PlistPrefs::Get().LoadDefaults("defaults.plist");
    LogCapture log;
    // The current context and the version are saved because SetMainGLContext changes GLVersion,
    // and the context must be seen to come back.
    const GLContextRef before = GetCurrentGLContext();
    const float versionBefore = GLVersion;
    GLTrace trace;
    // Only the leading number counts: 2.14 is rounded to 2.1 and the vendor text is ignored.
    trace.strings[GL_VERSION] = "2.14 Vendor-1.0";
    const GLContextRef ref = GLContextRef::FromOther(&trace);
    SetMainGLContext(ref);
    EXPECT_EQ(GetMainGLContext(), ref);
    EXPECT_FLOAT_EQ(GLVersion, 2.1f);
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "INFO [Basics] GlVersion 2.100000");
    // The context that was current before is current again.
    EXPECT_EQ(GetCurrentGLContext(), before);
    // Without this the main context would still name the address of a trace that ends with the
    // test.
    ForgetMainGLContext(ref);
    EXPECT_TRUE(GetMainGLContext().IsNull());
    GLVersion = versionBefore;
}

TEST(GLContextMap, OneEntryPerContextFoundByItsLeadingHandle) {
    int a = 0, b = 0;
    GLContextRef full;
    // The addresses of two local ints serve as distinct handles; no real context is behind them.
    full.mNSContext = reinterpret_cast<const Cocoa::OpenGLContext *>(&a);
    full.mCGLContext = reinterpret_cast<CGLContextObj>(&b);
    const GLContextRef byWindow(reinterpret_cast<const Cocoa::OpenGLContext *>(&a));
    const GLContextRef first = GLContextRef::FromOther(&a), second = GLContextRef::FromOther(&b);

    GLContextMap map;
    map.Set(full, first);
    // Setting an existing key replaces its value, so the size stays 1 and lookups give the second
    // reference.
    map.Set(full, second);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Lookup(full), second);
    EXPECT_EQ(map.Lookup(byWindow), second);
    // A reference led by another handle is another context, also when it shares the CGL handle.
    EXPECT_EQ(map.Lookup(GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&b))), NullGLContextRef);
    // Here b is known only as a stored value and as a CGL handle, not as a key of this kind. A
    // miss answers with the null reference, so a stored null could not be told from a missing
    // entry by Lookup alone.
    EXPECT_EQ(map.Lookup(GLContextRef::FromOther(&b)), NullGLContextRef);

    // The null reference is a key of its own: setting it leaves the window context's entry alone.
    map.Set(NullGLContextRef, first);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map.Lookup(NullGLContextRef), first);
    EXPECT_EQ(map.Lookup(byWindow), second);
}

// An ordered container takes two keys as equal when neither is less than the other; an ordering
// that breaks these rules could lose or duplicate entries.
TEST(GLContextRefLess, IsAStrictWeakOrderingThatKeysOnTheLeadingHandle) {
    int a = 0, b = 0;
    const auto window = [](int &at) { return GLContextRef(reinterpret_cast<const Cocoa::OpenGLContext *>(&at)); };
    const auto cgl = [](int &at) { return GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&at)); };
    GLContextRef fullA = window(a);
    fullA.mCGLContext = reinterpret_cast<CGLContextObj>(&b);
    GLContextRef otherAndCglB = GLContextRef::FromOther(&a);
    // This shares its CGL handle with fullA and cgl(b) but is led by a different kind of handle
    // than either.
    otherAndCglB.mCGLContext = reinterpret_cast<CGLContextObj>(&b);
    const GLContextRef refs[] = {NullGLContextRef, window(a), fullA, window(b), GLContextRef::FromOther(&a),
                                 GLContextRef::FromOther(&b), otherAndCglB, cgl(a), cgl(b)};
    GLContextRefLess less;
    const auto same = [&](const GLContextRef &x, const GLContextRef &y) { return !less(x, y) && !less(y, x); };
    // Nine references give 729 triples, including those that repeat one reference, so the rules
    // are checked across every mix of handle kinds.
    for (const GLContextRef &x : refs) {
        EXPECT_FALSE(less(x, x));
        for (const GLContextRef &y : refs) {
            EXPECT_FALSE(less(x, y) && less(y, x));
            for (const GLContextRef &z : refs) {
                if (less(x, y) && less(y, z)) {
                    EXPECT_TRUE(less(x, z));
                }
                // Equivalence has to carry over as well: window(a) and fullA differ in their
                // fields yet must fall into one class against all the others.
                if (same(x, y) && same(y, z)) {
                    EXPECT_TRUE(same(x, z));
                }
            }
        }
    }
    // The window context alone is the full reference; nothing else is the null reference.
    EXPECT_TRUE(SameGLContext(window(a), fullA));
    EXPECT_FALSE(SameGLContext(window(a), window(b)));
    EXPECT_FALSE(SameGLContext(cgl(b), fullA));
    EXPECT_FALSE(SameGLContext(cgl(b), otherAndCglB));
    EXPECT_TRUE(SameGLContext(NullGLContextRef, NullGLContextRef));
    for (const GLContextRef &x : refs) {
        if (!x.IsNull()) {
            EXPECT_FALSE(SameGLContext(NullGLContextRef, x));
        }
    }
}

// In a process of its own the first call of either starts the clock: both read no more than the
// calls took, however long the process took to get here.
TEST(Elapsed, BothStartAtAboutZero) {
    // Taken before both calls, so the measured span encloses them.
    const auto before = std::chrono::steady_clock::now();
    const uint32_t milliseconds = GetElapsedMilliseconds();
    const float seconds = GetElapsedSeconds();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
    // Whole milliseconds must be rounded down to pass: 0.6 ms read as 1 would fail. The seconds
    // get a small allowance because narrowing to float can round up.
    EXPECT_LE(static_cast<double>(milliseconds), took.count() * 1000.0);
    EXPECT_LE(static_cast<double>(seconds), took.count() + 1e-6);
}
