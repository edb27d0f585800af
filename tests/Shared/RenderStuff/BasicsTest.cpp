// GL error reports and their cadence, the main context's version, context maps and elapsed time.
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

TEST(CheckGLError, InvalidEnumThenInvalidValueGiveTwoLinesAndTheFirstCode) {
    LogCapture log;
    GLTrace trace;
    trace.errors = {GL_INVALID_ENUM, GL_INVALID_VALUE};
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
    EXPECT_EQ(lines[0], "ERROR [Basics] gl has err out of memory (0x00505) from  (x.cpp:1)");
    EXPECT_EQ(lines[1], "ERROR [Basics] ... and invalid operation (0x00502)");

    log.Clear();
    trace.errors = {GL_INVALID_VALUE, GL_INVALID_OPERATION, GL_INVALID_OPERATION};
    EXPECT_EQ(CheckGLError("op", "x.cpp", 1), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(CheckGLError, AnErrorThatNeverClearsEndsTheReport) {
    LogCapture log;
    GLTrace trace;
    trace.errors.assign(500, GL_OUT_OF_MEMORY);
    EXPECT_EQ(CheckGLError("op", "x.cpp", 1), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(log.Lines().size(), 64u);
}

TEST(CountGLOperation, OnlyEveryThousandthOperationChecks) {
    GLTrace trace;
    GLErrorCheckCounter = 0;
    for (int i = 0; i < 999; ++i)
        COUNT_GL_OPERATION("op");
    EXPECT_EQ(trace.Count("glGetError"), 0u);
    EXPECT_EQ(GLErrorCheckCounter, 999);
    COUNT_GL_OPERATION("op");
    EXPECT_EQ(trace.Count("glGetError"), 1u);
    EXPECT_EQ(GLErrorCheckCounter, 0);
}

TEST(SetMainGLContext, ReadsTheVersionRoundedToOneDecimal) {
    PrefsSandbox sandbox;
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"default", "1"}}));
    PlistPrefs::Get().LoadDefaults("defaults.plist");
    LogCapture log;
    GLTrace trace;
    trace.strings[GL_VERSION] = "2.14 Vendor-1.0";
    const GLContextRef ref = GLContextRef::FromOther(&trace);
    SetMainGLContext(ref);
    EXPECT_EQ(GetMainGLContext(), ref);
    EXPECT_FLOAT_EQ(GLVersion, 2.1f);
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "INFO [Basics] GlVersion 2.100000");
    // The context that was current before is current again.
    EXPECT_TRUE(GetCurrentGLContext().IsNull());
}

TEST(GLContextMap, OneEntryPerContextFoundByAnyOfItsHandles) {
    int a = 0, b = 0;
    GLContextRef full;
    full.mNSContext = reinterpret_cast<const Cocoa::OpenGLContext *>(&a);
    full.mCGLContext = reinterpret_cast<CGLContextObj>(&b);
    const GLContextRef byWindow(reinterpret_cast<const Cocoa::OpenGLContext *>(&a));
    const GLContextRef first = GLContextRef::FromOther(&a), second = GLContextRef::FromOther(&b);

    GLContextMap map;
    map.Set(full, first);
    map.Set(full, second);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Lookup(full), second);
    EXPECT_EQ(map.Lookup(byWindow), second);
    EXPECT_EQ(map.Lookup(GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&b))), second);
    EXPECT_EQ(map.Lookup(GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&a))), NullGLContextRef);
    EXPECT_EQ(map.Lookup(GLContextRef::FromOther(&b)), NullGLContextRef);
}

TEST(GLContextRefLess, TheFirstHandleBothCarryDecides) {
    int a = 0, b = 0;
    const GLContextRef byWindowA(reinterpret_cast<const Cocoa::OpenGLContext *>(&a));
    GLContextRef fullA = byWindowA;
    fullA.mCGLContext = reinterpret_cast<CGLContextObj>(&b);
    EXPECT_TRUE(SameGLContext(byWindowA, fullA));
    EXPECT_TRUE(SameGLContext(GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&b)), fullA));
    EXPECT_FALSE(SameGLContext(GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&a)), fullA));
    // A CGL handle alone is ordered before a window context alone.
    GLContextRefLess less;
    EXPECT_TRUE(less(GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&a)), byWindowA));
    EXPECT_FALSE(less(byWindowA, GLContextRef::FromCGL(reinterpret_cast<CGLContextObj>(&a))));
    EXPECT_TRUE(SameGLContext(NullGLContextRef, NullGLContextRef));
}

TEST(Elapsed, BothStartAtAboutZero) {
    EXPECT_LT(GetElapsedMilliseconds(), 100u);
    EXPECT_LT(GetElapsedSeconds(), 0.1f);
}
