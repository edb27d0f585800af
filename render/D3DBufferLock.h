#pragma once
// Locking a whole Direct3D vertex or index buffer, as both buffer wrappers do: a lock while
// locked succeeds at once, and the data pointer lives as long as the lock.
#include <cstdint>

#include "Shared/WindowsCompat/WinTypes.h"

namespace D3DBufferLock {

constexpr Windows::DWORD kLockReadOnly = 0x10; // D3DLOCK_READONLY

template <class Buffer, class Flag> bool Lock(Buffer *buffer, bool readOnly, Flag &locked, uint8_t *&data) {
    if (!buffer)
        return false;
    if (locked)
        return true;
    Windows::BYTE *bytes = nullptr;
    if (buffer->Lock(0, 0, &bytes, readOnly ? kLockReadOnly : 0) == 0 && bytes) {
        data = bytes;
        locked = true;
    }
    return static_cast<bool>(locked);
}

template <class Buffer, class Flag> bool Unlock(Buffer *buffer, Flag &locked, uint8_t *&data) {
    if (!buffer)
        return false;
    if (!locked)
        return true;
    if (buffer->Unlock() != 0)
        return false;
    locked = false;
    data = nullptr;
    return true;
}

} // namespace D3DBufferLock
