/*
 * Declares the sound interfaces as abstract structs, so that callers written for DirectSound can
 * run on any object that fills in these methods. A caller starts from IDirectSound8, makes buffers
 * with it, and by DirectSound's design asks a buffer's QueryInterface for the 3D buffer, listener
 * or notify interface. Settings made on the 3D interfaces can be held back and then applied
 * together through the listener. Objects are counted: AddRef and Release govern their lifetime,
 * and the protected destructors stop a caller from deleting one through an interface pointer.
 */
#pragma once
// The DirectSound 8 interfaces, in their published method order. They declare the IUnknown methods
// themselves, so that the porting layer's objects take their counting from IUnknownImp.
#include "Shared/DirectXCompat/dx8/DSoundTypes.h"

namespace Windows {

// Declared ahead because the two structs name each other: IDirectSound8 hands out buffers, and a
// buffer's Initialize takes an IDirectSound8.
struct IDirectSoundBuffer8;

struct IDirectSound8 {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The flags in desc choose the kind of buffer: DSBCAPS_PRIMARYBUFFER asks for the primary one,
    // otherwise a secondary buffer is meant. The outer pointer is COM's aggregation argument.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer8 **buffer, void *outer) = 0;
    virtual HRESULT GetCaps(DSCAPS *caps) = 0;
    // By DirectSound's contract the duplicate shares the original's sample memory but has its own
    // play position, so writing through one changes what both play.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8 *original, IDirectSoundBuffer8 **duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT GetSpeakerConfig(DWORD *config) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD config) = 0;
    virtual HRESULT Initialize(const GUID *device) = 0;
    virtual HRESULT VerifyCertification(DWORD *certified) = 0;

protected:
    // Not virtual, so it takes no slot in the method table and leaves the published order intact.
    ~IDirectSound8() = default;
};

struct IDirectSoundBuffer8 {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetCaps(DSBCAPS *caps) = 0;
    virtual HRESULT GetCurrentPosition(DWORD *play, DWORD *write) = 0;
    // In DirectSound a null format asks only for the size needed, which comes back in sizeWritten;
    // a second call then fetches the format.
    virtual HRESULT GetFormat(WAVEFORMATEX *format, DWORD sizeAllocated, DWORD *sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG *volume) = 0;
    virtual HRESULT GetPan(LONG *pan) = 0;
    virtual HRESULT GetFrequency(DWORD *frequency) = 0;
    virtual HRESULT GetStatus(DWORD *status) = 0;
    virtual HRESULT Initialize(IDirectSound8 *directSound, const DSBUFFERDESC *desc) = 0;
    // The buffer is circular, so a locked range can come back in two pieces. In a 1000-byte
    // buffer, locking 300 bytes at offset 900 gives 100 bytes at ptr1 and 200 at ptr2, which is
    // the buffer's start. A range that does not wrap leaves the second piece empty.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void **ptr1, DWORD *size1, void **ptr2, DWORD *size2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX *format) = 0;
    // Volume is in hundredths of a decibel, from DSBVOLUME_MIN to DSBVOLUME_MAX: -600 is 6 dB
    // quieter than the samples as stored.
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    // Takes the pointers that Lock gave, with the number of bytes written to each piece, which may
    // be fewer than were locked.
    virtual HRESULT Unlock(void *ptr1, DWORD size1, void *ptr2, DWORD size2) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetFX(DWORD count, DSEFFECTDESC *effects, DWORD *results) = 0;
    virtual HRESULT AcquireResources(DWORD flags, DWORD count, DWORD *results) = 0;
    virtual HRESULT GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, void **out) = 0;

protected:
    ~IDirectSoundBuffer8() = default;
};

// The apply argument of each setter is DS3D_IMMEDIATE or DS3D_DEFERRED. A deferred change waits
// for the listener's CommitDeferredSettings, so several sounds can move in the same step.
struct IDirectSound3DBuffer {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetAllParameters(DS3DBUFFER *parameters) = 0;
    virtual HRESULT GetConeAngles(DWORD *inside, DWORD *outside) = 0;
    virtual HRESULT GetConeOrientation(D3DVECTOR *orientation) = 0;
    virtual HRESULT GetConeOutsideVolume(LONG *volume) = 0;
    virtual HRESULT GetMaxDistance(float *distance) = 0;
    virtual HRESULT GetMinDistance(float *distance) = 0;
    virtual HRESULT GetMode(DWORD *mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR *position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR *velocity) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER *parameters, DWORD apply) = 0;
    virtual HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};

struct IDirectSound3DListener {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetAllParameters(DS3DLISTENER *parameters) = 0;
    virtual HRESULT GetDistanceFactor(float *factor) = 0;
    virtual HRESULT GetDopplerFactor(float *factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR *front, D3DVECTOR *top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR *position) = 0;
    virtual HRESULT GetRolloffFactor(float *factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR *velocity) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER *parameters, DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
    // Front and top are passed as six floats in one call because they form one orientation;
    // changing one vector alone could leave the two no longer at right angles.
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    // Applies the changes made with DS3D_DEFERRED, on the 3D buffers as well as on the listener.
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListener() = default;
};

// A buffer's position notifications. The emulated buffers do not offer it.
struct IDirectSoundNotify {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY *positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};

} // namespace Windows

using IDirectSoundBuffer8 = Windows::IDirectSoundBuffer8;
using IDirectSoundBuffer = Windows::IDirectSoundBuffer8;
using IDirectSound3DBuffer = Windows::IDirectSound3DBuffer;
using IDirectSound3DListener = Windows::IDirectSound3DListener;
using IDirectSoundNotify = Windows::IDirectSoundNotify;
