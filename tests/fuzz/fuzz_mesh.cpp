// Fuzz target: the mesh readers, picked by the first byte: a ".d3dmesh" loaded through its handle
// and cache (its buffers made on a device without a window), or a working mesh (".wmesh") read as
// the conversion command reads it and, when it reads, converted into a mesh.
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DMesh.h"
#include "render/WorkingMesh.h"
#include "render/WorkingMeshConversion.h"
#include "tests/fuzz/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::StartDevice();
    const fuzz::Choice choice = fuzz::Choose(data, size, 2);
    fuzz::World world;
    if (choice.mReader == 0) {
        fuzz::Load<D3DMesh>(world, choice, "d3dmesh");
    } else if (choice.mReader == 1) {
        const String path = fuzz::WriteInput("input.wmesh", choice.mpData, choice.mSize);
        WorkingMesh working;
        MetaStream stream;
        if (!stream.Open(path, MetaStream::eMode_Read))
            return 0;
        PerformMetaOperation(&working, MetaClassDescription_Typed<WorkingMesh>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        if (stream.HasFailed())
            return 0;
        D3DMesh mesh;
        mesh.mName = "input.d3dmesh";
        WorkingMeshConversion::Convert(mesh, working);
    }
    return 0;
}
