#pragma once
// The program's one listener on the OpenAL listener. Position is scaled like source positions
// (x / 10000, y / 10000, -z / 10000); velocity and orientation only change handedness.
// Distance and rolloff factors are stored only.
#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

class IDirectSound3DListenerImp : public Windows::IDirectSound3DListener, public IUnknownImp {
public:
    // The listener with a new reference for the caller. The program keeps one reference of its own,
    // so the listener outlives every Release of its users.
    static IDirectSound3DListenerImp *Acquire();

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    Windows::ULONG Release() override;
    Windows::HRESULT GetAllParameters(DS3DLISTENER *parameters) override;
    Windows::HRESULT GetDistanceFactor(float *factor) override;
    Windows::HRESULT GetDopplerFactor(float *factor) override;
    Windows::HRESULT GetOrientation(D3DVECTOR *front, D3DVECTOR *top) override;
    Windows::HRESULT GetPosition(D3DVECTOR *position) override;
    Windows::HRESULT GetRolloffFactor(float *factor) override;
    Windows::HRESULT GetVelocity(D3DVECTOR *velocity) override;
    Windows::HRESULT SetAllParameters(const DS3DLISTENER *parameters, Windows::DWORD apply) override;
    Windows::HRESULT SetDistanceFactor(float factor, Windows::DWORD apply) override;
    Windows::HRESULT SetDopplerFactor(float factor, Windows::DWORD apply) override;
    Windows::HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                    Windows::DWORD apply) override;
    Windows::HRESULT SetPosition(float x, float y, float z, Windows::DWORD apply) override;
    Windows::HRESULT SetRolloffFactor(float factor, Windows::DWORD apply) override;
    Windows::HRESULT SetVelocity(float x, float y, float z, Windows::DWORD apply) override;
    Windows::HRESULT CommitDeferredSettings() override;

    float mDistanceFactor = 1.0f;
    float mRolloffFactor = 1.0f;
};

// A direction as angles: yaw about the vertical axis from +z (negative towards -x), pitch from +z
// towards +y (negative downwards, a further quarter turn when z is negative), and the length.
struct VectorAngles {
    float pitch;
    float yaw;
    float length;
};
VectorAngles VectorToAngles(const D3DVECTOR &vector);

} // namespace Tovik
