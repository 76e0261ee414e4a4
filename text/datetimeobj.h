// CDateTimeObj: the label object that shows a date, a time or a month calendar with
// marked holidays. A font object whose CDateTimeDraw block holds its settings and
// draws it; new objects take the block and fonts of the date/time defaults.
#pragma once

#include "text/datetime_draw.h"
#include "text/fontobj.h"

class CDateTimePanel;

class CDateTimeObj : public CFontObj {
    DECLARE_SERIAL(CDateTimeObj)
public:
    static constexpr UINT kSchema = 1;
    static constexpr DWORD kRecordVersion = 0x110;
    // Resources: the marker a drawing on the screen shows (IDB_DATETIME_MARKER), and the
    // string whose part after the line break is the type name (ID_INSERT_DATETIME).
    static constexpr UINT kMarkerBitmap = IDB_DATETIME_MARKER;
    static constexpr UINT kTypeNameString = ID_INSERT_DATETIME;
    // The groups this kind has: brush, back colour, colours, rotation, font.
    static constexpr DWORD kAttrMask = 0x12D;
    // The page mask of its own sheet (the date/time and font pages in front).
    static constexpr UINT kOwnSheet = 0x8000;

    CDateTimeObj();
    explicit CDateTimeObj(const CRect& position);

    // After the CFontObj record: the version 0x110, mode, format, option, orientation,
    // month, year, circle flag, both colours, the 7 weekly holidays, the 31 marks,
    // three reserved values and a trailing block of a stated length. The block holds
    // the day, hour, minute and week start (16 bytes), which the fixed part has no
    // place for; readers skip what they do not know of it, and a record without it
    // keeps the defaults' values.
    void Serialize(CArchive& ar) override;
    void GetTypeName(CString& out) const override;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int which, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int which, CObject* panel) override;
    CZvObj* Clone() const override;
    // Draws what the block shows at this moment. Works on copies: the object's
    // fonts and settings are the same after any drawing.
    void Draw(CDC* dc, UINT flags) override;
    BOOL OnEditProperties() override;
    // A record of the older flat label format: the 8-byte lead, the common header,
    // the date/time block (210 bytes, 204 up to file version 1), a data block and
    // the extension blocks. Returns the bytes read, 0 when anything is short.
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

    // The date/time page, both ways: the page's block takes the object's, or the
    // object takes the page's (a change of orientation turns the rectangle, a change
    // of content fits it again).
    virtual void ExchangeDateTimePage(CDateTimeDraw& page, BOOL save);
    virtual BOOL CopyDateTimeAttrs(const CDateTimeObj* source, BOOL fontsDone);

    // The rectangle keeps its top-left corner and takes the size of the content:
    // the measured text of a date or a time, a fixed proportion for a calendar.
    void BuildText();
    // The font a drawing of the object uses: the main one, or for formats that need a
    // double-byte face and a single-byte main font, the double-byte record with the
    // main size and effect.
    FONTREC DrawingFont() const;

    CDateTimeDraw m_draw;

private:
    void Init();
};
