/*
 * Passes selection and deletion on to the object's own virtual methods, fills in rectangles, and
 * answers the remaining calls with null or 0 without touching their arguments. Callers must
 * therefore take null handles and 0 results as the normal case, and buffers meant for output keep
 * what they held.
 */
#include "Shared/WindowsCompat/WinGDI.h"

namespace Windows {

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object)
        return nullptr;
    // The cast checks nothing, so the handle must hold the address of a GDIObject.
    static_cast<GDIObject *>(object)->Select(dc);
    // This is the object just selected, not the one it replaced, so it cannot serve to restore an
    // earlier selection.
    return object;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    static_cast<GDIObject *>(object)->Destroy();
    return TRUE;
}

BOOL SetRect(RECT *rect, INT left, INT top, INT right, INT bottom) {
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

HBITMAP CreateBitmap(INT, INT, UINT, UINT, LPCVOID) {
    return nullptr;
}
HDC CreateCompatibleDC(HDC) {
    return nullptr;
}
HFONT CreateFontIndirect(const LOGFONTA *) {
    return nullptr;
}
HDC GetDC(HWND) {
    return nullptr;
}
BOOL DeleteDC(HDC) {
    return 0;
}
INT ReleaseDC(HWND, HDC) {
    return 0;
}
BOOL DPtoLP(HDC, POINT *, INT) {
    return 0;
}
COLORREF SetBkColor(HDC, COLORREF) {
    return 0;
}
COLORREF SetTextColor(HDC, COLORREF) {
    return 0;
}
INT DrawText(HDC, LPCSTR, INT, RECT *, UINT) {
    return 0;
}
LONG GetBitmapBits(HBITMAP, LONG, LPVOID) {
    return 0;
}
INT GetObject(HGDIOBJ, INT, LPVOID) {
    return 0;
}
BOOL GetTextExtentPoint32(HDC, LPCSTR, INT, SIZE *) {
    return 0;
}
INT GetDeviceCaps(HDC, INT) {
    return 0;
}

} // namespace Windows
