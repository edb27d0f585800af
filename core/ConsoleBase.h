#pragma once
// The engine's diagnostic console: an output stream whose text is kept, line by line, in a ring
// buffer. A writer sets the message level and channel, then streams text; messages above the
// console's own level are dropped.
#include <cstdint>
#include <ostream>
#include <streambuf>

#include "core/List.h"
#include "core/String.h"
#include "core/TextBuffer.h"

class FunctionBase;

class ConsoleBase : public std::ostream {
public:
    class ConsoleStreamBuf : public std::streambuf {
    public:
        explicit ConsoleStreamBuf(ConsoleBase *console);

    protected:
        int sync() override;
        int_type overflow(int_type c) override;
        int_type underflow() override { return 0; }

    private:
        ConsoleBase *mConsole;
        char mBuffer[3712];
    };

    // Listeners are callback objects of the resource layer, which installs how one is called
    // with a finished line and how it is deleted.
    struct ListenerHooks {
        void (*call)(FunctionBase *listener, TextBuffer::Line *line) = nullptr;
        void (*release)(FunctionBase *listener) = nullptr;
    };
    static ListenerHooks &Hooks();

    // How much a line matters to whoever reads the log; kUnrated lets the reader judge by the channel.
    enum Severity : int32_t { kUnrated = 0, kDebug = 1, kInfo = 2, kWarning = 3, kError = 4 };

    ConsoleBase();
    ~ConsoleBase() override;

    ConsoleBase &Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    bool PutChar(char c);

    // The console owns its listeners and deletes them when it is destroyed.
    void AddCallback(FunctionBase *listener);
    void RemoveCallback(FunctionBase *listener);

    List<FunctionBase *> mCallbacks;
    ConsoleStreamBuf mStreamBuf;
    TextBuffer mTextBuffer;
    String mName;
    int32_t mLevel = 0;
    int32_t mMessageLevel = 0;
    const char *mChannel = nullptr;
    // The severity of the lines written until the writer changes it; kept in each line's flags.
    int32_t mSeverity = kUnrated;

private:
    void EndLine();
};

// The console every part of the engine writes to; set at engine start-up.
extern ConsoleBase *gpConsole;

// The console made ready for a kept (level 0) message on the channel (none for null) with the
// severity; null when there is no console.
inline ConsoleBase *ConsoleFor(const char *channel = nullptr, int32_t severity = ConsoleBase::kUnrated) {
    if (gpConsole) {
        gpConsole->mMessageLevel = 0;
        gpConsole->mChannel = channel;
        gpConsole->mSeverity = severity;
    }
    return gpConsole;
}
// The same for a message the author must act on (a damaged or missing file), and for one that only
// helps to follow what the engine does (an optional file absent).
inline ConsoleBase *ErrorConsoleFor(const char *channel) { return ConsoleFor(channel, ConsoleBase::kError); }
inline ConsoleBase *WarningConsoleFor(const char *channel) { return ConsoleFor(channel, ConsoleBase::kWarning); }
inline ConsoleBase *DebugConsoleFor(const char *channel) { return ConsoleFor(channel, ConsoleBase::kDebug); }

// Writes "WINDOWS ERROR: (" code ")" and the system's text for the last error to the console.
void ReportWindowsError();
// The system's text for an error code (0 for the last error), in a shared static buffer.
const char *GetLastErrorText(uint32_t code);
// Formats into a 1024-character buffer and writes it to the debug output.
void DebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
