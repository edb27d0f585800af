/*
 * Parses a text model word by word from one stream and passes each mesh with vertices to the
 * target. Import opens the stream, lets CheckText scan and rewind it, then calls ReadChunk until
 * no word is left; an OBJECT word leads through ReadObject and ReadObjectData to ReadSurface. The
 * stream position is shared state: each reader goes on where the last one stopped. Indexes gather
 * in a static group of StaticMesh, so a group must be ended before the next begins. A damaged
 * object ends in an exception that ReadObject catches, and the import goes on after it.
 */
#include "logo/ImportModelAC.h"

#include "logo/Core/LocalizedFile.h"
#include "logo/Core/LogChannel.h"
#include "logo/Core/SFile.h"
#include "logo/Core/osExcept.h"
#include "logo/Rendering/StaticMesh.h"

#include <cstring>
#include <string>

namespace Tovik {

namespace {

const LogChannel gImportModelACLog("ImportModelAC");

// The largest index a 2-byte index buffer holds.
constexpr int64_t kLargest16BitIndex = 65535;

// Ends the current object only: the exception unwinds to the handler in ReadObject.
[[noreturn]] void Damaged(const char *model, const char *object, const char *what) {
    gImportModelACLog.Error("%s: object \"%s\" is damaged (%s); it is left out", model, object, what);
    throw osExcept(what, 0, __FILE__, __LINE__);
}

} // namespace

ImportModelAC::~ImportModelAC() {
    delete mStream;
}

void ImportModelAC::Import(const char *name) {
    delete mStream;
    // Cleared at once, because the opening below may throw and the destructor would then delete
    // the old stream again.
    mStream = nullptr;
    // Only the pointer is kept, for the readers' messages, so the name must stay valid while
    // Import runs.
    mModelName = name;
    try {
        mStream = OpenFileStream(std::string(LocalizedPath(name)).c_str(), 'r');
    } catch (...) {
        const std::string withExtension = std::string(name) + ".ac";
        try {
            mStream = OpenFileStream(std::string(LocalizedPath(withExtension.c_str())).c_str(), 'r');
        } catch (...) {
            gImportModelACLog.Error("the model \"%s\" cannot be opened (nor \"%s\")", name,
                                    withExtension.c_str());
            throw;
        }
    }
    try {
        CheckText(name);
    } catch (...) {
        // A stream that cannot be read ahead is read as it comes.
    }
    // Four characters and the closing zero; "AC3Db" gives "AC3D" here and 'b' as the version.
    char header[5] = {};
    char version = 0;
    SStream::ScanFormat(mStream, "%4s%c", header, &version);
    // A file without the header word is read all the same.
    while (!ReadChunk()) {
    }
    delete mStream;
    mStream = nullptr;
}

void ImportModelAC::CheckText(const char *name) {
    // A model is text: a control character other than white space, or a byte that is not UTF-8,
    // marks a damaged file. It is read all the same, as far as it reads.
    const int32_t start = mStream->Tell();
    const int32_t length = mStream->GetLength();
    unsigned char buffer[4096];
    int32_t offset = 0;
    // Continuation bytes still due. The count outlives the buffer, so a character split between
    // two reads is still checked as one.
    int32_t continuation = 0;
    // Where the character being read began: a broken sequence is reported at its first byte.
    int32_t characterStart = 0;
    while (offset < length) {
        uint32_t got = 0;
        mStream->Read(buffer, sizeof(buffer), &got);
        // Ends the loop when the stream delivers less than its stated length.
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; ++i) {
            const unsigned char c = buffer[i];
            const int32_t at = offset + static_cast<int32_t>(i);
            if (continuation <= 0)
                characterStart = at;
            bool bad;
            if (continuation > 0) {
                bad = (c & 0xC0) != 0x80;
                --continuation;
            } else if (c < 0x80) {
                bad = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
            } else {
                // The lead byte's high bits tell how many bytes follow: 0xC3 gives 1, 0xE2 gives
                // 2, 0xF0 gives 3. A stray continuation byte such as 0x80 gives -1 and is bad.
                continuation = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
                bad = continuation < 0;
            }
            if (bad) {
                gImportModelACLog.Error("the model \"%s\" is damaged: byte %d is not text", name, static_cast<int>(characterStart));
                mStream->Seek(start, true);
                return;
            }
        }
        offset += static_cast<int32_t>(got);
    }
    mStream->Seek(start, true);
}

void ImportModelAC::StripQuotes(char *text) {
    // The ranges overlap, hence memmove; strlen(text) bytes from text + 1 include the closing
    // zero. A text of one quote becomes empty, and the length test below then keeps the index from
    // going under zero.
    if (text[0] == '"')
        std::memmove(text, text + 1, std::strlen(text));
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '"')
        text[length - 1] = 0;
}

void ImportModelAC::SkipLine() {
    mStream->ReadLine();
}

