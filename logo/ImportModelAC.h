#pragma once
// Reads a model in the AC3D text format into static meshes, one per object that has vertices, and
// hands each with its object name to the target. Objects are read flat, whatever their depth;
// materials, locations and rotations are not kept.
#include "logo/Rendering/ImportModelTargetProtocol.h"

#include <cstdint>

class StaticMesh;

namespace Tovik {

class SStream;

class ImportModelAC {
public:
    explicit ImportModelAC(ImportModelTargetProtocol *target) : mTarget(target) {}
    virtual ~ImportModelAC();
    ImportModelAC(const ImportModelAC &) = delete;
    ImportModelAC &operator=(const ImportModelAC &) = delete;

    // Reads the model of the name, else of the name with ".ac"; raises osExcept when neither opens.
    virtual void Import(const char *name);

    // Removes one leading and then one trailing double quote, in place.
    static void StripQuotes(char *text);
    // Reports a model that holds bytes no text holds.
    void CheckText(const char *name);

private:
    // One top-level word; true at the end of the stream.
    bool ReadChunk();
    void ReadMaterial();
    void ReadObject();
    // The mesh's object body; raises osExcept on a damaged object.
    void ReadObjectData(StaticMesh *mesh, const char *name, bool &groupOpen);
    void ReadSurface(StaticMesh *mesh, const char *name);
    void SkipLine();
    // The bytes left after the current position.
    int64_t Remaining();

    ImportModelTargetProtocol *mTarget;
    SStream *mStream = nullptr;
    const char *mModelName = "";
};

} // namespace Tovik
