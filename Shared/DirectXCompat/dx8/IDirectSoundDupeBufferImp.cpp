/*
 * Plays the sound data of an existing buffer on a separate OpenAL source, so that both can sound
 * at once. The duplicate keeps a counted pointer to the original, a source and a volume; Play
 * hands these, with the original's OpenAL buffer, to the static helpers of IDirectSoundBufferImp.
 * Lock and Unlock stop the duplicate's source before they pass on to the original, whose memory
 * and OpenAL buffer are shared. Calls about format, pan, frequency or 3D settings go straight to
 * the original.
 */
#include "Shared/DirectXCompat/dx8/IDirectSoundDupeBufferImp.h"

#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"

using Tovik::IDirectSoundBufferImp;

IDirectSoundDupeBufferImp::IDirectSoundDupeBufferImp(IDirectSoundBufferImp *original) : mpOriginal(original) {
    // Keeps the original alive for as long as the duplicate exists, even after the program has
    // released its own pointer to it.
    mpOriginal->AddRef();
}

IDirectSoundDupeBufferImp::~IDirectSoundDupeBufferImp() {
    // The source goes before the reference: OpenAL refuses to delete a buffer still attached to a
    // source, and the Release below may be the last one on the original.
    IDirectSoundBufferImp::StopSource(mALSource);
    if (mALSource)
        alDeleteSources(1, &mALSource);
    // Clears an error the calls above may have left, so that a later check does not take it for
    // its own.
    alGetError();
    mpOriginal->Release();
}

Windows::HRESULT IDirectSoundDupeBufferImp::QueryInterface(Windows::REFIID iid, void **object) {
    // A 3D buffer asked for here is the original's, and Play passes that same object on, so both
    // share its parameters.
    return mpOriginal->QueryInterface(iid, object);
}

Windows::ULONG IDirectSoundDupeBufferImp::AddRef() {
    // Counts references to the duplicate alone; its hold on the original stays at one however high
    // this count goes.
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirectSoundDupeBufferImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetCaps(DSBCAPS *caps) {
    return mpOriginal->GetCaps(caps);
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetCurrentPosition(Windows::DWORD *play, Windows::DWORD *write) {
    return mpOriginal->GetCurrentPosition(play, write);
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetFormat(WAVEFORMATEX *format, Windows::DWORD sizeAllocated,
                                                      Windows::DWORD *sizeWritten) {
    return mpOriginal->GetFormat(format, sizeAllocated, sizeWritten);
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetVolume(Windows::LONG *volume) {
    // Starts at 0, which is full volume, whatever the original is set to.
    if (volume)
        *volume = mVolume;
    return 0;
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetPan(Windows::LONG *pan) {
    return mpOriginal->GetPan(pan);
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetFrequency(Windows::DWORD *frequency) {
    return mpOriginal->GetFrequency(frequency);
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetStatus(Windows::DWORD *status) {
    if (status)
        *status = IDirectSoundBufferImp::SourceStatus(mALSource);
    return 0;
}

Windows::HRESULT IDirectSoundDupeBufferImp::Initialize(Windows::IDirectSound8 *directSound, const DSBUFFERDESC *desc) {
    return mpOriginal->Initialize(directSound, desc);
}

Windows::HRESULT IDirectSoundDupeBufferImp::Lock(Windows::DWORD offset, Windows::DWORD bytes, void **ptr1,
                                                 Windows::DWORD *size1, void **ptr2, Windows::DWORD *size2,
                                                 Windows::DWORD flags) {
    // Silences this source; the original's Lock stops the original's own.
    IDirectSoundBufferImp::StopSource(mALSource);
    return mpOriginal->Lock(offset, bytes, ptr1, size1, ptr2, size2, flags);
}

Windows::HRESULT IDirectSoundDupeBufferImp::Play(Windows::DWORD, Windows::DWORD, Windows::DWORD flags) {
    // Tested first, because a primary buffer without an OpenAL buffer would otherwise fail below.
    if (mpOriginal->GetDescription().dwFlags & DSBCAPS_PRIMARYBUFFER)
        return 0;
    if (!mpOriginal->GetALBuffer())
        return Windows::kGenericFailure;
    // mALSource goes by reference: the first Play finds it 0 and PlaySource stores the new source
    // in it, which later calls reuse.
    return IDirectSoundBufferImp::PlaySource(mALSource, mpOriginal->GetALBuffer(), mVolume, mpOriginal->Get3DBuffer(),
                                             flags);
}

Windows::HRESULT IDirectSoundDupeBufferImp::SetCurrentPosition(Windows::DWORD position) {
    return mpOriginal->SetCurrentPosition(position);
}

Windows::HRESULT IDirectSoundDupeBufferImp::SetFormat(const WAVEFORMATEX *format) {
    return mpOriginal->SetFormat(format);
}

Windows::HRESULT IDirectSoundDupeBufferImp::SetVolume(Windows::LONG volume) {
    mVolume = volume;
    // Before the first Play there is no source, so the value is just stored and PlaySource applies
    // it.
    return mALSource ? IDirectSoundBufferImp::ApplyVolume(mALSource, volume) : 0;
}

Windows::HRESULT IDirectSoundDupeBufferImp::SetPan(Windows::LONG pan) {
    return mpOriginal->SetPan(pan);
}

Windows::HRESULT IDirectSoundDupeBufferImp::SetFrequency(Windows::DWORD frequency) {
    return mpOriginal->SetFrequency(frequency);
}

Windows::HRESULT IDirectSoundDupeBufferImp::Stop() {
    IDirectSoundBufferImp::StopSource(mALSource);
    return 0;
}

Windows::HRESULT IDirectSoundDupeBufferImp::Unlock(void *ptr1, Windows::DWORD size1, void *ptr2, Windows::DWORD size2) {
    // OpenAL refuses new data for a buffer attached to a source, so this source has to let go
    // before the original uploads.
    IDirectSoundBufferImp::StopSource(mALSource);
    return mpOriginal->Unlock(ptr1, size1, ptr2, size2);
}

Windows::HRESULT IDirectSoundDupeBufferImp::Restore() {
    return mpOriginal->Restore();
}

Windows::HRESULT IDirectSoundDupeBufferImp::SetFX(Windows::DWORD count, DSEFFECTDESC *effects, Windows::DWORD *results) {
    return mpOriginal->SetFX(count, effects, results);
}

Windows::HRESULT IDirectSoundDupeBufferImp::AcquireResources(Windows::DWORD flags, Windows::DWORD count,
                                                             Windows::DWORD *results) {
    return mpOriginal->AcquireResources(flags, count, results);
}

Windows::HRESULT IDirectSoundDupeBufferImp::GetObjectInPath(Windows::REFGUID object, Windows::DWORD index,
                                                            Windows::REFGUID iid, void **out) {
    return mpOriginal->GetObjectInPath(object, index, iid, out);
}
