#pragma once
// What a model reader delivers its meshes to: each new mesh with its object name. The mesh passes
// to the target.
#include "logo/Core/BaseString.h"

class StaticMesh;

namespace Tovik {

class ImportModelTargetProtocol {
public:
    virtual ~ImportModelTargetProtocol() = default;
    virtual void AddObject(StaticMesh *mesh, const String_ &name) = 0;
};

} // namespace Tovik
