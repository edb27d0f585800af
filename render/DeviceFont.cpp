/*
 * Keeps the records on one file-local list: construction links a record in, destruction releases
 * its font object and unlinks it, and lookup and mass deletion both walk from the head.
 */
#include "render/DeviceFont.h"

#include "Shared/WindowsCompat/IUnknown.h"

namespace {

LinkedList<DeviceFont> gFonts;

} // namespace

DeviceFont::DeviceFont() { gFonts.AddTail(this); }

DeviceFont::~DeviceFont() {
    if (mpFont)
        mpFont->Release();
    mpFont = nullptr;
    gFonts.Remove(this);
}

const LinkedList<DeviceFont> &DeviceFont::GetFontList() { return gFonts; }

DeviceFont *DeviceFont::FindOrCreate(const String &name, int32_t size) {
    for (DeviceFont *font = gFonts.mpHead; font; font = font->mpNext)
        if (font->mName == name && font->mSize == size)
            return font;
    DeviceFont *font = new DeviceFont;
    font->mName = name;
    font->mSize = size;
    return font;
}

void DeviceFont::DeleteAll() {
    // Ends because each delete unlinks its own record and so moves the head on.
    while (DeviceFont *font = gFonts.mpHead)
        delete font;
}
