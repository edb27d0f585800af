#pragma once
// A device font record: a face name and point size with the device font object made for them,
// kept on one global list for the life of the device. The list is emptied at every device
// re-creation and at shutdown.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/String.h"

namespace Windows {
struct IUnknown;
}

class DeviceFont : public ListNode<DeviceFont> {
public:
    DeviceFont();
    // Releases the font object and leaves the list.
    ~DeviceFont();
    DeviceFont(const DeviceFont &) = delete;
    DeviceFont &operator=(const DeviceFont &) = delete;

    // The first record of exactly that face and size, else a new one. No device font object is
    // made on this platform.
    static DeviceFont *FindOrCreate(const String &name, int32_t size);
    static void DeleteAll();
    static const LinkedList<DeviceFont> &GetFontList();

    String mName;
    int32_t mSize = 0;
    Windows::IUnknown *mpFont = nullptr;
};
