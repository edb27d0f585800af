#include "core/TextBuffer.h"

#include <cstring>

#include "core/GameMemoryManager.h"

namespace {

// Line headers hold pointers, so every line starts on a pointer boundary.
char *AlignUp(char *at) {
    const uintptr_t mask = alignof(TextBuffer::Line) - 1;
    return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(at) + mask) & ~mask);
}

char *EndOf(TextBuffer::Line *line) { return line->TextData() + line->mLength; }

} // namespace

TextBuffer::TextBuffer(uint32_t chunkSize) : mChunkSize(chunkSize < 64 ? 64 : chunkSize) {
    mStart = static_cast<char *>(GameMemoryManager::Alloc(mChunkSize));
    if (!mStart)
        GameMemoryManager::OutOfMemory(mChunkSize);
    std::memset(mStart, 0, mChunkSize);
    mEnd = mStart + mChunkSize;
    StartLine(mStart, 0, nullptr);
}

TextBuffer::~TextBuffer() { GameMemoryManager::Free(mStart); }

void TextBuffer::StartLine(char *at, uint32_t flags, Line *next) {
    auto *line = reinterpret_cast<Line *>(at);
    line->mLength = 1;
    line->mFlags = flags;
    line->mChannel = nullptr;
    line->mNext = next;
    line->TextData()[0] = 0;
    mCurrentLine = line;
}

// A new current line at the chunk's start overwrites the line stored there, which was the oldest,
// and keeps the next line that one had.
void TextBuffer::StartLineAtChunkStart(uint32_t flags, const Line *previous) {
    auto *first = reinterpret_cast<Line *>(mStart);
    Line *keep = first == previous ? nullptr : first->mNext;
    StartLine(mStart, flags, keep);
}

void TextBuffer::AddString(const char *text) {
    if (text)
        while (*text)
            AddChar(*text++);
}

void TextBuffer::AddChar(char c) {
    if (c == '\n')
        EndLine();
    else
        StoreChar(c);
}

bool TextBuffer::StoreChar(char c) {
    for (;;) {
        Line *line = mCurrentLine;
        char *newEnd = EndOf(line) + 1;
        // Older text that the growing line reaches is dropped.
        while (line->mNext && newEnd > reinterpret_cast<char *>(line->mNext))
            line->mNext = line->mNext->mNext;
        if (line->mNext || newEnd <= mEnd) {
            char *text = line->TextData();
            text[line->mLength - 1] = c;
            text[line->mLength] = 0;
            ++line->mLength;
            return true;
        }
        // A line as long as the whole chunk cannot be kept whole: it is cut here.
        if (reinterpret_cast<char *>(line) == mStart)
            return false;
        MoveCurrentLineToStart();
    }
}

void TextBuffer::MoveCurrentLineToStart() {
    Line *old = mCurrentLine;
    const int32_t count = old->mLength - 1;
    const uint32_t flags = old->mFlags;
    const char *text = old->Text();
    old->mFlags |= Line::kMovedFragment;
    StartLineAtChunkStart(flags, old);
    // The new text lies below the old, so copying forward never overwrites what is still to be read.
    for (int32_t i = 0; i < count; ++i)
        if (!StoreChar(text[i]))
            break;
}

void TextBuffer::EndLine() {
    Line *line = mCurrentLine;
    char *at = AlignUp(EndOf(line));
    if (mEnd - at < static_cast<ptrdiff_t>(kMinLineSpace)) {
        line->mNext = nullptr;
        StartLineAtChunkStart(0, line);
        return;
    }
    Line *older = line->mNext;
    if (older) {
        while (older && at + kMinLineSpace > reinterpret_cast<char *>(older))
            older = older->mNext;
    } else if (at + kMinLineSpace >= mEnd) {
        line->mNext = nullptr;
        StartLineAtChunkStart(0, line);
        return;
    }
    StartLine(at, 0, older);
    line->mNext = mCurrentLine;
}

TextBuffer::Line *TextBuffer::SkipFragments(Line *line) const {
    // A moved line's old header stays until newer text overwrites it; it is not a line of its own.
    while (line && line != mCurrentLine && (line->mFlags & Line::kMovedFragment))
        line = line->mNext ? line->mNext : reinterpret_cast<Line *>(mStart);
    return line == mCurrentLine ? nullptr : line;
}

TextBuffer::Line *TextBuffer::FirstLine() const {
    return SkipFragments(mCurrentLine->mNext ? mCurrentLine->mNext : reinterpret_cast<Line *>(mStart));
}

TextBuffer::Line *TextBuffer::NextLine(const Line *line) const {
    if (!line)
        return nullptr;
    return SkipFragments(line->mNext ? line->mNext : reinterpret_cast<Line *>(mStart));
}