int64_t ImportModelAC::Remaining() {
    // The readers hold counts from the file against this before they allocate or loop.
    const int64_t left = static_cast<int64_t>(mStream->GetLength()) - mStream->Tell();
    return left > 0 ? left : 0;
}

bool ImportModelAC::ReadChunk() {
    char word[21] = {};
    // The width leaves room for the closing zero. An unknown word is dropped alone, and the rest
    // of its line is tried word by word.
    if (SStream::ScanFormat(mStream, "%20s", word) != 1)
        return true;
    if (std::strcmp(word, "MATERIAL") == 0)
        ReadMaterial();
    else if (std::strcmp(word, "OBJECT") == 0)
        ReadObject();
    return false;
}

void ImportModelAC::ReadMaterial() {
    // The values are read past, not kept: the meshes carry no material.
    char name[101] = {};
    float f[14] = {};
    int32_t shininess = 0;
    const int32_t matched = SStream::ScanFormat(
        mStream, "%100s rgb %f %f %f  amb %f %f %f  emis %f %f %f  spec %f %f %f  shi %d  trans %f", name, &f[0],
        &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &shininess, &f[12]);
    // A full line assigns 15 items: the name, 13 floats and one integer.
    if (matched < 15)
        SStream::ScanFormat(mStream, "%100s rgb %f %f %f", name, &f[0], &f[1], &f[2]);
}

void ImportModelAC::ReadObject() {
    char name[101] = {};
    char type[21] = {};
    char word[31] = {};
    StaticMesh *mesh = nullptr;
    // Set by ReadObjectData through the reference, so that the handler below knows whether a group
    // must still be ended.
    bool groupOpen = false;
    try {
        SStream::ScanFormat(mStream, "%20s", type);
        const int32_t start = mStream->Tell();
        // First pass: the object's name.
        while (SStream::ScanFormat(mStream, "%30s", word) == 1) {
            if (std::strcmp(word, "name") == 0 && SStream::ScanFormat(mStream, "%100s", name) == 1) {
                StripQuotes(name);
                break;
            }
            // The object's own lines end at "kids"; looking further would take the name of a later
            // object.
            if (std::strcmp(word, "kids") == 0)
                break;
            SkipLine();
        }
        // The second pass reads the same lines again, now with the name at hand for its messages.
        mStream->Seek(start, true);
        mesh = new StaticMesh;
        ReadObjectData(mesh, name, groupOpen);
        if (mesh->GetVertexCount() <= 0) {
            // The world and group objects have no vertices: they leave nothing.
            delete mesh;
            return;
        }
        mesh->ComputeNormals();
        StaticMesh *delivered = mesh;
        // Cleared before the hand-over, so the handler does not delete a mesh already given to the
        // target.
        mesh = nullptr;
        mTarget->AddObject(delivered, String_(name));
    } catch (...) {
        if (groupOpen)
            StaticMesh::EndGroup(nullptr);
        delete mesh;
        // Resynchronise at the object's end.
        while (SStream::ScanFormat(mStream, "%30s", word) == 1) {
            // The line goes first, so the number after "kids" is consumed before the loop ends.
            SkipLine();
            if (std::strcmp(word, "kids") == 0)
                break;
        }
    }
}

void ImportModelAC::ReadObjectData(StaticMesh *mesh, const char *name, bool &groupOpen) {
    char word[31] = {};
    while (SStream::ScanFormat(mStream, "%30s", word) == 1) {
        int32_t n = 0;
        if (std::strcmp(word, "kids") == 0) {
            // Child objects follow as further OBJECT words, which ReadChunk meets in turn; this is
            // why the count itself is not used.
            if (SStream::ScanFormat(mStream, "%d", &n) == 1)
                return;
        } else if (std::strcmp(word, "data") == 0) {
            if (SStream::ScanFormat(mStream, "%d", &n) == 1) {
                if (n < 0 || n > Remaining())
                    Damaged(mModelName, name, "data length");
                if (n > 0) {
                    char conversion[32];
                    // For n = 12 this makes "%*12c", which passes over 12 bytes, line breaks
                    // included, and stores nothing. The line break after the count is the first of
                    // them.
                    std::snprintf(conversion, sizeof conversion, "%%*%dc", n);
                    SStream::ScanFormat(mStream, conversion);
                }
            }
        } else if (std::strcmp(word, "numvert") == 0) {
            if (SStream::ScanFormat(mStream, "%d", &n) == 1) {
                // A vertex line takes at least six bytes ("0 0 0\n").
                if (n < 0 || n > Remaining() / 6 + 1)
                    Damaged(mModelName, name, "vertex count");
                if (!mesh->SetVertexCount(n))
                    Damaged(mModelName, name, "no memory for its vertices");
                float *positions = mesh->GetPositions(true);
                if (n > 0 && !positions)
                    Damaged(mModelName, name, "no memory for its vertices");
                for (int32_t i = 0; i < n; ++i)
                    if (SStream::ScanFormat(mStream, "%f %f %f", &positions[3 * i], &positions[3 * i + 1],
                                            &positions[3 * i + 2]) != 3)
                        Damaged(mModelName, name, "a vertex does not read");
            }
        } else if (std::strcmp(word, "numsurf") == 0) {
            if (SStream::ScanFormat(mStream, "%d", &n) == 1) {
                // A surface takes at least "SURF 0\nrefs 3\n" and three references.
                if (n < 0 || n > Remaining() / 10 + 1)
                    Damaged(mModelName, name, "surface count");
                StaticMesh::BeginGroup();
                groupOpen = true;
                StaticMesh::SetPrimitiveType(1);
                // References are checked against the vertex count, so "numvert" must come before
                // "numsurf" in the object.
                for (int32_t i = 0; i < n; ++i)
                    ReadSurface(mesh, name);
                StaticMesh::EndGroup(mesh);
                groupOpen = false;
            }
        }
        // Drops the rest of the line, which is also how words not handled here are passed over.
        SkipLine();
    }
}

