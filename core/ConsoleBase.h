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

private:
    void EndLine();
};

// The console every part of the engine writes to; set at engine start-up.
extern ConsoleBase *gpConsole;

// The console made ready for a kept (level 0) message on the channel (none for null); null when
// there is no console.
inline ConsoleBase *ConsoleFor(const char *channel = nullptr) {
    if (gpConsole) {
        gpConsole->mMessageLevel = 0;
        gpConsole->mChannel = channel;
    }
    return gpConsole;
}

// Writes "WINDOWS ERROR: (" code ")" and the system's text for the last error to the console.
void ReportWindowsError();
// The system's text for an error code (0 for the last error), in a shared static buffer.
const char *GetLastErrorText(uint32_t code);
// Formats into a 1024-character buffer and writes it to the debug output.
void DebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
