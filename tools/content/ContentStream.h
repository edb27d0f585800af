#pragma once
// The content tools' resource files: an object written as a meta stream's whole body into its staged
// output, and read back as a new object of its type through the type's own reader (the one the game's
// cache runs) before the file may take its target's place.
#include <filesystem>
#include <string>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "tools/content/ContentMessage.h"
#include "tools/content/StagedOutput.h"

namespace ContentStream {

// Reads or writes the object as the whole body of a meta stream; false when the stream failed.
template <class T> bool Serialize(const std::filesystem::path &path, T &object, MetaStream::Mode mode) {
    MetaStream stream;
    if (!stream.Open(String(path.string().c_str()), mode))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    const bool failed = stream.HasFailed();
    return stream.Close() && !failed;
}

// The engine's last error line, speaking of the staged file by its target's name.
inline std::string ReasonAbout(const StagedOutput &output) {
    std::string reason = ContentMessage::LastEngineError();
    const std::string temporary = output.Path();
    const std::string names[] = {temporary, std::filesystem::path(temporary).filename().string()};
    const std::string target = output.Target().filename().string();
    for (const std::string &name : names)
        for (size_t at = reason.find(name); !name.empty() && at != std::string::npos;
             at = reason.find(name, at + target.size()))
            reason.replace(at, name.size(), target);
    return reason;
}

// Reads the staged file back as a new T; false, having refused the source ("SOURCE: converts into
// WHAT that the engine does not load (REASON)"), when the reader refuses it.
template <class T> bool ReadBack(const StagedOutput &output, const std::filesystem::path &source, const char *what) {
    T check;
    if (Serialize(output.Path(), check, MetaStream::eMode_Read))
        return true;
    const std::string reason = ReasonAbout(output);
    if (reason.empty())
        return ContentMessage::Refuse(source, "converts into %s that the engine does not load", what);
    return ContentMessage::Refuse(source, "converts into %s that the engine does not load (%s)", what,
                                  reason.c_str());
}

// Writes the object into the staged output; false, having said why, when it fails.
template <class T> bool Write(const StagedOutput &output, T &object) {
    if (!output.Made() || !Serialize(output.Path(), object, MetaStream::eMode_Write)) {
        const std::string reason = output.Made() ? ReasonAbout(output) : std::string();
        if (reason.empty())
            return ContentMessage::Refuse(output.Target(), "cannot be written");
        return ContentMessage::Refuse(output.Target(), "cannot be written (%s)", reason.c_str());
    }
    return true;
}

// Writes the object into the staged output and reads it back; false, having said why, when either
// fails. The output is not yet in its target's place.
template <class T>
bool WriteChecked(const StagedOutput &output, T &object, const std::filesystem::path &source, const char *what) {
    return Write(output, object) && ReadBack<T>(output, source, what);
}

// Puts the checked output in its target's place; false, having said why, when it cannot.
inline bool Place(StagedOutput &output) {
    return output.Place() ||
           ContentMessage::Refuse(output.Target(), "cannot be written: it cannot take the place of the file there");
}

} // namespace ContentStream
