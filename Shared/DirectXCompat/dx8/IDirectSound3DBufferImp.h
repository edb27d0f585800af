#pragma once
// The 3D part of one sound buffer: position, cone orientation and cone outside volume reach the
// buffer's OpenAL source, DirectSound's left-handed units becoming OpenAL's right-handed ones
// (x / 10000, y / 10000, -z / 10000). Velocity and mode are stored only; cone angles and distances
// are neither stored nor applied.
#include <AL/al.h>

#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

class IDirectSoundBufferImp;

class IDirectSound3DBufferImp : public Windows::IDirectSound3DBuffer, public IUnknownImp {
public:
    // The sound buffer holds this object, not the other way round.
    explicit IDirectSound3DBufferImp(IDirectSoundBufferImp *buffer);

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    Windows::ULONG Release() override;
    Windows::HRESULT GetAllParameters(DS3DBUFFER *parameters) override;
    Windows::HRESULT GetConeAngles(Windows::DWORD *inside, Windows::DWORD *outside) override;
    Windows::HRESULT GetConeOrientation(D3DVECTOR *orientation) override;
    Windows::HRESULT GetConeOutsideVolume(Windows::LONG *volume) override;
    Windows::HRESULT GetMaxDistance(float *distance) override;
    Windows::HRESULT GetMinDistance(float *distance) override;
    Windows::HRESULT GetMode(Windows::DWORD *mode) override;
    Windows::HRESULT GetPosition(D3DVECTOR *position) override;
    Windows::HRESULT GetVelocity(D3DVECTOR *velocity) override;
    // The setters below in order; the first failure is the answer.
    Windows::HRESULT SetAllParameters(const DS3DBUFFER *parameters, Windows::DWORD apply) override;
    Windows::HRESULT SetConeAngles(Windows::DWORD inside, Windows::DWORD outside, Windows::DWORD apply) override;
    Windows::HRESULT SetConeOrientation(float x, float y, float z, Windows::DWORD apply) override;
    Windows::HRESULT SetConeOutsideVolume(Windows::LONG volume, Windows::DWORD apply) override;
    Windows::HRESULT SetMaxDistance(float distance, Windows::DWORD apply) override;
    Windows::HRESULT SetMinDistance(float distance, Windows::DWORD apply) override;
    Windows::HRESULT SetMode(Windows::DWORD mode, Windows::DWORD apply) override;
    Windows::HRESULT SetPosition(float x, float y, float z, Windows::DWORD apply) override;
    Windows::HRESULT SetVelocity(float x, float y, float z, Windows::DWORD apply) override;

    // Position, cone orientation and cone outside volume on a source that starts playing.
    Windows::HRESULT ApplyToSource(ALuint source) const;
    // The sound buffer is going away.
    void DetachBuffer() { mpBuffer = nullptr; }

private:
    ALuint Source() const;

    IDirectSoundBufferImp *mpBuffer;
    DS3DBUFFER mParameters = {};
};

} // namespace Tovik
