// CImageObj: the label object that shows a picture: a bitmap (a packed picture), a
// placeable Windows metafile or an enhanced metafile, optionally clipped, transparent,
// inverted, and drawn in ink and paper colours on two-colour targets. It keeps three
// rectangles in step: where the whole picture lies on the page, where its visible
// (clipped) part lies, and that part in picture units.
#pragma once

#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "graphics/picture/mono_convert.h"
#include "platform/core/cstring.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <vector>

class CDC;
class CPalette;
class QMimeData;
class QImage;

// The image kind's defaults for new objects: clipping, the clip line, the clip shape
// and the transparent colour; and the settings of the last one-bit conversion, which
// become the next conversion's defaults. Kept in the profile section "Objects\Image".
class CImagePanel : public CZvPanel {
    DECLARE_SERIAL(CImagePanel)
public:
    CImagePanel() = default;
    // The base record, then clipping, clip line, clip shape (u16 each), the transparent
    // colour (u32) and the eight conversion settings (u16 each).
    void Serialize(CArchive& ar) override;
    void SaveSettings() override;
    // The base panel's attributes, then the twelve keys; a value outside its range (the
    // profile is outside input) reads as that key's default, and weights that do not
    // add up to 100 as the default weights.
    void LoadSettings() override;
    CZvPanel* CopyFrom(const CZvPanel* other) override;
    MonoConvertParams GetMonoParams() const;
    // Stores the settings a conversion used, held to the same ranges.
    void SetMonoParams(const MonoConvertParams& params);

    BOOL m_bClip = FALSE;
    BOOL m_bClipLine = FALSE;
    int m_nClipShape = 0;
    COLORREF m_transparentColor = RGB(255, 255, 255);
    int m_nMonoMethod = 0;
    int m_nMonoDither = 1;
    int m_nMonoThreshold = 128;
    int m_nMonoGamma = 100;
    BOOL m_bMonoEmphasis = FALSE;
    int m_nMonoRed = 30;
    int m_nMonoGreen = 59;
    int m_nMonoBlue = 11;
};

class CImageObj : public CZvObj {
    DECLARE_SERIAL(CImageObj)
public:
    enum Kind : int {
        kindNone = -1,
        kindBitmap = 0,
        kindPlaceable = 1,
        kindClipArt = 2,
        kindEnhanced = 3,
        kindJpegRecord = 4, // only in stored records: converted on load
    };

    CImageObj();
    CImageObj(const CRect& position, int sourceKind);
    ~CImageObj() override;

