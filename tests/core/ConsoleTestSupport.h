#pragma once
// A console for tests: installed as the global console, with its completed lines read back.
#include <string>
#include <vector>

#include "core/ConsoleBase.h"

class TestConsole : public ConsoleBase {
public:
    TestConsole() { gpConsole = this; }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const TextBuffer::Line *line = mTextBuffer.FirstLine(); line; line = mTextBuffer.NextLine(line))
            lines.emplace_back(line->Text());
        return lines;
    }

    // The lines a player's console shows: debug lines left out.
    std::vector<std::string> LinesAboveDebug() const {
        std::vector<std::string> lines;
        for (const TextBuffer::Line *line = mTextBuffer.FirstLine(); line; line = mTextBuffer.NextLine(line))
            if ((line->mFlags & TextBuffer::Line::kSeverityMask) != ConsoleBase::kDebug)
                lines.emplace_back(line->Text());
        return lines;
    }
};