void ImportModelAC::ReadSurface(StaticMesh *mesh, const char *name) {
    char word[51] = {};
    int32_t flags = 0;
    for (;;) {
        if (SStream::ScanFormat(mStream, "%50s", word) != 1)
            return;
        if (std::strcmp(word, "SURF") == 0 && SStream::ScanFormat(mStream, "%d", &flags) == 1)
            break;
        SkipLine();
    }
    // Only polygons (0) and closed lines (1) become triangles.
    if ((flags & 15) > 1) {
        // The surface's remaining lines stay in the stream; the next search for SURF, or the loop
        // in ReadObjectData, passes over them.
        SkipLine();
        return;
    }
    int32_t r = 0;
    for (;;) {
        if (SStream::ScanFormat(mStream, "%50s", word) != 1) {
            SkipLine();
            return;
        }
        if (std::strcmp(word, "refs") == 0 && SStream::ScanFormat(mStream, "%d", &r) == 1)
            break;
        SkipLine();
    }
    // Fewer than three references make no triangle, and the subtraction of 2 below needs r to be
    // at least 3.
    if (r <= 2) {
        SkipLine();
        return;
    }
    // A reference line takes at least two bytes.
    if (r > Remaining() / 2 + 1)
        Damaged(mModelName, name, "reference count");
    const int32_t vertices = mesh->GetVertexCount();
    // Earlier surfaces of the group already fill the indexes below base; this one is written after
    // them.
    const uint64_t base = StaticMesh::GetIndexCount();
    // A polygon of r corners gives r - 2 triangles: a quad after 6 indexes needs 6 + 3 * 2 = 12.
    const uint64_t total = base + 3 * (static_cast<uint64_t>(r) - 2);
    // Keeps the total within 32 bits even when counted in bytes, at four bytes an index.
    if (total > UINT32_MAX / 4)
        Damaged(mModelName, name, "reference count");
    // Past 65535 the indexes are 32 bits wide; a mesh's groups all take the width of its vertex count.
    const bool wide = vertices - 1 > kLargest16BitIndex;
    uint16_t *indexes16 = nullptr;
    uint32_t *indexes32 = nullptr;
    if (wide)
        indexes32 = StaticMesh::GetIndexes32(static_cast<uint32_t>(total));
    else
        indexes16 = StaticMesh::GetIndexes16(static_cast<uint32_t>(total));
    if (!indexes16 && !indexes32)
        Damaged(mModelName, name, "no memory for its indexes");
    uint64_t at = base;
    auto append = [&](int32_t v) {
        if (indexes32)
            indexes32[at++] = static_cast<uint32_t>(v);
        else
            indexes16[at++] = static_cast<uint16_t>(v);
    };
    auto readReference = [&]() {
        int32_t v = 0;
        // Suppressed conversions are not counted, so 1 means that the index was read; the two
        // floats after it are passed over.
        if (SStream::ScanFormat(mStream, "%d %*f %*f", &v) != 1)
            Damaged(mModelName, name, "a vertex reference does not read");
        // Keeps each stored index inside the mesh's vertices, and so inside 16 bits when the
        // narrow buffer is in use.
        if (v < 0 || v >= vertices)
            Damaged(mModelName, name, "a vertex reference lies outside its vertices");
        return v;
    };
    const int32_t a = readReference();
    int32_t b = readReference();
    int32_t c = readReference();
    append(a);
    append(b);
    append(c);
    // The polygon becomes the fan (a, b, c), (a, c, d), ... in the order of the file.
    for (int32_t i = 3; i < r; ++i) {
        // The last corner becomes the middle one: references 0 1 2 3 give (0, 1, 2) and (0, 2, 3),
        // filling exactly the indexes counted in total.
        b = c;
        c = readReference();
        append(a);
        append(b);
        append(c);
    }
}

} // namespace Tovik
