#include "platform/ImageImport/ImageFormat.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ImageImport/PnmImage.h"

namespace ImageImport {

namespace {

bool InputStartsWith(const uint8_t *data, size_t size, const char *signature) {
    const size_t length = std::strlen(signature);
    return size >= length && std::memcmp(data, signature, length) == 0;
}

uint32_t BigLongAt(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t LittleLongAt(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t LittleShortAt(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// ---- JPEG

// Whether the decoder may be given the JPEG. False for a Huffman table of more codes than its 256
// symbols. The decoder also sets aside each component's samples, and its quantization and Huffman
// tables, in memory it does not clear, and fills them only from the file. False when that memory
// would show:
// - a component that no scan decodes whole (a progressive one: no first scan of its DC
//   coefficients) before the end marker. The decoder gives a scan's component to the first of the
//   frame's components with its id, and ends a scan with a restart interval early, at the end of an
//   interval not followed by a restart marker;
// - a scan using a Huffman table no segment before it defined, or a component whose quantization
//   table is not defined when its samples are scaled (at its scans; for a progressive frame, at the
//   end).
// Walks the segments as the decoder does, each by its length (application data and comments, which
// may hold any bytes, skipped whole), the coded data of a scan to the marker after it; where it
// would fail the file anyway, the decoder's own failure decides.
bool JpegIsSafeToDecode(const uint8_t *data, size_t size) {
    size_t p = 0;
    const auto marker = [&]() -> int {
        if (p >= size || data[p] != 0xFF)
            return -1;
        while (p < size && data[p] == 0xFF)
            ++p;
        return p < size ? data[p++] : -1;
    };
    if (marker() != 0xD8)
        return true; // no JPEG: the decoder tries the other formats
    struct Component {
        uint8_t id, h, v, quantization;
    } frame[4] = {};
    int32_t components = 0;
    uint32_t width = 0, height = 0, hMax = 1, vMax = 1;
    bool progressive = false;
    uint32_t covered = 0;
    uint32_t quantizationTables = 0, dcTables = 0, acTables = 0; // which are defined, a bit each
    uint32_t restartInterval = 0;
    for (;;) {
        const size_t at = p;
        const int m = marker();
        if (m < 0) {
            // Before the frame the decoder looks on for a marker; after it, it fails.
            if (components == 0 && at < size) {
                p = at + 1;
                continue;
            }
            return components == 0;
        }
        if (m == 0xD9) {
            if (components == 0)
                return true;
            if (progressive)
                for (int32_t c = 0; c < components; ++c)
                    if (!(quantizationTables >> frame[c].quantization & 1))
                        return false;
            return covered == (1u << components) - 1;
        }
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            return true; // the decoder fails on these here
        if (p + 2 > size)
            return components == 0; // cut: no end marker, the decoder fails
        const size_t length = static_cast<size_t>(data[p]) << 8 | data[p + 1];
        const size_t end = p + length;
        const auto byte = [data, size](size_t i) -> uint32_t { return i < size ? data[i] : 0; };
        if (m == 0xDB) {
            // Bytes past the end read as zero: the table is still filled.
            for (size_t q = p + 2; q < end;) {
                const uint32_t precision = byte(q) >> 4, table = byte(q) & 15;
                if (precision > 1 || table > 3)
                    break; // the decoder fails
                quantizationTables |= 1u << table;
                q += precision ? 129 : 65;
            }
        } else if (m == 0xC4) {
            for (size_t q = p + 2; q < end;) {
                const uint32_t kind = byte(q) >> 4, table = byte(q) & 15;
                if (kind > 1 || table > 3)
                    break; // the decoder fails
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += byte(q + i);
                // The decoder builds the table's codes before it counts them: more than its 256
                // symbols are written past the end of its arrays.
                if (codes > 256)
                    return false;
                (kind ? acTables : dcTables) |= 1u << table;
                q += 17 + codes;
            }
        } else if (m == 0xDD) {
            if (length == 4)
                restartInterval = byte(p + 2) << 8 | byte(p + 3);
        } else if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            if (components != 0 || p + 8 > size)
                return true;
            height = byte(p + 3) << 8 | byte(p + 4);
            width = byte(p + 5) << 8 | byte(p + 6);
            components = data[p + 7];
            if (components < 1 || components > 4 || p + 8 + 3 * static_cast<size_t>(components) > size)
                return true;
            for (int32_t i = 0; i < components; ++i) {
                const uint8_t *c = data + p + 8 + 3 * static_cast<size_t>(i);
                frame[i] = {c[0], static_cast<uint8_t>(c[1] >> 4), static_cast<uint8_t>(c[1] & 15), c[2]};
                if (frame[i].h < 1 || frame[i].h > 4 || frame[i].v < 1 || frame[i].v > 4 ||
                    frame[i].quantization > 3)
                    return true;
                hMax = frame[i].h > hMax ? frame[i].h : hMax;
                vMax = frame[i].v > vMax ? frame[i].v : vMax;
            }
            if (width == 0 || height == 0)
                return true;
            progressive = m == 0xC2;
        } else if (m == 0xDA) {
            if (components == 0 || p + 3 > size)
                return true;
            const size_t count = data[p + 2];
            const size_t spectral = p + 3 + 2 * count;
            if (count < 1 || count > static_cast<size_t>(components) || spectral + 3 > size)
                return true;
            const bool dc = data[spectral] == 0, firstPass = (data[spectral + 2] >> 4) == 0;
            uint32_t scanned = 0;
            int32_t lone = 0;
            for (size_t i = 0; i < count; ++i) {
                int32_t c = 0;
                while (c < components && frame[c].id != data[p + 3 + 2 * i])
                    ++c;
                const uint32_t dcTable = data[p + 4 + 2 * i] >> 4, acTable = data[p + 4 + 2 * i] & 15;
                if (c == components || dcTable > 3 || acTable > 3)
                    return true; // the decoder fails
                lone = c;
                const bool usesDC = progressive ? dc && firstPass : true;
                const bool usesAC = progressive ? !dc : true;
                if ((usesDC && !(dcTables >> dcTable & 1)) || (usesAC && !(acTables >> acTable & 1)) ||
                    (!progressive && !(quantizationTables >> frame[c].quantization & 1)))
                    return false;
                if (!progressive || (dc && firstPass))
                    scanned |= 1u << c;
            }
            // The units the scan codes: one block each of a lone component's own samples, else
            // whole units of every component's blocks.
            uint64_t units = 0;
            if (count == 1) {
                const Component &c = frame[lone];
                const uint64_t w = (static_cast<uint64_t>(width) * c.h + hMax - 1) / hMax;
                const uint64_t h = (static_cast<uint64_t>(height) * c.v + vMax - 1) / vMax;
                units = ((w + 7) / 8) * ((h + 7) / 8);
            } else {
                units = ((width + 8 * hMax - 1) / (8 * hMax)) *
                        static_cast<uint64_t>((height + 8 * vMax - 1) / (8 * vMax));
            }
            // The coded data runs to the next marker: 0xFF then a byte other than a stuffed zero,
            // a restart marker or more fill.
            uint64_t restarts = 0;
            size_t q = end;
            for (; q + 1 < size; ++q) {
                if (data[q] != 0xFF)
                    continue;
                size_t r = q + 1;
                while (r < size && data[r] == 0xFF)
                    ++r;
                if (r < size && data[r] != 0 && !(data[r] >= 0xD0 && data[r] <= 0xD7))
                    break;
                if (r < size && data[r] != 0)
                    ++restarts;
                q = r;
            }
            if (q + 1 >= size)
                return false; // no end marker: the decoder fails
            if (restartInterval == 0 || restarts + 1 >= (units + restartInterval - 1) / restartInterval)
                covered |= scanned;
            p = q;
            continue;
        }
        p = end;
    }
}

// The decoder takes data for a JPEG when it opens with a start marker, fill bytes (0xFF) allowed
// before it.
bool JpegOpens(const uint8_t *data, size_t size) {
    size_t p = 0;
    while (p < size && data[p] == 0xFF)
        ++p;
    return p >= 1 && p < size && data[p] == 0xD8;
}

// The decoder reads baseline, extended and progressive frames of Huffman-coded data; a frame of
// another kind before such a frame it fails as an unknown marker.
const char *JpegFormNotRead(const uint8_t *data, size_t size) {
    size_t p = 0;
    while (p < size && data[p] == 0xFF)
        ++p;
    for (++p; p + 1 < size;) {
        if (data[p] != 0xFF)
            return nullptr; // damaged: the decoder fails as it does
        while (p < size && data[p] == 0xFF)
            ++p;
        if (p + 2 >= size)
            return nullptr;
        const uint8_t m = data[p];
        if (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xD9 || m == 0xDA)
            return nullptr;
        if (m == 0xC3)
            return "coded losslessly";
        if (m >= 0xC5 && m <= 0xC7)
            return "coded hierarchically";
        if ((m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF))
            return "with arithmetic coding";
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            return nullptr;
        p += 1 + (static_cast<size_t>(data[p + 1]) << 8 | data[p + 2]);
    }
    return nullptr;
}

// The decoder sets aside the memory the frame asks for before it reads the scans, and decodes what
// the coded data lacks from zero bits: a frame of 16384 x 16384 pixels over a few kilobytes took
// seconds and gigabytes. Every block of 8 x 8 samples of the component sampled most takes one bit
// at least (its DC coefficient's code), so a file holds no more than 512 pixels a byte.
bool JpegHoldsItsPixels(const uint8_t *, size_t size, const ImageInfo &info) {
    return static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) <=
           static_cast<uint64_t>(size) * 512u;
}

int32_t JpegDepth(const uint8_t *, size_t, const ImageInfo &) {
    return 24;
}

// ---- PNG

bool IsPng(const uint8_t *data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// The colour type of a PNG whose first chunk is its header; -1 when it is not.
int32_t PngColourType(const uint8_t *data, size_t size) {
    return size >= 26 && std::memcmp(data + 12, "IHDR", 4) == 0 ? data[25] : -1;
}

// One chunk of a PNG: a length, a type, the data and a check.
struct PngChunk {
    size_t mAt;
    uint64_t mLength;
    const uint8_t *mType;
    bool Is(const char *type) const { return std::memcmp(mType, type, 4) == 0; }
};

// Hands visit a PNG's chunks in order, up to its end chunk, to the first whose header is cut, or to
// the first visit declines (returning false). False when a chunk other than the end claims more bytes
// than follow its header: a cut or damaged file.
template <typename Visit> bool WalkPngChunks(const uint8_t *data, size_t size, Visit &&visit) {
    for (size_t at = 8; at + 8 <= size;) {
        const PngChunk chunk{at, BigLongAt(data + at), data + at + 4};
        if (!visit(chunk) || chunk.Is("IEND"))
            return true;
        if (chunk.mLength > size - at - 8)
            return false;
        at += 12 + static_cast<size_t>(chunk.mLength);
    }
    return true;
}

// The decoder sets aside the memory an image data chunk claims before it reads it, so a file of a
// hundred bytes claiming 2 GB would take that much: every chunk must fit in the file, save for the
// end chunk, whose length the decoder never reads (it fails a cut or damaged file in any case). An
// indexed image's transparency table longer than its palette the decoder fails too; its palette is
// widened for decoding, which would otherwise let that through.
bool PngChunksFit(const uint8_t *data, size_t size) {
    const bool indexed = PngColourType(data, size) == 3;
    uint64_t paletteEntries = 0;
    bool fit = true;
    const bool whole = WalkPngChunks(data, size, [&](const PngChunk &chunk) {
        if (chunk.Is("PLTE"))
            paletteEntries = chunk.mLength / 3;
        if (indexed && chunk.Is("tRNS") && paletteEntries > 0 && chunk.mLength > paletteEntries)
            fit = false;
        return fit;
    });
    return whole && fit;
}

uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void AppendBigLong(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The decoder keeps an indexed PNG's palette in memory of 256 entries of which it fills only the
// file's: an index past them would read what that memory held. The copy's palettes hold all 256,
// the file's first and opaque black after them. False when no palette needs it.
bool WidenPngPalettes(const uint8_t *data, size_t size, std::vector<uint8_t> &out) {
    if (PngColourType(data, size) != 3)
        return false;
    bool widened = false;
    out.assign(data, data + 8);
    // Whole chunks are copied (a chunk cut short ends the walk), the rest of the file after them as it is.
    size_t copied = 8;
    WalkPngChunks(data, size, [&](const PngChunk &chunk) {
        if (chunk.mAt + 12 > size || chunk.mLength > size - chunk.mAt - 12)
            return false;
        const size_t length = static_cast<size_t>(chunk.mLength);
        if (chunk.Is("PLTE") && length % 3 == 0 && length < 768) {
            std::vector<uint8_t> widenedChunk(chunk.mType, chunk.mType + 4 + length);
            widenedChunk.resize(4 + 768, 0);
            AppendBigLong(out, 768);
            out.insert(out.end(), widenedChunk.begin(), widenedChunk.end());
            AppendBigLong(out, Crc32(widenedChunk.data(), widenedChunk.size()) ^ 0xFFFFFFFFu);
            widened = true;
        } else {
            out.insert(out.end(), data + chunk.mAt, data + chunk.mAt + 12 + length);
        }
        copied = chunk.mAt + 12 + length;
        return true;
    });
    out.insert(out.end(), data + copied, data + size);
    return widened;
}

bool PngStatedSize(const uint8_t *data, size_t size, int64_t &width, int64_t &height) {
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    width = BigLongAt(data + 16);
    height = BigLongAt(data + 20);
    return true;
}

// The samples of each colour type: grey, -, colour, index, grey and alpha, -, colour and alpha.
constexpr uint8_t kPngChannels[7] = {1, 0, 3, 1, 2, 0, 4};

// Deflate packs no more than 1032 bytes into one; the rows' filter bytes left aside.
bool PngHoldsItsPixels(const uint8_t *data, size_t size, const ImageInfo &info) {
    if (size < 26)
        return false;
    const uint64_t bits =
        data[25] < 7 && kPngChannels[data[25]] ? kPngChannels[data[25]] * uint64_t{data[24]} : 64;
    return (static_cast<uint64_t>(info.width) * bits + 7) / 8 * static_cast<uint64_t>(info.height) <=
           static_cast<uint64_t>(size) * 1032u;
}

// A grey or colour PNG carrying a transparency chunk before its image data has an alpha channel the
// decoder's header query does not count.
void PngAmendInfo(const uint8_t *data, size_t size, ImageInfo &info) {
    const int32_t type = PngColourType(data, size);
    if ((type != 0 && type != 2) || (info.channels != 1 && info.channels != 3))
        return;
    bool found = false;
    WalkPngChunks(data, size, [&](const PngChunk &chunk) {
        if (chunk.Is("IDAT"))
            return false;
        found = chunk.Is("tRNS");
        return !found;
    });
    if (found)
        ++info.channels;
}

// The decoder inflates the rows into one buffer, each row's samples and its filter byte.
uint64_t PngWorkBytes(const uint8_t *data, size_t size, const ImageInfo &info) {
    if (size < 26 || data[25] >= 7)
        return 0;
    const uint64_t rowBytes = (static_cast<uint64_t>(info.width) * data[24] + 7) / 8;
    return rowBytes * static_cast<uint64_t>(info.height) * kPngChannels[data[25]] +
           static_cast<uint64_t>(info.height);
}

int32_t PngDepth(const uint8_t *data, size_t size, const ImageInfo &) {
    if (size < 26)
        return 32;
    const int32_t bits = data[24];
    switch (data[25]) {
    case 0:
        return 32 + bits; // grey
    case 3:
        return bits; // indexed
    case 2:
        return 3 * bits; // colour
    case 4:
        return 2 * bits; // grey and alpha
    default:
        return 4 * bits; // colour and alpha
    }
}

// ---- BMP

// What a BMP's header says, read as the decoder reads it: a header of 12 bytes (OS/2) holds 16-bit
// sizes and no compression; the others 32-bit sizes, a negative height for rows stored from the top.
// The compression field is read unsigned: the decoder takes a value it does not know (6 or more,
// negative as it reads it) for no compression.
struct BmpHeader {
    int64_t offset = 0, header = 0, width = 0, height = 0, bits = 0, compression = 0;
    bool Read(const uint8_t *data, size_t size) {
        if (size < 26)
            return false;
        offset = static_cast<int32_t>(LittleLongAt(data + 10));
        header = static_cast<int32_t>(LittleLongAt(data + 14));
        if (header == 12) {
            width = LittleShortAt(data + 18);
            height = LittleShortAt(data + 20);
            bits = LittleShortAt(data + 24);
            return true;
        }
        if (size < 34)
            return false;
        width = static_cast<int32_t>(LittleLongAt(data + 18));
        height = static_cast<int32_t>(LittleLongAt(data + 22));
        bits = LittleShortAt(data + 28);
        compression = LittleLongAt(data + 30);
        return true;
    }
    // The decoder counts an OS/2 palette four entries short, (offset - 38) / 3: the copy it is given
    // holds twelve bytes more between palette and pixels, which puts the count right, for a palette
    // of up to the 256 entries it keeps.
    bool Os2Palette() const { return header == 12 && bits < 24 && offset >= 26 && (offset - 26) / 3 <= 256; }
    // The palette entries the decoder reads, from the copy it is given.
    int64_t PaletteEntries() const {
        if (header == 12)
            return Os2Palette() ? (offset - 26) / 3 : (offset - 38) / 3;
        return (offset - 14 - header) >> 2;
    }
};

bool BmpOpens(const uint8_t *data, size_t size) {
    return InputStartsWith(data, size, "BM");
}

bool BmpStatedSize(const uint8_t *data, size_t size, int64_t &width, int64_t &height) {
    BmpHeader bmp;
    if (!bmp.Read(data, size))
        return false;
    width = bmp.width;
    height = std::llabs(bmp.height);
    return true;
}

const char *BmpFormNotRead(const uint8_t *data, size_t size) {
    BmpHeader bmp;
    if (!bmp.Read(data, size))
        return nullptr;
    if (bmp.header == 16 || bmp.header == 64)
        return "with an OS/2 2 header";
    if (bmp.header == 12)
        return nullptr;
    switch (bmp.compression) {
    case 1:
    case 2:
        return "coded in runs (RLE)";
    case 4:
        return "holding a JPEG image";
    case 5:
        return "holding a PNG image";
    case 0:
    case 3:
        return nullptr;
    default:
        return "with a compression it does not know (neither none, bit fields, RLE, JPEG nor PNG)";
    }
}

// The decoder keeps a BMP's palette in memory of 256 entries and fills only the entries the file
// holds (as many as lie between the header and the pixels): a pixel past them would show what that
// memory held, and so would every pixel when the pixels start inside the header. A height of -2^31
// it makes positive, which overflows.
bool BmpSafe(const uint8_t *data, size_t size) {
    BmpHeader bmp;
    if (!bmp.Read(data, size))
        return true;
    if (bmp.height == INT32_MIN)
        return false;
    const int64_t width = bmp.width, height = std::llabs(bmp.height), bits = bmp.bits;
    if (bits != 1 && bits != 4 && bits != 8)
        return true; // no palette, or a depth the decoder refuses
    // The decoder's own count of palette entries, rounding as it does, in the copy it is given.
    const int64_t offset = bmp.offset;
    const int64_t entries = bmp.PaletteEntries();
    if (entries < 0)
        return false;
    if (entries == 0 || entries > 256 || entries >= (int64_t(1) << bits) || width < 1 || width > (1 << 24))
        return true;
    const int64_t rowBytes = bits == 1 ? (width + 7) >> 3 : bits == 4 ? (width + 1) >> 1 : width;
    const int64_t stride = rowBytes + ((-rowBytes) & 3);
    // Bytes past the end read as zero, which is in the palette.
    for (int64_t row = 0; row < height; ++row) {
        const int64_t start = offset + row * stride;
        if (start >= static_cast<int64_t>(size))
            break;
        for (int64_t x = 0; x < width; ++x) {
            const int64_t at = start + (bits == 8 ? x : bits == 4 ? x / 2 : x / 8);
            if (at >= static_cast<int64_t>(size))
                break;
            const uint8_t byte = data[at];
            const int64_t index = bits == 8   ? byte
                                  : bits == 4 ? (x % 2 ? byte & 15 : byte >> 4)
                                              : (byte >> (7 - x % 8)) & 1;
            if (index >= entries)
                return false;
        }
    }
    return true;
}

// The decoder's header query gives a height stored from the top as it is, negative.
void BmpAmendInfo(const uint8_t *, size_t, ImageInfo &info) {
    if (info.height < 0 && info.height != INT32_MIN)
        info.height = -info.height;
}

// An uncompressed BMP holds every row, padded to four bytes, but for the last row's padding, which
// the decoder never reads; RLE, JPEG and PNG ones and depths the decoder refuses it fails in any
// case. A compression it does not know it reads as none.
bool BmpHoldsItsPixels(const uint8_t *data, size_t size, const ImageInfo &info) {
    BmpHeader bmp;
    if (!bmp.Read(data, size))
        return false;
    const bool decoderFails = bmp.compression == 1 || bmp.compression == 2 || bmp.compression == 4 ||
                              bmp.compression == 5;
    if (decoderFails || (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8 && bmp.bits != 16 && bmp.bits != 24 &&
                         bmp.bits != 32))
        return true;
    // The colour masks of a bit-field image of 16 or 32 bits follow a header of 40 bytes.
    const bool masks = bmp.header == 40 && bmp.compression == 3 && (bmp.bits == 16 || bmp.bits == 32);
    const uint64_t headerEnd = 14 + static_cast<uint64_t>(bmp.header) + (masks ? 12 : 0);
    const uint64_t offset = static_cast<uint64_t>(bmp.offset < 0 ? 0 : bmp.offset);
    const uint64_t width = static_cast<uint64_t>(info.width), height = static_cast<uint64_t>(info.height);
    const uint64_t bits = static_cast<uint64_t>(bmp.bits);
    const uint64_t stride = (width * bits + 31) / 32 * 4, rowBytes = (width * bits + 7) / 8;
    return (offset > headerEnd ? offset : headerEnd) + stride * (height - 1) + rowBytes <= size;
}

int32_t BmpDepth(const uint8_t *data, size_t size, const ImageInfo &) {
    BmpHeader bmp;
    return bmp.Read(data, size) ? static_cast<int32_t>(bmp.bits) : 32;
}

bool BmpPrepare(const uint8_t *data, size_t size, std::vector<uint8_t> &copy) {
    BmpHeader bmp;
    if (!bmp.Read(data, size) || !bmp.Os2Palette())
        return false;
    const size_t paletteEnd = 26 + static_cast<size_t>((bmp.offset - 26) / 3 * 3);
    if (paletteEnd > size || bmp.offset > INT32_MAX - 12)
        return false;
    copy.reserve(size + 12);
    copy.assign(data, data + paletteEnd);
    copy.resize(paletteEnd + 12, 0);
    copy.insert(copy.end(), data + paletteEnd, data + size);
    const uint32_t offset = static_cast<uint32_t>(bmp.offset) + 12;
    for (size_t i = 0; i < 4; ++i)
        copy[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
    return true;
}

// ---- GIF

bool GifOpens(const uint8_t *data, size_t size) {
    return InputStartsWith(data, size, "GIF8");
}

bool GifStatedSize(const uint8_t *data, size_t size, int64_t &width, int64_t &height) {
    if (size < 10)
        return false;
    width = LittleShortAt(data + 6);
    height = LittleShortAt(data + 8);
    return true;
}

// The pixels the coded data of an image (its LZW code size, then sub-blocks) gives, as the decoder
// reads it, up to the limit; -1 where the decoder fails (no clear code first, a code it has not made).
int64_t GifCodedPixels(const uint8_t *data, size_t size, size_t at, int64_t limit) {
    const auto byte = [data, size](size_t i) -> uint32_t { return i < size ? data[i] : 0; };
    const uint32_t lzwSize = byte(at++);
    if (lzwSize > 12)
        return -1;
    // The length of each code's string: the decoder keeps 8192 codes, never clearing them.
    uint16_t lengths[8192];
    const int32_t clear = 1 << lzwSize;
    for (int32_t code = 0; code < 8192; ++code)
        lengths[code] = 1;
    int32_t codeSize = static_cast<int32_t>(lzwSize) + 1, codeMask = (1 << codeSize) - 1;
    int32_t available = clear + 2, oldCode = -1, validBits = 0;
    uint32_t bits = 0, blockLeft = 0;
    bool cleared = false;
    int64_t pixels = 0;
    while (pixels < limit) {
        if (validBits < codeSize) {
            if (blockLeft == 0 && (blockLeft = byte(at++)) == 0)
                return pixels;
            --blockLeft;
            bits |= byte(at++) << validBits;
            validBits += 8;
            continue;
        }
        const int32_t code = static_cast<int32_t>(bits & static_cast<uint32_t>(codeMask));
        bits >>= codeSize;
        validBits -= codeSize;
        if (code == clear) {
            codeSize = static_cast<int32_t>(lzwSize) + 1;
            codeMask = (1 << codeSize) - 1;
            available = clear + 2;
            oldCode = -1;
            cleared = true;
        } else if (code == clear + 1) {
            return pixels;
        } else if (code <= available && cleared) {
            if (oldCode >= 0) {
                if (available >= 8192)
                    return -1;
                lengths[available++] = static_cast<uint16_t>(lengths[oldCode] + 1);
            } else if (code == available) {
                return -1;
            }
            pixels += lengths[code];
            if ((available & codeMask) == 0 && available <= 0x0FFF) {
                ++codeSize;
                codeMask = (1 << codeSize) - 1;
            }
            oldCode = code;
        } else {
            return -1;
        }
    }
    return pixels;
}

// The decoder sets aside nine bytes for each pixel of the canvas, whatever the file holds; where no
// image lies, the canvas stays transparent black. Up to 4096 x 4096 pixels of the canvas may lie
// outside what the first image's coded data fills; the image's own pixels its bytes must give.
bool GifHoldsItsPixels(const uint8_t *data, size_t size, const ImageInfo &info) {
    constexpr int64_t kFreeCanvas = int64_t{1} << 24;
    const int64_t canvas = static_cast<int64_t>(info.width) * info.height;
    if (canvas <= kFreeCanvas)
        return true;
    if (size < 13)
        return false;
    size_t at = 13 + (data[10] & 0x80 ? size_t{3} << ((data[10] & 7) + 1) : 0);
    while (at < size) {
        const uint8_t tag = data[at++];
        if (tag == 0x21) { // an extension: a label, then sub-blocks
            for (++at; at < size && data[at] != 0; at += size_t{data[at]} + 1) {
            }
            ++at;
        } else if (tag == 0x2C) { // the image: its place and size, a palette of its own, its data
            if (at + 9 > size)
                return false;
            const int64_t pixels = int64_t{LittleShortAt(data + at + 4)} * LittleShortAt(data + at + 6);
            const uint8_t flags = data[at + 8];
            at += 9 + (flags & 0x80 ? size_t{3} << ((flags & 7) + 1) : 0);
            const int64_t coded = GifCodedPixels(data, size, at, pixels);
            return coded >= 0 && canvas - coded <= kFreeCanvas;
        } else {
            return false; // the end, or damage: no image, which the decoder fails
        }
    }
    return false;
}

int32_t GifDepth(const uint8_t *, size_t, const ImageInfo &) {
    return 8;
}

// ---- PSD

uint32_t BigShortAt(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

bool PsdOpens(const uint8_t *data, size_t size) {
    return InputStartsWith(data, size, "8BPS");
}

bool PsdStatedSize(const uint8_t *data, size_t size, int64_t &width, int64_t &height) {
    if (size < 22)
        return false;
    height = BigLongAt(data + 14);
    width = BigLongAt(data + 18);
    return true;
}

// Where a PSD's pixel data starts, after its three sections (each a length and that many bytes) and
// its compression, which it sets; 0 when the file does not hold them.
size_t PsdPixelsAt(const uint8_t *data, size_t size, uint32_t &compression) {
    size_t at = 26;
    for (int section = 0; section < 3; ++section) {
        if (at + 4 > size)
            return 0;
        const uint64_t length = BigLongAt(data + at);
        if (length > size - at - 4)
            return 0;
        at += 4 + static_cast<size_t>(length);
    }
    if (at + 2 > size)
        return 0;
    compression = BigShortAt(data + at);
    return at + 2;
}

// One channel's PackBits runs as the decoder reads them through a whole plane: a count byte, then
// that many plus one bytes as they are, or (257 minus it) copies of one byte; 128 is skipped. Bytes
// past the end read as zero.
class PsdRuns {
public:
    PsdRuns(const uint8_t *data, size_t size, uint64_t at) : mData(data), mSize(size), mAt(at) {}
    uint64_t At() const { return mAt; }
    // Whether every sample still to come reads as zero: past the end, and no copies of a byte due.
    bool Exhausted() const { return mAt >= mSize && (mLeft == 0 || mLiteral); }
    // The next sample; false when the runs are damaged (a run past the plane's end, which the
    // decoder fails).
    bool Next(uint64_t pixelsLeft, uint32_t &sample) {
        while (mLeft == 0) {
            uint32_t length = Byte();
            if (length == 128)
                continue;
            mLiteral = length < 128;
            length = mLiteral ? length + 1 : 257 - length;
            if (length > pixelsLeft)
                return false;
            mLeft = length;
            if (!mLiteral)
                mValue = Byte();
        }
        --mLeft;
        sample = mLiteral ? Byte() : mValue;
        return true;
    }

private:
    uint32_t Byte() { return mAt < mSize ? mData[mAt++] : (++mAt, 0u); }
    const uint8_t *mData;
    size_t mSize;
    uint64_t mAt;
    uint32_t mLeft = 0;
    bool mLiteral = false;
    uint32_t mValue = 0;
};

// The decoder takes the colour of a semi-transparent pixel of four channels or more for one blended
// over white and takes the white out: colour' = 255 - (255 - colour) * 255 / alpha (65535 for 16-bit
// samples), converted from a float. A colour darker than 255 - alpha gives a negative value, which
// the conversion leaves undefined. False for such a pixel. Reads the samples as the decoder does:
// the first four channels' planes, stored raw or (8-bit only) as PackBits runs through each whole
// plane, bytes past the end read as zero (alpha zero, which it leaves alone).
bool PsdBlendsDefined(const uint8_t *data, size_t size) {
    if (size < 26)
        return true;
    const uint32_t channels = BigShortAt(data + 12);
    const uint64_t height = BigLongAt(data + 14), width = BigLongAt(data + 18);
    const uint32_t depth = BigShortAt(data + 22);
    if (channels < 4 || channels > 16 || (depth != 8 && depth != 16) || width == 0 || height == 0)
        return true; // nothing taken out, or a file the decoder refuses
    uint32_t compression = 0;
    size_t at = PsdPixelsAt(data, size, compression);
    if (at == 0 || compression > 1 || (compression == 1 && depth == 16))
        return true; // the decoder fails, or the form is refused before
    const uint64_t pixels = width * height;
    const uint32_t full = depth == 16 ? 65535 : 255;
    const auto defined = [full](uint32_t colour, uint32_t alpha) {
        return alpha == 0 || alpha == full || colour + alpha >= full;
    };
    if (compression == 0) {
        // Sample by sample as the decoder reads them, byte by byte: a byte past the end reads as
        // zero, so a sample cut in half is the half the file holds.
        const uint64_t sampleBytes = depth / 8, plane = pixels * sampleBytes;
        const auto byte = [data, size](uint64_t i) -> uint32_t { return i < size ? data[i] : 0; };
        const auto sample = [&](uint64_t channel, uint64_t pixel) -> uint32_t {
            const uint64_t i = at + channel * plane + pixel * sampleBytes;
            return sampleBytes == 2 ? byte(i) << 8 | byte(i + 1) : byte(i);
        };
        // Only pixels with a byte of their alpha in the file can be semi-transparent.
        const uint64_t alphaAt = at + 3 * plane;
        const uint64_t inFile = alphaAt < size ? (size - alphaAt + sampleBytes - 1) / sampleBytes : 0;
        for (uint64_t pixel = 0; pixel < inFile && pixel < pixels; ++pixel) {
            const uint32_t alpha = sample(3, pixel);
            for (uint64_t c = 0; c < 3; ++c)
                if (!defined(sample(c, pixel), alpha))
                    return false;
        }
        return true;
    }
    // Runs: a count of bytes for each row of each channel, then each channel's runs in turn. The
    // alpha runs start where the third channel's end.
    PsdRuns runs[4] = {
        {data, size, at + 2 * height * channels}, {data, size, 0}, {data, size, 0}, {data, size, 0}};
    for (size_t channel = 1; channel < 4; ++channel) {
        PsdRuns skip = runs[channel - 1];
        for (uint64_t pixel = 0; pixel < pixels; ++pixel) {
            if (skip.At() >= size)
                return true; // the rest reads as zeros: alpha zero
            uint32_t sample = 0;
            if (!skip.Next(pixels - pixel, sample))
                return true; // the decoder fails
        }
        runs[channel] = PsdRuns(data, size, skip.At());
    }
    for (uint64_t pixel = 0; pixel < pixels && !runs[3].Exhausted(); ++pixel) {
        uint32_t samples[4] = {};
        for (size_t c = 0; c < 4; ++c)
            if (!runs[c].Next(pixels - pixel, samples[c]))
                return true;
        for (size_t c = 0; c < 3; ++c)
            if (!defined(samples[c], samples[3]))
                return false;
    }
    return true;
}

// Stored raw, the first four channels' planes are read whole; a cut file is refused as a cut BMP is.
// As runs, a count of bytes for each row of each channel, then each of those planes in runs of at
// most 128 samples of two bytes each.
bool PsdHoldsItsPixels(const uint8_t *data, size_t size, const ImageInfo &) {
    uint32_t compression = 0;
    const size_t at = PsdPixelsAt(data, size, compression);
    if (at == 0)
        return false;
    const uint64_t channels = BigShortAt(data + 12), planes = channels < 4 ? channels : 4;
    const uint64_t height = BigLongAt(data + 14), pixels = BigLongAt(data + 18) * height;
    const uint64_t sampleBytes = BigShortAt(data + 22) == 16 ? 2 : 1;
    const uint64_t body = compression == 0 ? planes * pixels * sampleBytes
                                           : 2 * height * channels + planes * 2 * ((pixels + 127) / 128);
    return at + body <= size;
}

const char *PsdFormNotRead(const uint8_t *data, size_t size) {
    if (size < 26)
        return nullptr;
    if (BigShortAt(data + 4) == 2)
        return "in the large-document form (PSB)";
    static const char *const kModes[10] = {"of one bit a pixel (bitmap)",
                                           "in greyscale",
                                           "of indexed colour",
                                           nullptr,
                                           "in CMYK colour",
                                           nullptr,
                                           nullptr,
                                           "of several channels (multichannel)",
                                           "in duotone",
                                           "in Lab colour"};
    const uint32_t depth = BigShortAt(data + 22), mode = BigShortAt(data + 24);
    if (mode != 3)
        return mode < 10 && kModes[mode] ? kModes[mode] : nullptr;
    if (depth == 1 || depth == 32)
        return depth == 1 ? "of 1-bit samples" : "of 32-bit samples";
    uint32_t compression = 0;
    if (PsdPixelsAt(data, size, compression) != 0) {
        if (compression == 2 || compression == 3)
            return "compressed with ZIP";
        // The decoder reads 16-bit samples coded in runs as bytes.
        if (compression == 1 && depth == 16)
            return "of 16-bit samples coded in runs";
    }
    // What a cut file lacks is refused as a cut, not for the pixels it lacks.
    if (PsdHoldsItsPixels(data, size, ImageInfo{}) && !PsdBlendsDefined(data, size))
        return "whose semi-transparent pixels are darker than the white matte the decoder takes out of them";
    return nullptr;
}

int32_t PsdDepth(const uint8_t *, size_t, const ImageInfo &) {
    return 32;
}

// ---- TGA

// A TGA holds every pixel, plainly or in runs of at most 128 pixels each.
bool TgaHoldsItsPixels(const uint8_t *data, size_t size, const ImageInfo &info) {
    if (size < 18)
        return false;
    const uint64_t pixels = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
    const uint64_t pixelBytes = (static_cast<uint64_t>(data[16]) + 7) / 8;
    const uint64_t mapLength = static_cast<uint64_t>(data[5]) | static_cast<uint64_t>(data[6]) << 8;
    const uint64_t mapBytes = data[1] ? mapLength * ((static_cast<uint64_t>(data[7]) + 7) / 8) : 0;
    const bool runs = data[2] >= 9;
    const uint64_t body = runs ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return 18 + static_cast<uint64_t>(data[0]) + mapBytes + body <= static_cast<uint64_t>(size);
}

// The header alone tells the kind; a colour-mapped image stores indices.
int32_t TgaDepth(const uint8_t *data, size_t size, const ImageInfo &) {
    if (size > 18) {
        const uint8_t type = data[2];
        if (type == 1 || type == 9 || type == 2 || type == 10)
            return data[16];
        if (type == 3 || type == 11)
            return 32 + data[16];
    }
    return 32;
}

// ---- PNM, read by our own reader

bool PnmStatedSize(const uint8_t *data, size_t size, int64_t &width, int64_t &height) {
    PnmImage pnm;
    if (!pnm.ReadHeader(data, size))
        return false;
    width = pnm.Width();
    height = pnm.Height();
    return true;
}

// Every PNM signature, "P1" to "P6" and a white space: the bitmap and the text forms are PNM too,
// forms our reader does not read.
bool PnmOpens(const uint8_t *data, size_t size) {
    if (PnmImage::HasSignature(data, size))
        return true;
    return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '4' &&
           (data[2] == ' ' || data[2] == '\t' || data[2] == '\n' || data[2] == '\r');
}

const char *PnmFormNotRead(const uint8_t *data, size_t size) {
    if (PnmImage::HasSignature(data, size))
        return nullptr;
    return data[1] == '4' ? "that is a bitmap (P4, one bit a pixel)" : "stored as text (P1, P2 or P3)";
}

int32_t PnmDepth(const uint8_t *, size_t, const ImageInfo &info) {
    return info.channels == 1 ? 32 + info.bits : 3 * info.bits;
}

// ---- Formats the decoder knows that the import does not read

bool HdrOpens(const uint8_t *data, size_t size) {
    return InputStartsWith(data, size, "#?RADIANCE\n") || InputStartsWith(data, size, "#?RGBE\n");
}

bool PicOpens(const uint8_t *data, size_t size) {
    return InputStartsWith(data, size, "\x53\x80\xF6\x34");
}

using FormatReader = ImageFormat::Reader;

// Every format the decoder knows, in the order it tries them; TGA, which opens with no signature,
// last. Formats the decoder's build leaves out (STBI_NO_*) where it is compiled from its header are
// those read by nothing here.
const ImageFormat kImageFormats[] = {
    {.mName = "JPEG",
     .mOpens = JpegOpens,
     .mReader = FormatReader::kDecoder,
     .mFormNotRead = JpegFormNotRead,
     .mSafe = JpegIsSafeToDecode,
     .mHoldsItsPixels = JpegHoldsItsPixels,
     .mDecodedChannels = 4,
     .mDepth = JpegDepth},
    {.mName = "PNG",
     .mOpens = IsPng,
     .mReader = FormatReader::kDecoder,
     .mStatedSize = PngStatedSize,
     .mSafe = PngChunksFit,
     .mAmendInfo = PngAmendInfo,
     .mHoldsItsPixels = PngHoldsItsPixels,
     .mWorkBytes = PngWorkBytes,
     .mDepth = PngDepth,
     .mPrepare = WidenPngPalettes},
    {.mName = "BMP",
     .mOpens = BmpOpens,
     .mReader = FormatReader::kDecoder,
     .mStatedSize = BmpStatedSize,
     .mFormNotRead = BmpFormNotRead,
     .mSafe = BmpSafe,
     .mAmendInfo = BmpAmendInfo,
     .mHoldsItsPixels = BmpHoldsItsPixels,
     .mDepth = BmpDepth,
     .mPrepare = BmpPrepare},
    {.mName = "GIF",
     .mOpens = GifOpens,
     .mReader = FormatReader::kDecoder,
     .mStatedSize = GifStatedSize,
     .mHoldsItsPixels = GifHoldsItsPixels,
     .mDecodedChannels = 4,
     .mDepth = GifDepth},
    {.mName = "PSD",
     .mOpens = PsdOpens,
     .mReader = FormatReader::kDecoder,
     .mStatedSize = PsdStatedSize,
     .mFormNotRead = PsdFormNotRead,
     .mHoldsItsPixels = PsdHoldsItsPixels,
     .mDecodedChannels = 4,
     .mDepth = PsdDepth},
    {.mName = "Softimage PIC", .mOpens = PicOpens, .mReader = FormatReader::kNone},
    {.mName = "PNM",
     .mOpens = PnmOpens,
     .mReader = FormatReader::kOwnReader,
     .mStatedSize = PnmStatedSize,
     .mFormNotRead = PnmFormNotRead,
     .mDepth = PnmDepth},
    {.mName = "Radiance HDR", .mOpens = HdrOpens, .mReader = FormatReader::kNone},
    {.mName = "TGA",
     .mOpens = nullptr,
     .mReader = FormatReader::kDecoder,
     .mHoldsItsPixels = TgaHoldsItsPixels,
     .mDepth = TgaDepth},
};

} // namespace

const ImageFormat &ImageFormat::Of(const uint8_t *data, size_t size) {
    constexpr size_t kCount = sizeof kImageFormats / sizeof kImageFormats[0];
    for (size_t i = 0; i + 1 < kCount; ++i)
        if (data && kImageFormats[i].mOpens(data, size))
            return kImageFormats[i];
    return kImageFormats[kCount - 1];
}

} // namespace ImageImport
