#pragma once
// What DuplicateSoundBuffer gives: a buffer that shares the sound data (memory and OpenAL buffer)
// of the buffer it duplicates but plays on an OpenAL source of its own, so that two instances of
// one sound never cut each other off. Play, Stop, GetStatus and the volume are its own; every
// other method is the duplicated buffer's.
#include <AL/al.h>

#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {
class IDirectSoundBufferImp;
}

class IDirectSoundDupeBufferImp : public Windows::IDirectSoundBuffer8, public Tovik::IUnknownImp {
public:
    // Holds one reference on the original.
    explicit IDirectSoundDupeBufferImp(Tovik::IDirectSoundBufferImp *original);
    ~IDirectSoundDupeBufferImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    Windows::ULONG Release() override;
    Windows::HRESULT GetCaps(DSBCAPS *caps) override;
    Windows::HRESULT GetCurrentPosition(Windows::DWORD *play, Windows::DWORD *write) override;
    Windows::HRESULT GetFormat(WAVEFORMATEX *format, Windows::DWORD sizeAllocated,
                               Windows::DWORD *sizeWritten) override;
    Windows::HRESULT GetVolume(Windows::LONG *volume) override;
    Windows::HRESULT GetPan(Windows::LONG *pan) override;
    Windows::HRESULT GetFrequency(Windows::DWORD *frequency) override;
    Windows::HRESULT GetStatus(Windows::DWORD *status) override;
    Windows::HRESULT Initialize(Windows::IDirectSound8 *directSound, const DSBUFFERDESC *desc) override;
    Windows::HRESULT Lock(Windows::DWORD offset, Windows::DWORD bytes, void **ptr1, Windows::DWORD *size1,
                          void **ptr2, Windows::DWORD *size2, Windows::DWORD flags) override;
    Windows::HRESULT Play(Windows::DWORD reserved, Windows::DWORD priority, Windows::DWORD flags) override;
    Windows::HRESULT SetCurrentPosition(Windows::DWORD position) override;
    Windows::HRESULT SetFormat(const WAVEFORMATEX *format) override;
    Windows::HRESULT SetVolume(Windows::LONG volume) override;
    Windows::HRESULT SetPan(Windows::LONG pan) override;
    Windows::HRESULT SetFrequency(Windows::DWORD frequency) override;
    Windows::HRESULT Stop() override;
    Windows::HRESULT Unlock(void *ptr1, Windows::DWORD size1, void *ptr2, Windows::DWORD size2) override;
    Windows::HRESULT Restore() override;
    Windows::HRESULT SetFX(Windows::DWORD count, DSEFFECTDESC *effects, Windows::DWORD *results) override;
    Windows::HRESULT AcquireResources(Windows::DWORD flags, Windows::DWORD count, Windows::DWORD *results) override;
    Windows::HRESULT GetObjectInPath(Windows::REFGUID object, Windows::DWORD index, Windows::REFGUID iid,
                                     void **out) override;

    Tovik::IDirectSoundBufferImp *GetOriginal() const { return mpOriginal; }
    ALuint GetALSource() const { return mALSource; }

private:
    Tovik::IDirectSoundBufferImp *mpOriginal;
    ALuint mALSource = 0;
    Windows::LONG mVolume = 0;
};
