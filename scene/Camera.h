#pragma once
// A camera component of an agent. Camera layers refer to cameras weakly, through the weak id every
// camera takes from WeakPointerDB<Camera> while it lives.
#include "resource/WeakPointerID.h"

class MetaClassDescription;

class Camera : public WeakPointerID {
public:
    Camera();
    virtual ~Camera();
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    static MetaClassDescription *InternalGetMetaClassDescription();
};