    // --- data model and archive
    void InitFields();
    void FreePicture();
    // Bytes of the picture data; never more than the block holds.
    int GetDataSize() const;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) override;
    virtual void CopyClassAttrs(const CImageObj* source, DWORD mask);
    CImageObj* CopyPicture(const CImageObj* source);
    // The picture page's settings from its working copy after OK: the picture (a one-bit
    // conversion replaces it), clipping, clip shape and line and the transparent colour;
    // the rectangles only when the clip changed, so a move on the position page stays.
    void TakeImageSettings(const CImageObj& work);
    CZvObj* Clone() const override;
    void GetTypeName(CString& out) const override;
    // A new picture object is first given its picture: the file is asked for
    // (FALSE when cancelled or unreadable, and the caller drops the object);
    // one with a picture opens its property sheet.
    BOOL OnEditProperties() override;
    void Invalidate(IObjView* view) override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    void Serialize(CArchive& ar) override;
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;
    CRect GetVisibleRect() const;
    BOOL IsTransparent() const;
    void SetTransparent(BOOL on);

    // Takes over a block (a packed picture or metafile bytes of `size` bytes) as the
    // picture data. A bitmap is checked first; a picture that is refused leaves the
    // object as it was and answers FALSE (the caller says so to the user).
    BOOL SetPictureData(BYTE* block, std::size_t size);
    const BYTE* GetPictureData() const { return m_pData; }

    // --- geometry
    void PlaceInRect(int left, int top, int right, int bottom);
    BOOL MoveTo(const RECT& rect) override;
    BOOL Offset(int dx, int dy) override;
    BOOL SetRotation(int angle) override;
    BOOL RotatePicture(int newAngle, int oldAngle);
    void RotateRects(const RECT& oldFrame, int newAngle);
    CRect RotateRect(const RECT& r, int newAngle, const RECT& centreFrame) const;
    void InitRect();
    BOOL GetNaturalRect(RECT* out);

    // --- drawing
    void Draw(CDC* dc, UINT flags) override;
    void DrawPicture(CDC* dc, const RECT& dest, UINT flags);
    BOOL DrawDib(CDC* dc, const RECT& dest, UINT flags, const RECT& source);
    void DrawMetafile(CDC* dc, const RECT& rect, const COLORREF* fill);
    void DrawClipLine(CDC* dc, const RECT& rect, UINT flags);
    void DrawClipShape(CDC* dc, const RECT& rect);
    // A clip-art item (kind 2) by the shape library, in the context's colours
    // with ZV_DRAW_MONO, else black on white; the rectangle filled first when a
    // fill colour is given.
    void DrawClipArt(CDC* dc, const RECT& rect, UINT flags, const COLORREF* fill);
    // The shape set of a clip-art item name's category (its second comma
    // field); -1 for a category the library has no set for.
    static int GetClipArtShapeSet(const CString& itemName);
    void DrawFieldName(CDC* dc, const RECT& rect, const CString& text);
    BOOL MakeTwoColourCopy();
    BOOL ColourTwoColourCopy(CDC* dc, BYTE* copy) const;

    // --- sources
    // Imports the file (path null: asks with the open-file dialog). On failure the
    // object keeps its picture and its source name.
    BOOL LoadFromFile(const char* path, IObjDocument* document);
    BOOL ChangePicture(const char* path);
    BOOL SetNaturalSize(BOOL reset);
    static BOOL CanPaste(const QMimeData* data);
    BOOL PasteMimeData(const QMimeData* data);
    // One format, by kind: "image/bmp" (a BMP file image) for bitmaps,
    // "image/x-wmf" and "image/x-emf" for metafiles; the caller owns the result.
    QMimeData* CopyMimeData() const;
    void Merge(IObjMergeLink* merge, BOOL showNames) override;
    // The document's flattening: the rendered label as the picture, optionally one bit.
    BOOL SetFromImage(const QImage& image, const RECT& position, BOOL monochrome);
    BOOL SaveDibToFile(const char* path) const;

    // --- fields
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    COLORREF m_transparentColor = RGB(255, 255, 255);
    BOOL m_bClip = FALSE;
    int m_nClipShape = 0;
    BOOL m_bClipLine = FALSE;
    CRect m_pictureRect;
    CRect m_clipRect;
    CRect m_pixelClipRect;
    CString m_strSource;
    int m_nKind = kindNone;
    int m_nSourceKind = 0;
    CSize m_lastWindowExt;
    CSize m_lastViewportExt;
    int m_nResolutionX = 360;
    int m_nResolutionY = 360;
    int m_nClipArtSet = -1;
    CString m_strCategory;
    BOOL m_bPaletteDisplay = FALSE;

    // The process-wide flag the print loop sets while a page goes out as bitmap bands.
    static BOOL& s_bPageAsBitmap; // the print monochrome flag (print_monochrome.h)
    // The "DBFieldName" option of the label template, as drawing reads it.
    static BOOL s_bShowFieldNames;

private:
    // Checks a block of the kind and makes it the picture; FALSE keeps the old one.
    BOOL TakeCheckedPicture(BYTE* block, std::size_t size, int kind);
    BYTE* m_pData = nullptr;
    std::size_t m_nDataSize = 0;
    BYTE* m_pTwoColour = nullptr;
    std::size_t m_nTwoColourSize = 0;
};

// Maps r from the first frame to the second; the first frame when it is empty.
CRect MapRectBetween(const RECT& from, const RECT& to, const RECT& r);
// The 224-entry picture palette (a 6 x 6 x 6 colour cube and eight extra colours).
CPalette* GetPicturePalette();
// Installs the image kind as the maker of one-picture label exports, and registers the
// picture classes (RegisterPictureClasses).
void InstallImageObjectServices();
// Registers the serial classes of pictures on labels by name, so that a label file that
// names them can be read even where nothing else refers to them (see object_classes.h);
// repeated calls are harmless.
void RegisterPictureClasses();
