/*
 * Turns a shader source into a buffer of program text and, separately, loads a file that a program
 * text names. D3DXAssembleShader first tries the source as a file name through IsSafeName and
 * ReadProgramFile, and falls back to the source itself when that gives no text. LoadShaderName
 * applies the same name check but follows a directive inside the text and returns a bare block
 * instead of a buffer. Exceptions from opening or reading a file become a null pointer or a
 * failure code. The one state kept between calls is the set of file names already reported
 * missing.
 */
#include "Shared/DirectXCompat/dx8/D3DXShader.h"

#include "Shared/DirectXCompat/dx8/dxPrimitives.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/OpenFileStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unistd.h>

namespace Windows {

namespace {

constinit LogChannel gD3DXShaderLog("code", "D3DXShader", 4);

// A shader name stays inside "vtx_programs/": no parent folders, no absolute paths.
bool IsSafeName(const std::string &name) {
    // An empty name is refused too, so a null or empty source never leads to opening the folder
    // itself. The colon rules out drive letters.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Compares whole path segments, so "a/../b" is refused while "a/..b" passes. After the last
    // segment, start becomes size + 1 and ends the loop; a trailing slash just gives one empty
    // segment.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// A source is taken for a file name when it is one word with an extension; program text is several.
bool LooksLikeProgramFileName(const std::string &source) {
    return !source.empty() && source.find_first_of(" \t\r\n") == std::string::npos &&
           source.find('.') != std::string::npos;
}

// A program file the game lacks is an error the author must see, once per name: without it nothing
// that uses the program is drawn.
void ReportMissingProgramFile(const std::string &name, const char *path) {
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    {
        // The lock covers only the insertion, so the folder lookup and logging below run without
        // it. The second report of a name finds it in the set and returns.
        std::lock_guard<std::mutex> lock(reportedMutex);
        if (!reported.insert(name).second)
            return;
    }
    char folder[1024];
    if (!getcwd(folder, sizeof(folder)))
        std::snprintf(folder, sizeof(folder), ".");
    gD3DXShaderLog.Error("The program file \"%s\" is missing: looked for %s/%s", name.c_str(), folder, path);
}

// The text of the named program file, or null when there is none; the length is written.
char *ReadProgramFile(const std::string &name, int32_t *length) {
    char path[260];
    std::snprintf(path, sizeof(path), "vtx_programs/%s", name.c_str());
    // A copy: the localized path lives in a buffer that the next path call (the log's own) reuses.
    const std::string localized = LocalizedPath(path);
    std::unique_ptr<Tovik::SStream> stream;
    try {
        stream = Tovik::OpenFileStream(localized.c_str(), 'r', true);
    } catch (const std::exception &) {
        // Program text passed as the source also lands here, since no file bears such a name. Only
        // a source shaped like "water.vp" is reported; text with spaces or line breaks fails
        // quietly.
        if (LooksLikeProgramFileName(name))
            ReportMissingProgramFile(name, localized.c_str());
        return nullptr;
    }
    void *contents = nullptr;
    int32_t size = 0;
    Tovik::ReadStreamContents(*stream, &contents, &size, 1);
    // The terminator goes one past the bytes read, so the block must have room for size + 1.
    static_cast<char *>(contents)[size] = '\0';
    *length = size;
    return static_cast<char *>(contents);
}

// Hands the block to the buffer, which is told it came from malloc; text from new or from a string
// must not be passed here.
ID3DXBuffer *MakeBuffer(char *text, uint32_t size) {
    auto *buffer = new Tovik::ID3DXBufferImp;
    buffer->SetContent(text, size, Tovik::ID3DXBufferImp::kMalloc);
    return buffer;
}

} // namespace

HRESULT D3DXAssembleShader(const void *source, UINT sourceLength, DWORD, ID3DXBuffer **constants,
                           ID3DXBuffer **compiledShader, ID3DXBuffer **errors) {
    // The optional outputs are cleared before the first check, so they are null on an early
    // failure. The compiled shader is written only on success, so test the result before reading
    // it.
    if (constants)
        *constants = nullptr;
    if (errors)
        *errors = nullptr;
    if (!compiledShader || (!source && sourceLength))
        return kGenericFailure;
    try {
        const char *sourceText = static_cast<const char *>(source);
        // The source need not end in a NUL, so the scan is bounded by its length, and by 259
        // characters when it is long program text.
        const size_t nameLength = sourceText ? strnlen(sourceText, sourceLength < 259 ? sourceLength : 259) : 0;
        const std::string name(sourceText ? sourceText : "", nameLength);
        char *text = nullptr;
        int32_t length = 0;
        if (IsSafeName(name))
            text = ReadProgramFile(name, &length);
        else
            gD3DXShaderLog.Warning("shader file name refused: %s", name.c_str());
        // No file was read, so the source is copied as the program. A null source of length 0
        // arrives here as well and yields a buffer of one byte, the NUL.
        if (!text) {
            length = static_cast<int32_t>(sourceLength);
            text = static_cast<char *>(std::malloc(static_cast<size_t>(sourceLength) + 1));
            if (!text)
                throw std::bad_alloc();
            if (sourceLength)
                std::memcpy(text, source, sourceLength);
            text[sourceLength] = '\0';
        }
        // A NUL inside the text would cut it short at the strlen below, so each becomes a space. A
        // source "abc" whose length of 4 counts its own NUL becomes "abc " and gives a buffer of 5
        // bytes.
        for (int32_t i = 0; i < length; ++i)
            if (text[i] == '\0')
                text[i] = ' ';
        *compiledShader = MakeBuffer(text, static_cast<uint32_t>(std::strlen(text) + 1));
        return 0;
    } catch (const std::exception &error) {
        // If the message cannot be copied, the errors output stays null, so a failure does not
        // guarantee a message.
        if (errors) {
            char *message = strdup(error.what());
            if (message)
                *errors = MakeBuffer(message, static_cast<uint32_t>(std::strlen(message) + 1));
        }
        return kGenericFailure;
    }
}

UINT D3DXGetFVFVertexSize(DWORD fvf) {
    return Tovik::GetFVFVertexSize(fvf);
}

} // namespace Windows

namespace Tovik {

char *LoadShaderName(const char *text) {
    const char *directive = text ? std::strstr(text, "loadShaderName:") : nullptr;
    if (!directive)
        return nullptr;
    const char *name = directive + std::strlen("loadShaderName:");
    while (*name == ' ' || *name == '\t')
        ++name;
    size_t length = 0;
    // The name stops at the first blank or line end, so it cannot contain spaces: "loadShaderName:
    // fx/a.vp" followed by a line break gives "fx/a.vp".
    while (name[length] && name[length] != ' ' && name[length] != '\t' && name[length] != '\n' &&
           name[length] != '\r')
        ++length;
    const std::string path(name, length);
    if (!Windows::IsSafeName(path))
        return nullptr;
    try {
        int32_t size = 0;
        // The name is used as written, without the "vtx_programs/" prefix that ReadProgramFile
        // adds, and a missing file is not logged.
        std::unique_ptr<SStream> stream = OpenFileStream(LocalizedPath(path.c_str()), 'r', true);
        void *contents = nullptr;
        ReadStreamContents(*stream, &contents, &size, 1);
        static_cast<char *>(contents)[size] = '\0';
        return static_cast<char *>(contents);
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace Tovik
