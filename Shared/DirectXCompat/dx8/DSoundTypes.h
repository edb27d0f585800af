/*
 * Gives the interfaces their data: descriptions that callers fill in, capability and 3D parameter
 * blocks, the flag bits that go with them, and the identifiers passed to QueryInterface. Several
 * structs open with dwSize, which DirectSound expects the caller to set before the call so that
 * the layout can be recognised. Field order and widths follow the Windows layout, so fields must
 * not be reordered or widened.
 */
#pragma once
// The DirectSound 8 value types, flags and interface identifiers the engine's sound code uses.
#include "Shared/DirectXCompat/core/D3DValueTypes.h"
#include "Shared/WindowsCompat/GUID.h"
#include "Shared/WindowsCompat/WinTypes.h"

// For PCM the fields depend on one another: nBlockAlign is nChannels * wBitsPerSample / 8, and
// nAvgBytesPerSec is nSamplesPerSec * nBlockAlign. Stereo 16-bit sound at 22050 Hz has blocks of 4
// bytes and 88200 bytes a second.
struct WAVEFORMATEX {
    Windows::WORD wFormatTag;
    Windows::WORD nChannels;
    Windows::DWORD nSamplesPerSec;
    Windows::DWORD nAvgBytesPerSec;
    Windows::WORD nBlockAlign;
    Windows::WORD wBitsPerSample;
    Windows::WORD cbSize;
};

// Four DWORDs, a 4-byte pointer and a 16-byte GUID make the 36 bytes of kDSBufferDescSize. With
// 8-byte pointers sizeof gives 40, so dwSize must come from the constant and not from sizeof.
struct DSBUFFERDESC {
    Windows::DWORD dwSize;
    Windows::DWORD dwFlags;
    Windows::DWORD dwBufferBytes;
    Windows::DWORD dwReserved;
    WAVEFORMATEX *lpwfxFormat;
    Windows::GUID guid3DAlgorithm;
};

// A play position at which the buffer signals the event.
struct DSBPOSITIONNOTIFY {
    Windows::DWORD dwOffset;
    Windows::HANDLE hEventNotify;
};

// The size a DSBUFFERDESC declares in its dwSize: that of the 32-bit layout.
constexpr Windows::DWORD kDSBufferDescSize = 36;

struct DSCAPS {
    Windows::DWORD dwSize;
    Windows::DWORD dwFlags;
    Windows::DWORD dwMinSecondarySampleRate;
    Windows::DWORD dwMaxSecondarySampleRate;
    Windows::DWORD dwPrimaryBuffers;
    Windows::DWORD dwMaxHwMixingAllBuffers;
    Windows::DWORD dwMaxHwMixingStaticBuffers;
    Windows::DWORD dwMaxHwMixingStreamingBuffers;
    Windows::DWORD dwFreeHwMixingAllBuffers;
    Windows::DWORD dwFreeHwMixingStaticBuffers;
    Windows::DWORD dwFreeHwMixingStreamingBuffers;
    Windows::DWORD dwMaxHw3DAllBuffers;
    Windows::DWORD dwMaxHw3DStaticBuffers;
    Windows::DWORD dwMaxHw3DStreamingBuffers;
    Windows::DWORD dwFreeHw3DAllBuffers;
    Windows::DWORD dwFreeHw3DStaticBuffers;
    Windows::DWORD dwFreeHw3DStreamingBuffers;
    Windows::DWORD dwTotalHwMemBytes;
    Windows::DWORD dwFreeHwMemBytes;
    Windows::DWORD dwMaxContigFreeHwMemBytes;
    Windows::DWORD dwUnlockTransferRateHwBuffers;
    Windows::DWORD dwPlayCpuOverheadSwBuffers;
    Windows::DWORD dwReserved1;
    Windows::DWORD dwReserved2;
};

struct DSBCAPS {
    Windows::DWORD dwSize;
    Windows::DWORD dwFlags;
    Windows::DWORD dwBufferBytes;
    Windows::DWORD dwUnlockTransferRate;
    Windows::DWORD dwPlayCpuOverhead;
};

// Left incomplete: SetFX takes only a pointer to it, so its layout is not needed here.
struct DSEFFECTDESC;

struct DS3DBUFFER {
    Windows::DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    Windows::DWORD dwInsideConeAngle;
    Windows::DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    Windows::LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    Windows::DWORD dwMode;
};
// Seven 4-byte fields (28 bytes) and three vectors of 12 (36) make 64, so padding or a widened
// field stops the build.
static_assert(sizeof(DS3DBUFFER) == 64, "DS3DBUFFER is 64 bytes");

struct DS3DLISTENER {
    Windows::DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

constexpr Windows::WORD WAVE_FORMAT_PCM = 1;

constexpr Windows::DWORD DSSCL_NORMAL = 1;
constexpr Windows::DWORD DSSCL_PRIORITY = 2;

// Bits that are combined in DSBUFFERDESC::dwFlags. DirectSound lets a caller change only those
// controls that were asked for when the buffer was made.
constexpr Windows::DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr Windows::DWORD DSBCAPS_CTRL3D = 0x10;
constexpr Windows::DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr Windows::DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr Windows::DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr Windows::DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr Windows::DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr Windows::DWORD DSBCAPS_LOCDEFER = 0x40000;

constexpr Windows::DWORD DSCAPS_PRIMARYSTEREO = 0x2;
constexpr Windows::DWORD DSCAPS_PRIMARY16BIT = 0x8;
constexpr Windows::DWORD DSCAPS_SECONDARYSTEREO = 0x200;
constexpr Windows::DWORD DSCAPS_SECONDARY16BIT = 0x800;

// The looping bit differs between status and play: Play takes 0x1, while GetStatus reports 0x4. A
// buffer playing in a loop therefore reads 0x5, and the two constants cannot stand in for each
// other.
constexpr Windows::DWORD DSBSTATUS_PLAYING = 0x1;
constexpr Windows::DWORD DSBSTATUS_LOOPING = 0x4;
constexpr Windows::DWORD DSBPLAY_LOOPING = 0x1;
constexpr Windows::DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
// With this flag Lock covers the whole buffer and the byte count passed to it is ignored.
constexpr Windows::DWORD DSBLOCK_ENTIREBUFFER = 0x2;

// Hundredths of a decibel. The top is 0, the samples' own level, so volume can only attenuate.
constexpr Windows::LONG DSBVOLUME_MIN = -10000;
constexpr Windows::LONG DSBVOLUME_MAX = 0;

constexpr Windows::DWORD DS3D_IMMEDIATE = 0;
constexpr Windows::DWORD DS3D_DEFERRED = 1;

// Differs from the listener's identifier only in the last byte of the first number (86 against
// 84), so a comparison must cover that number in full.
inline constexpr Windows::GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr Windows::GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr Windows::GUID IID_IDirectSoundNotify = {
    0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
