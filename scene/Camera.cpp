#include "scene/Camera.h"

#include "meta/MetaHelpers.h"
#include "resource/WeakPointerDB.h"

Camera::Camera() { mWeakPointerID = WeakPointerDB<Camera>::Instance().Allocate(this); }

Camera::~Camera() {
    if (mWeakPointerID != 0)
        WeakPointerDB<Camera>::Instance().Release(mWeakPointerID, this);
}

MetaClassDescription *Camera::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Camera>([](MetaClassDescription &) {});
}
