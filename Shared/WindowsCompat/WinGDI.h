#pragma once
// GDI: the game draws through OpenGL, so no device context, bitmap or font is ever made. The calls
// answer their "nothing" values; SelectObject and DeleteObject work on objects that offer the
// GDIObject operations (none exist on this platform).
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

using COLORREF = DWORD;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
using LOGFONT = LOGFONTA;

// A bitmap's description, as GetObject fills it.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

class GDIObject {
public:
    virtual void Select(HDC dc) = 0;
    virtual void Destroy() = 0;

protected:
    ~GDIObject() = default;
};

// The object, after it selected itself into the context; 0 when either is null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// TRUE after the object destroyed itself; FALSE for null.
BOOL DeleteObject(HGDIOBJ object);
BOOL SetRect(RECT *rect, INT left, INT top, INT right, INT bottom);

HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitsPerPixel, LPCVOID bits);
HDC CreateCompatibleDC(HDC dc);
HFONT CreateFontIndirect(const LOGFONTA *font);
HDC GetDC(HWND window);
BOOL DeleteDC(HDC dc);
INT ReleaseDC(HWND window, HDC dc);
BOOL DPtoLP(HDC dc, POINT *points, INT count);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
INT DrawText(HDC dc, LPCSTR text, INT count, RECT *rect, UINT format);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
INT GetObject(HGDIOBJ object, INT size, LPVOID buffer);
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, INT count, SIZE *size);
INT GetDeviceCaps(HDC dc, INT index);

} // namespace Windows
