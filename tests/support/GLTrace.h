/*
 * Swaps the global table of GL function pointers for generated recording functions, and puts the
 * saved table back when the scope ends. The recording functions are static, so they find their
 * recorder through one static pointer. That allows one recorder alive at a time, and each call
 * through the table must finish before it goes. Tests fill in the answers for the queries, run the
 * drawing code, then search the recorded text.
 */
#pragma once
// Records every GL call of the emulation while it lives, as text such as "glViewport(0,300,400,300)":
// unsigned values in hex, signed values in decimal, floats with %g, float arrays as their first four
// values. Answers glGetError from a queue, glGetString and glGetIntegerv from tables; with
// `forward`, calls (and queries without an answer) go on to the table that was installed before.
#include "Shared/RenderStuff/GLFunctions.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// Carries a string literal as a template argument. N counts the closing zero, so "glFlush" gives 8
// and the copy still reads as a C string.
template <size_t N> struct GLTraceName {
    constexpr GLTraceName(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

class GLTrace {
public:
    // The initialiser copies the table before the body overwrites it; that copy serves both
    // forwarding and restoring.
    explicit GLTrace(bool forward = false) : mForward(forward), mSaved(gGL) {
        sActive = this;
#define GL_TRACE_INSTALL(ret, name, params) gGL.name = &Tracer<"gl" #name, &GLFunctions::name>::Call;
        // The whole list goes in first, so the three queries assigned after it keep their own
        // functions.
        GL_FUNCTION_LIST(GL_TRACE_INSTALL)
#undef GL_TRACE_INSTALL
        gGL.GetError = &GetError;
        gGL.GetString = &GetString;
        gGL.GetIntegerv = &GetIntegerv;
    }
    ~GLTrace() {
        gGL = mSaved;
        sActive = nullptr;
    }
    GLTrace(const GLTrace &) = delete;
    GLTrace &operator=(const GLTrace &) = delete;

    const std::vector<std::string> &Calls() const { return mCalls; }
    void Clear() { mCalls.clear(); }
    bool Has(const std::string &call) const { return std::find(mCalls.begin(), mCalls.end(), call) != mCalls.end(); }
    // Counts by leading text: "glUniform1" takes in both glUniform1f and glUniform1i, while
    // "glUniform1f(" counts just the one.
    size_t Count(const std::string &prefix) const {
        return std::count_if(mCalls.begin(), mCalls.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
    }
    std::string Joined() const {
        std::string all;
        for (const std::string &call : mCalls)
            all += call + "\n";
        return all;
    }

    std::deque<GLenum> errors;
    std::map<GLenum, std::string> strings;
    std::map<GLenum, GLint> integers;

private:
    template <GLTraceName Name, auto Member> struct Tracer;
    // Matching the member pointer's type yields the result and argument types, so Call has exactly
    // the signature its table entry needs.
    template <GLTraceName Name, typename R, typename... A, R (*GLFunctions::*Member)(A...)>
    struct Tracer<Name, Member> {
        static R Call(A... args) {
            GLTrace &trace = *sActive;
            std::string text = std::string(Name.value) + "(";
            // The comma fold runs left to right: arguments 0 and 300 become "0,300", and an empty
            // list leaves "()".
            bool first = true;
            ((text += (first ? "" : ","), text += Format(args), first = false), ...);
            trace.mCalls.push_back(text + ")");
            if (trace.mForward)
                return (trace.mSaved.*Member)(args...);
            // Without forwarding, a call with a result answers zero or null.
            if constexpr (!std::is_void_v<R>)
                return R{};
        }
    };

    template <typename T> static std::string Format(T value) {
        char buffer[96];
        if constexpr (std::is_pointer_v<T>) {
            if constexpr (std::is_same_v<T, const GLfloat *>) {
                // Four floats are read whatever the call means, so a non-null pointer must have at
                // least four behind it.
                if (!value)
                    return "null";
                // Adding 0 writes a negative zero as 0.
                std::snprintf(buffer, sizeof(buffer), "[%g,%g,%g,%g]", value[0] + 0.0, value[1] + 0.0,
                              value[2] + 0.0, value[3] + 0.0);
            } else {
                return value ? "ptr" : "null";
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            // GLboolean is itself an unsigned type, so its test has to precede the unsigned one:
            // GL_TRUE reads 1, not 0x1.
            std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value) + 0.0);
        } else if constexpr (std::is_same_v<T, GLboolean>) {
            std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(value));
        } else if constexpr (std::is_unsigned_v<T>) {
            std::snprintf(buffer, sizeof(buffer), "0x%llX", static_cast<unsigned long long>(value));
        } else {
            std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(value));
        }
        return buffer;
    }

    static GLenum GetError() {
        GLTrace &trace = *sActive;
        trace.mCalls.push_back("glGetError()");
        if (!trace.errors.empty()) {
            const GLenum error = trace.errors.front();
            trace.errors.pop_front();
            return error;
        }
        return trace.mForward ? trace.mSaved.GetError() : GL_NO_ERROR;
    }
    // The returned text belongs to the map entry and lasts until that entry is changed or removed,
    // or the recorder goes.
    static const GLubyte *GetString(GLenum name) {
        GLTrace &trace = *sActive;
        trace.mCalls.push_back("glGetString(" + Format(name) + ")");
        auto found = trace.strings.find(name);
        if (found != trace.strings.end())
            return reinterpret_cast<const GLubyte *>(found->second.c_str());
        return trace.mForward ? trace.mSaved.GetString(name) : nullptr;
    }
    // A table answer fills one integer only; with neither an answer nor forwarding, the caller's
    // value stays untouched.
    static void GetIntegerv(GLenum name, GLint *value) {
        GLTrace &trace = *sActive;
        trace.mCalls.push_back("glGetIntegerv(" + Format(name) + ")");
        auto found = trace.integers.find(name);
        if (found != trace.integers.end())
            *value = found->second;
        else if (trace.mForward)
            trace.mSaved.GetIntegerv(name, value);
    }

    static inline GLTrace *sActive = nullptr;
    bool mForward;
    GLFunctions mSaved;
    std::vector<std::string> mCalls;
};
