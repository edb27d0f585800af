/*
 * Carries text from stream inserts and Printf into the console's line buffer and turns Windows
 * error codes into readable text. Both routes end in PutChar, which drops text above the console's
 * level and, at each newline, has EndLine stamp the line and show it to the listeners. Level,
 * channel and severity are read as characters arrive, so a writer sets them before writing.
 */
#include "core/ConsoleBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Shared/WindowsCompat/WinHeap.h"
#include "Shared/WindowsCompat/WinStubs.h"

ConsoleBase *gpConsole = nullptr;

ConsoleBase::ConsoleStreamBuf::ConsoleStreamBuf(ConsoleBase *console) : mConsole(console) {
    setp(mBuffer, mBuffer + sizeof(mBuffer));
}

int ConsoleBase::ConsoleStreamBuf::sync() {
    // Streamed text goes to the global console whenever one exists, whichever console it was
    // written to.
    if (gpConsole && gpConsole != mConsole)
        mConsole = gpConsole;
    for (const char *at = pbase(); at < pptr(); ++at)
        mConsole->PutChar(*at);
    setp(mBuffer, mBuffer + sizeof(mBuffer));
    return 0;
}

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::overflow(int_type c) {
    // Buffered text goes out before c, which keeps the characters in order.
    if (pptr() > pbase() && sync() != 0)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        mConsole->PutChar(traits_type::to_char_type(c));
    setp(mBuffer, mBuffer + sizeof(mBuffer));
    return 0;
}

ConsoleBase::ListenerHooks &ConsoleBase::Hooks() {
    static ListenerHooks hooks;
    return hooks;
}

ConsoleBase::ConsoleBase() : std::ostream(nullptr), mStreamBuf(this), mName("Unnamed console") {
    // The base was built without a buffer, since mStreamBuf did not exist yet; attaching it here
    // also clears the stream's bad state.
    rdbuf(&mStreamBuf);
    // Flushes after every insert, so text reaches PutChar while its writer's level and channel
    // still hold.
    setf(std::ios::unitbuf);
}

ConsoleBase::~ConsoleBase() {
    for (FunctionBase *listener : mCallbacks)
        if (Hooks().release)
            Hooks().release(listener);
    mCallbacks.clear();
    // The buffer is a member and dies before the stream base, which must not keep pointing to it.
    rdbuf(nullptr);
    if (gpConsole == this)
        gpConsole = nullptr;
}

ConsoleBase &ConsoleBase::Printf(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // vsnprintf returns the untruncated length: a 1500-character result sends only the 1023
    // characters that fit.
    if (length > 0)
        for (int i = 0; i < length && i < static_cast<int>(sizeof(text)) - 1; ++i)
            PutChar(text[i]);
    return *this;
}

bool ConsoleBase::PutChar(char c) {
    if (mLevel < mMessageLevel)
        return false;
    if (c == '\n')
        EndLine();
    mTextBuffer.AddChar(c);
    return true;
}

void ConsoleBase::EndLine() {
    TextBuffer::Line *line = mTextBuffer.CurrentLine();
    line->mChannel = mChannel;
    // Replaces the severity bits alone; the line's other flags survive.
    line->mFlags = (line->mFlags & ~TextBuffer::Line::kSeverityMask) |
                   (static_cast<uint32_t>(mSeverity) & TextBuffer::Line::kSeverityMask);
    if (!Hooks().call)
        return;
    for (auto it = mCallbacks.begin(); it != mCallbacks.end();) {
        // Steps on before the call, so a listener may remove itself from the list.
        FunctionBase *listener = *it++;
        Hooks().call(listener, line);
    }
}

void ConsoleBase::AddCallback(FunctionBase *listener) { mCallbacks.push_back(listener); }

void ConsoleBase::RemoveCallback(FunctionBase *listener) { mCallbacks.remove(listener); }

namespace {

constexpr Windows::DWORD kFormatAllocateBuffer = 0x100;
constexpr Windows::DWORD kFormatIgnoreInserts = 0x200;
constexpr Windows::DWORD kFormatFromSystem = 0x1000;
constexpr Windows::DWORD kDefaultLanguage = 0x400;

char gErrorText[512];

} // namespace

// The next call overwrites the returned text, which is empty when the system has no message for
// the code.
const char *GetLastErrorText(uint32_t code) {
    if (code == 0)
        code = Windows::GetLastError();
    char *message = nullptr;
    gErrorText[0] = 0;
    if (Windows::FormatMessage(kFormatAllocateBuffer | kFormatIgnoreInserts | kFormatFromSystem, nullptr, code,
                               kDefaultLanguage, reinterpret_cast<Windows::LPSTR>(&message), 0, nullptr) &&
        message) {
        std::strncpy(gErrorText, message, sizeof(gErrorText) - 1);
        // strncpy adds no terminator when the message fills the space.
        gErrorText[sizeof(gErrorText) - 1] = 0;
    }
    if (message)
        Windows::LocalFree(message);
    return gErrorText;
}

void ReportWindowsError() {
    // Read first, before another call can change the last error.
    const Windows::DWORD code = Windows::GetLastError();
    const char *text = GetLastErrorText(code);
    // The line belongs to the report before it and keeps its severity.
    if (ConsoleBase *console = ConsoleFor(nullptr, gpConsole ? gpConsole->mSeverity : ConsoleBase::kUnrated))
        *console << "WINDOWS ERROR: (" << code << ")" << text << "\n";
}

void DebugPrintf(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Windows::OutputDebugString(text);
}
