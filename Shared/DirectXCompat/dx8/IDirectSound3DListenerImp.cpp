/*
 * Drives the single OpenAL listener on behalf of DirectSound users. Acquire hands out one shared
 * object, and the orientation, position, velocity and Doppler setters go straight to OpenAL, so
 * nothing waits for CommitDeferredSettings. Those setters clear any older OpenAL error before
 * their call, then log a new one and return a failure. VectorToAngles stands apart from the
 * listener and turns a direction into yaw, pitch and length.
 */
#include "Shared/DirectXCompat/dx8/IDirectSound3DListenerImp.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/Elements/LogChannel.h"

namespace {

constinit LogChannel gIDirectSound3DListenerImpLog("code", "IDirectSound3DListenerImp", 4);

} // namespace

namespace Tovik {

IDirectSound3DListenerImp *IDirectSound3DListenerImp::Acquire() {
    // Made once; the reference of its construction belongs to the program.
    static IDirectSound3DListenerImp *listener = new IDirectSound3DListenerImp;
    // This reference is the caller's, on top of the program's own, and is meant to be paired with
    // one Release.
    listener->AddRef();
    return listener;
}

Windows::HRESULT IDirectSound3DListenerImp::QueryInterface(Windows::REFIID, void **) {
    return 0;
}

Windows::ULONG IDirectSound3DListenerImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirectSound3DListenerImp::Release() {
    // The program's own reference is never given back: a later request still finds a live listener.
    if (mRefCount > 1)
        --mRefCount;
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetAllParameters(DS3DLISTENER *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetDistanceFactor(float *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetDopplerFactor(float *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetOrientation(D3DVECTOR *, D3DVECTOR *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetPosition(D3DVECTOR *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetRolloffFactor(float *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::GetVelocity(D3DVECTOR *) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetAllParameters(const DS3DLISTENER *, Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetDistanceFactor(float factor, Windows::DWORD) {
    // Kept on the object only; no OpenAL call follows, so positions are scaled by the fixed unit
    // factor whatever is set here.
    mDistanceFactor = factor;
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetDopplerFactor(float factor, Windows::DWORD) {
    // Reading the error also clears it. One left by an earlier call is logged here under its own
    // message, so that the check after alDopplerFactor speaks for that call alone.
    if (alGetError() != AL_NO_ERROR)
        gIDirectSound3DListenerImpLog.Error("eating pre-alDopplerFactor err");
    alDopplerFactor(factor);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        gIDirectSound3DListenerImpLog.Error("alDopplerFactor:%X", static_cast<unsigned>(error));
        return Windows::kGenericFailure;
    }
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetOrientation(float frontX, float frontY, float frontZ, float topX,
                                                           float topY, float topZ, Windows::DWORD) {
    // OpenAL wants the front vector followed by the top vector in one array. Both have z negated;
    // flipping only one would tilt the listener against the sources, whose z is negated as well.
    const ALfloat orientation[6] = {frontX, frontY, -frontZ, topX, topY, -topZ};
    alGetError();
    alListenerfv(AL_ORIENTATION, orientation);
    if (alGetError() != AL_NO_ERROR) {
        gIDirectSound3DListenerImpLog.Error("AL_ORIENTATION");
        return Windows::kGenericFailure;
    }
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetPosition(float x, float y, float z, Windows::DWORD) {
    alGetError();
    // The same factor as for sources: the two must stay equal, or distances between listener and
    // sounds would be wrong. A z of 10000 arrives as -1.
    const float units = IDirectSoundImp::kUnitsPerALUnit;
    alListener3f(AL_POSITION, x / units, y / units, -z / units);
    if (alGetError() != AL_NO_ERROR) {
        gIDirectSound3DListenerImpLog.Error("AL_POSITION");
        return Windows::kGenericFailure;
    }
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetRolloffFactor(float factor, Windows::DWORD) {
    mRolloffFactor = factor;
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::SetVelocity(float x, float y, float z, Windows::DWORD) {
    alGetError();
    // Handed over without the division used for positions; only the handedness changes.
    alListener3f(AL_VELOCITY, x, y, -z);
    if (alGetError() != AL_NO_ERROR) {
        gIDirectSound3DListenerImpLog.Error("AL_VELOCITY");
        return Windows::kGenericFailure;
    }
    return 0;
}

Windows::HRESULT IDirectSound3DListenerImp::CommitDeferredSettings() {
    return 0;
}

namespace {

// acos of a cosine that rounding may have pushed past 1.
float ClampedAcos(float cosine) {
    // Outside -1 to 1 acos answers NaN, which would spread into the angles.
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

} // namespace

VectorAngles VectorToAngles(const D3DVECTOR &v) {
    VectorAngles angles{0.0f, 0.0f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)};
    // With x and z both zero the direction is vertical and has no yaw: it stays 0, and the
    // division by a zero length is avoided. The pitch below is guarded likewise for y and z.
    if (v.x != 0.0f || v.z != 0.0f) {
        // acos covers only 0 to pi, so the sign of x picks the side. For x = -1, z = 1 the cosine
        // is 0.707, the angle pi/4, and the result -pi/4.
        angles.yaw = ClampedAcos(v.z / std::sqrt(v.x * v.x + v.z * v.z));
        if (v.x < 0.0f)
            angles.yaw = -angles.yaw;
    }
    if (v.y != 0.0f || v.z != 0.0f) {
        // Measured in the y-z plane alone, leaving x out: y = 1, z = 1 gives pi/4 whatever x is,
        // and y = -1 gives -pi/4.
        angles.pitch = ClampedAcos(v.z / std::sqrt(v.z * v.z + v.y * v.y));
        if (v.z < 0.0f)
            angles.pitch -= std::numbers::pi_v<float> / 2.0f;
        if (v.y < 0.0f)
            angles.pitch = -angles.pitch;
    }
    return angles;
}

} // namespace Tovik

