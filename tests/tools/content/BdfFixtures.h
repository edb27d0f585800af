#pragma once
// Bitmap fonts made as text for the tests and the fuzz seeds: a BDF font of one pixel size whose
// glyphs are drawn as rows of '#' (ink) and '.' (none), which FreeType hands over as 1-bit bitmaps.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bdffix {

struct Glyph {
    int code = 0;
    int advance = 0;               // pixels to the next glyph
    std::vector<std::string> rows; // from the top; all of one width
};

// A glyph of the font's full height (ascent + descent) and the width, its ink where the pattern
// says, so that every size gives glyphs of its own.
template <class Ink> Glyph PatternGlyph(int code, int width, int height, Ink ink) {
    Glyph glyph{code, width + 1, {}};
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += ink(x, y) ? '#' : '.';
        glyph.rows.push_back(row);
    }
    return glyph;
}

// The BDF text of a font `pixels` high (ascent + descent); each glyph's bitmap starts at the
// origin and reaches from the descent below the baseline up to the ascent.
inline std::string Font(int pixels, int descent, const std::vector<Glyph> &glyphs) {
    const int ascent = pixels - descent;
    int widest = 1;
    for (const Glyph &glyph : glyphs)
        widest = std::max(widest, glyph.rows.empty() ? 1 : static_cast<int>(glyph.rows[0].size()));
    char line[512];
    std::string text = "STARTFONT 2.1\n";
    std::snprintf(line, sizeof line,
                  "FONT -fixture-fixed-medium-r-normal--%d-%d-75-75-c-%d-iso8859-1\n"
                  "SIZE %d 75 75\nFONTBOUNDINGBOX %d %d 0 %d\n"
                  "STARTPROPERTIES 3\nPIXEL_SIZE %d\nFONT_ASCENT %d\nFONT_DESCENT %d\nENDPROPERTIES\n"
                  "CHARS %zu\n",
                  pixels, pixels * 10, widest * 10, pixels, widest, pixels, -descent, pixels, ascent, descent,
                  glyphs.size());
    text += line;
    for (const Glyph &glyph : glyphs) {
        const int width = glyph.rows.empty() ? 0 : static_cast<int>(glyph.rows[0].size());
        std::snprintf(line, sizeof line,
                      "STARTCHAR C%04X\nENCODING %d\nSWIDTH %d 0\nDWIDTH %d 0\nBBX %d %zu 0 %d\nBITMAP\n",
                      glyph.code, glyph.code, glyph.advance * 1000 / pixels, glyph.advance, width,
                      glyph.rows.size(), -descent);
        text += line;
        for (const std::string &row : glyph.rows) {
            // Each row in whole bytes of hexadecimal digits, the leftmost pixel the top bit.
            std::vector<unsigned> bytes((row.size() + 7) / 8, 0);
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] == '#')
                    bytes[x / 8] |= 0x80u >> (x % 8);
            for (const unsigned byte : bytes) {
                std::snprintf(line, sizeof line, "%02X", byte);
                text += line;
            }
            text += '\n';
        }
        text += "ENDCHAR\n";
    }
    return text + "ENDFONT\n";
}

} // namespace bdffix
