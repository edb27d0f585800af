/*
 * Keeps two recorded context references, the current one and the main one, and routes context
 * switches through MakeGLContextCurrent so that the record follows them. EnsureGLContextCurrent
 * compares against that record, not against the platform, to skip needless switches. Setting the
 * main context also reads its GL version. The error, extension and version queries go through gGL
 * and so concern whichever context is current, while the two elapsed-time functions share one
 * starting point.
 */
#include "Shared/RenderStuff/Basics.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/OpenGLContext.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constinit LogChannel gBasicsLog("code", "Basics", 4);

// The reference last asked for, which need not match the platform's state: it is recorded even
// when its window context is gone and none was made current.
GLContextRef gCurrent;
GLContextRef gMain;

// The texts of the GL error codes.
const char *ErrorString(GLenum error) {
    switch (error) {
    case GL_NO_ERROR:
        return "no error";
    case GL_INVALID_ENUM:
        return "invalid enumerant";
    case GL_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
        return "invalid operation";
    case GL_STACK_OVERFLOW:
        return "stack overflow";
    case GL_STACK_UNDERFLOW:
        return "stack underflow";
    case GL_OUT_OF_MEMORY:
        return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "invalid framebuffer operation";
    default:
        return "unknown error";
    }
}

// A lost context may answer the same error for ever; a report stops after this many lines.
constexpr int32_t kMostReports = 64;

} // namespace

float GLVersion = 0.0f;
int32_t GLErrorCheckCounter = 0;

CGLContextObj MakeGLContextCurrent(const GLContextRef &ref) {
    if (ref.mNSContext) {
        // A window context that was destroyed while its name was kept leaves no context current, also
        // when another context has been made at its address since.
        if (ref.IsLiveWindowContext())
            ref.mNSContext->MakeCurrent();
        else
            Cocoa::OpenGLContext::ClearCurrent();
    } else {
        Cocoa::OpenGLContext::ClearCurrent();
        CGLSetCurrentContext(ref.mCGLContext);
    }
    gCurrent = ref;
    LoadGLFunctions();
    return CGLGetCurrentContext();
}

const GLContextRef &GetCurrentGLContext() {
    return gCurrent;
}

void EnsureGLContextCurrent(const GLContextRef &ref) {
    // Full equality is stricter than SameGLContext: a reference holding only the window context
    // differs from one that also holds the CGL handle, and so causes a switch.
    if (!(gCurrent == ref))
        MakeGLContextCurrent(ref);
}

const GLContextRef &GetMainGLContext() {
    return gMain;
}

void SetMainGLContext(const GLContextRef &ref) {
    gMain = ref;
    // Saves the current reference before the switch below and brings it back on return, after the
    // version has been read from the new main context.
    GLContextRestorer restore;
    EnsureGLContextCurrent(ref);
    const char *version = reinterpret_cast<const char *>(gGL.GetString(GL_VERSION));
    char buffer[33] = {};
    size_t length = 0;
    // Only the leading digits and dots are copied, and the limit of 32 leaves room for the
    // terminator. "4.60.1 text" gives "4.60.1", of which sscanf reads 4.60, so GLVersion becomes
    // 4.6. A null version leaves the buffer empty and gives 0.
    while (version && length < 32 && (std::isdigit(static_cast<unsigned char>(version[length])) ||
                                      version[length] == '.')) {
        buffer[length] = version[length];
        ++length;
    }
    float parsed = 0.0f;
    if (std::sscanf(buffer, "%f", &parsed) != 1)
        parsed = 0.0f;
    GLVersion = std::roundf(parsed * 10.0f) / 10.0f;
    gBasicsLog.Info("GlVersion %f", static_cast<double>(GLVersion));
}

void ForgetMainGLContext(const GLContextRef &ref) {
    if (gMain == ref)
        gMain = NullGLContextRef;
}

void EnsureMainGLContextCurrent() {
    EnsureGLContextCurrent(gMain);
}

GLContextRef QueryCurrentGLContext() {
    GLContextRef result;
    result.mNSContext = Cocoa::OpenGLContext::Current();
    result.mSerial = Cocoa::OpenGLContext::LiveSerial(result.mNSContext);
    result.mCGLContext = CGLGetCurrentContext();
    // The serial number must match too, or the recorded handles of a destroyed context could be
    // given to a new one at the same address.
    if (gCurrent.mNSContext && gCurrent.mNSContext == result.mNSContext && gCurrent.mSerial == result.mSerial) {
        result.mOtherContext = gCurrent.mOtherContext;
        result.mCGLContext = gCurrent.mCGLContext;
    } else if (!gCurrent.mNSContext && gCurrent.mCGLContext && gCurrent.mCGLContext == result.mCGLContext) {
        // The recorded reference has no window context, so the result has none either; otherwise
        // it would lead with another handle and count as a different context in the maps.
        result.mNSContext = nullptr;
        result.mOtherContext = gCurrent.mOtherContext;
        result.mSerial = gCurrent.mSerial;
    }
    return result;
}

GLenum CheckGLError(const char *operation, const char *sourceFile, int32_t line) {
    const GLenum first = gGL.GetError();
    if (first == GL_NO_ERROR || first == GL_INVALID_OPERATION)
        return 0;
    const char *file = sourceFile ? sourceFile : "";
    if (const char *slash = std::strrchr(file, '/'))
        file = slash + 1;
    GLenum result = first;
    GLenum error = first;
    // With GL_INVALID_ENUM and then GL_INVALID_VALUE pending, this logs one full line and one "...
    // and" line, and answers GL_INVALID_ENUM.
    for (int32_t reports = 0; reports < kMostReports;) {
        if (reports == 0)
            gBasicsLog.Error("gl has err %s (0x%05X) from %s (%s:%d)", ErrorString(error), error,
                             operation ? operation : "", file, line);
        else
            gBasicsLog.Error("... and %s (0x%05X)", ErrorString(error), error);
        ++reports;
        if (reports > 10 && error == GL_INVALID_OPERATION)
            break;
        error = gGL.GetError();
        if (error == GL_NO_ERROR)
            break;
        // Two of these in a row are taken as an error that repeats without end: the loop stops
        // without logging them, and the answer changes from the first error to this one.
        if (error == GL_INVALID_OPERATION && gGL.GetError() == GL_INVALID_OPERATION) {
            result = GL_INVALID_OPERATION;
            break;
        }
    }
    return result;
}

GLContextMap &GLShareMap() {
    static GLContextMap map;
    return map;
}

namespace {

// The first call fixes the starting point for both clocks.
std::chrono::steady_clock::time_point Start() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

} // namespace

float GetElapsedSeconds() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - Start();
    return static_cast<float>(elapsed.count());
}

uint32_t GetElapsedMilliseconds() {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - Start();
    const double ms = elapsed.count();
    // On the very first call now() may be evaluated before Start() sets the starting point, which
    // gives a slightly negative time. Converting that to an unsigned integer would be undefined.
    if (ms <= 0.0)
        return 0;
    // The count stays at its largest value, reached after about 49.7 days, instead of wrapping to
    // 0.
    if (ms >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(ms);
}

bool CheckGLExtension(const char *name) {
    const char *list = reinterpret_cast<const char *>(gGL.GetString(GL_EXTENSIONS));
    const size_t length = name ? std::strlen(name) : 0;
    if (!list || length == 0)
        return false;
    // A match inside a longer name is passed over and the search goes on one character later, so
    // "GL_EXT_a" is not found in "GL_EXT_abc" but is in "GL_EXT_abc GL_EXT_a".
    for (const char *at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == '\0' || at[length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
