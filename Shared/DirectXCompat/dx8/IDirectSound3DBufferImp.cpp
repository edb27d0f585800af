/*
 * Remembers the 3D settings of one sound buffer and passes those OpenAL can take to the buffer's
 * source. A setter first stores its value, then applies it at once if a source exists; otherwise
 * the value waits until ApplyToSource puts it on a source about to play. Results are 0 for success
 * or a generic failure when OpenAL reports an error. The deferred-apply argument is ignored
 * throughout.
 */
#include "Shared/DirectXCompat/dx8/IDirectSound3DBufferImp.h"

#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"

namespace {

// Serves both positions and directions. Dividing a direction by the unit factor shortens it
// without turning it, and OpenAL looks only at where a direction points.
Windows::HRESULT SetSourceVector(ALuint source, ALenum parameter, const D3DVECTOR &v) {
    // OpenAL holds an error until it is read, so an older one is cleared first; otherwise the
    // check below would blame this call for it.
    alGetError();
    const float units = Tovik::IDirectSoundImp::kUnitsPerALUnit;
    // With 10000 units to one OpenAL unit, (20000, 5000, 10000) becomes (2, 0.5, -1); the negated
    // z turns left-handed into right-handed.
    alSource3f(source, parameter, v.x / units, v.y / units, -v.z / units);
    return alGetError() == AL_NO_ERROR ? 0 : Windows::kGenericFailure;
}

Windows::HRESULT SetSourceConeGain(ALuint source, Windows::LONG volume) {
    alGetError();
    alSourcef(source, AL_CONE_OUTER_GAIN, Tovik::IDirectSoundImp::VolumeToGain(volume));
    return alGetError() == AL_NO_ERROR ? 0 : Windows::kGenericFailure;
}

} // namespace

namespace Tovik {

IDirectSound3DBufferImp::IDirectSound3DBufferImp(IDirectSoundBufferImp *buffer) : mpBuffer(buffer) {
    mParameters.dwSize = sizeof(DS3DBUFFER);
}

// 0 stands for no source, both after DetachBuffer and before the first play; the setters then only
// store.
ALuint IDirectSound3DBufferImp::Source() const {
    return mpBuffer ? mpBuffer->GetALSource() : 0;
}

// Stops at the first failure, leaving the later settings of the source untouched. Velocity is not
// among the settings applied.
Windows::HRESULT IDirectSound3DBufferImp::ApplyToSource(ALuint source) const {
    if (Windows::HRESULT result = SetSourceVector(source, AL_POSITION, mParameters.vPosition))
        return result;
    if (Windows::HRESULT result = SetSourceVector(source, AL_DIRECTION, mParameters.vConeOrientation))
        return result;
    return SetSourceConeGain(source, mParameters.lConeOutsideVolume);
}

Windows::HRESULT IDirectSound3DBufferImp::QueryInterface(Windows::REFIID, void **) {
    return 0;
}

Windows::ULONG IDirectSound3DBufferImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirectSound3DBufferImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT IDirectSound3DBufferImp::GetAllParameters(DS3DBUFFER *parameters) {
    // A null pointer is accepted and still answers success. Only what the setters store comes
    // back; the other fields keep their initial zeros, and dwSize keeps the size set at
    // construction.
    if (parameters)
        *parameters = mParameters;
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetConeAngles(Windows::DWORD *, Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetConeOrientation(D3DVECTOR *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetConeOutsideVolume(Windows::LONG *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetMaxDistance(float *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetMinDistance(float *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetMode(Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetPosition(D3DVECTOR *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::GetVelocity(D3DVECTOR *) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetAllParameters(const DS3DBUFFER *parameters, Windows::DWORD apply) {
    if (!parameters)
        return Windows::kGenericFailure;
    // A copy, so the setters work from fixed values even if the caller's struct is this object's
    // own mParameters.
    const DS3DBUFFER p = *parameters;
    // A braced list is evaluated from left to right and in full, so a failing position does not
    // keep the later settings from being stored and applied; the loop afterwards picks the first
    // failure.
    const Windows::HRESULT results[] = {
        SetPosition(p.vPosition.x, p.vPosition.y, p.vPosition.z, apply),
        SetVelocity(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z, apply),
        SetConeAngles(p.dwInsideConeAngle, p.dwOutsideConeAngle, apply),
        SetConeOrientation(p.vConeOrientation.x, p.vConeOrientation.y, p.vConeOrientation.z, apply),
        SetConeOutsideVolume(p.lConeOutsideVolume, apply),
        SetMinDistance(p.flMinDistance, apply),
        SetMaxDistance(p.flMaxDistance, apply),
        SetMode(p.dwMode, apply),
    };
    for (Windows::HRESULT result : results)
        if (result != 0)
            return result;
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetConeAngles(Windows::DWORD, Windows::DWORD, Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetConeOrientation(float x, float y, float z, Windows::DWORD) {
    // Stored before the source is looked up, so an orientation set on a silent buffer still takes
    // effect at its next play.
    mParameters.vConeOrientation = {x, y, z};
    const ALuint source = Source();
    return source ? SetSourceVector(source, AL_DIRECTION, mParameters.vConeOrientation) : 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetConeOutsideVolume(Windows::LONG volume, Windows::DWORD) {
    mParameters.lConeOutsideVolume = volume;
    const ALuint source = Source();
    return source ? SetSourceConeGain(source, volume) : 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetMaxDistance(float, Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetMinDistance(float, Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetMode(Windows::DWORD mode, Windows::DWORD) {
    mParameters.dwMode = mode;
    return 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetPosition(float x, float y, float z, Windows::DWORD) {
    // Kept in DirectSound units; the scaling happens on the way to OpenAL, so GetAllParameters
    // returns the caller's own numbers.
    mParameters.vPosition = {x, y, z};
    const ALuint source = Source();
    return source ? SetSourceVector(source, AL_POSITION, mParameters.vPosition) : 0;
}

Windows::HRESULT IDirectSound3DBufferImp::SetVelocity(float x, float y, float z, Windows::DWORD) {
    mParameters.vVelocity = {x, y, z};
    return 0;
}

} // namespace Tovik
