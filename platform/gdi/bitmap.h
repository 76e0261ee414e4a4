// Device-dependent bitmaps: one bit per pixel (monochrome) or the 32-bit layout of the
// screen and colour devices. Bitmaps of 4, 8, 16 and 24 bits per pixel are kept in the
// 32-bit layout; GetDIBits gives them back at any depth.
#pragma once

#include "platform/gdi/gdiobj.h"

class CDC;

class CBitmap : public CGdiObject {
public:
    BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
        return Attach(::CreateBitmap(w, h, planes, bpp, bits));
    }
    BOOL CreateBitmapIndirect(const BITMAP* bm) { return Attach(::CreateBitmapIndirect(bm)); }
    BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
    int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
    DWORD SetBitmapBits(DWORD count, const void* bits) {
        return DWORD(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits));
    }
    DWORD GetBitmapBits(DWORD count, void* bits) const {
        return DWORD(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), LONG(count), bits));
    }
    CSize SetBitmapDimension(int w, int h);
    CSize GetBitmapDimension() const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};
