#pragma once
// The conversion of a working mesh into an engine mesh. Skinned working meshes (those whose
// vertices name bones) get bone palettes of at most 18 bones, others are consolidated; triangles
// are grouped by material and palette into triangle sets, in material order; every set's list is
// stripped; the vertices become the position, normal, texture-coordinate, blend-weight,
// bone-index and tangent streams and the indices one 16-bit index buffer. The working mesh is
// changed on the way (palettes, welded vertices).
class D3DMesh;
class WorkingMesh;

class WorkingMeshConversion {
public:
    // False, with a console line, when the mesh cannot be converted (more vertices than 16-bit
    // indices reach); the engine mesh is then left as it was.
    static bool Convert(D3DMesh &target, WorkingMesh &source);
};
