#pragma once
// The kind of a light: 0 directional (lighting along its node's +z), 1 point (at its node's
// position). Other values are kept and never selected.
#include <cstdint>

class MetaClassDescription;

class LightType {
public:
    enum : int32_t { eDirectional = 0, ePoint = 1 };

    constexpr LightType() = default;
    constexpr LightType(int32_t type) : mLightType(type) {}

    // Editor panels show nothing of it.
    static MetaClassDescription *InternalGetMetaClassDescription();

    int32_t mLightType = ePoint;
};
