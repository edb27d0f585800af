#pragma once
// The console's stored text: a ring of lines in one fixed chunk, in which new text overwrites
// the oldest lines, a whole line at a time.
#include <cstddef>
#include <cstdint>

class TextBuffer {
public:
    // Laid out at the head of each line's space in the chunk; the text follows the header.
    struct Line {
        static constexpr uint32_t kMovedFragment = 0x1000;
        // The low bits hold the line's severity (a ConsoleBase::Severity), 0 when none was given.
        static constexpr uint32_t kSeverityMask = 0x7;

        int32_t mLength;      // characters plus one
        uint32_t mFlags;
        const char *mChannel; // channel current when the line ended
        Line *mNext;          // following line in the ring; the next older one for the current line

        // The text lies in the chunk right behind the header.
        char *Chars() { return reinterpret_cast<char *>(this) + sizeof(Line); }
        const char *Text() const { return reinterpret_cast<const char *>(this) + sizeof(Line); }
    };

    explicit TextBuffer(uint32_t chunkSize = 16384);
    ~TextBuffer();
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    void AddChar(char c);
    void AddString(const char *text);

    // The completed lines, oldest first; the open current line is not among them.
    Line *FirstLine() const;
    Line *NextLine(const Line *line) const;

    Line *CurrentLine() const { return mCurrentLine; }

private:
    static constexpr size_t kHeaderSize = sizeof(Line);
    static constexpr size_t kMinLineSpace = kHeaderSize + 4;

    void EndLine();
    void StartLine(char *at, uint32_t flags, Line *next);
    void StartLineAtChunkStart(uint32_t flags, const Line *previous);
    bool StoreChar(char c);
    void MoveCurrentLineToStart();
    Line *SkipFragments(Line *line) const;

    char *mStart;
    char *mEnd;
    uint32_t mChunkSize;
    Line *mCurrentLine;
};
