// CArtObj: arranged text, a short text set along a guide shape. Every character is
// placed, sized and turned on its own so that the text follows two straight lines, a
// broken line, an ellipse ring, a rectangle ring, an arch or a wave. The guide is
// shaped by handles 9 and up, whose positions are kept as six percentages of the
// frame; layouts and handles are computed in the unrotated frame and turned forward.
//
// Files: artobj.cpp (data, record, attributes, text), artobj_layout.cpp (the six guide
// layouts), artobj_guide.cpp (handles, guide drawing, hit testing), artobj_draw.cpp
// (measuring, placing and drawing the characters, natural size, turning points),
// artpage.cpp (the property pages' values and the preview).
#pragma once

#include "text/fontobj.h"
#include "text/zvstring.h"

#include <array>
#include <deque>
#include <vector>

class CArtPanel;
class CArngInputModel;
class CArngSetupModel;
class CArngModel;
class CObList;

// One laid-out character (in memory only).
struct ArtCharCell {
    WORD code = 0;      // a byte, or lead * 256 + trail
    int x = 0, y = 0;   // anchor in the unrotated frame, label units
    int cellHeight = 0; // measured height; after layout the size across the guide
    int cellWidth = 0;  // measured width; after layout the extent along the guide
    int angle = 0;      // tenths of a degree; the glyph turns by its negative
};

struct ArtFloatPoint {
    float x = 0, y = 0;
};

// Geometry of the guide layouts. Angles are radians measured so that 0 points down
// the page and pi/2 to the right; 100 is the undefined direction of a zero vector.
constexpr float kArtNoAngle = 100.0f;
float ArtAngle(ArtFloatPoint a, ArtFloatPoint b);
ArtFloatPoint ArtPointAt(ArtFloatPoint p, float angle, float d);
double ArtDistance(ArtFloatPoint a, ArtFloatPoint b);
ArtFloatPoint ArtMakePoint(int x, int y);

// Points turned about the centre of a rectangle by a rotation in degrees, clockwise on
// the page when forward; rectangles turned about their own centre (quarter turns
// exchange width and height).
POINT ArtRotatePoint(const RECT& frame, int rotation, int x, int y, bool forward);
RECT ArtRotateRect(int rotation, int x1, int y1, int x2, int y2, bool forward);

class CArtObj : public CFontObj {
    DECLARE_SERIAL(CArtObj)
public:
    static constexpr int kMaxChars = 100;
    static constexpr DWORD kArchiveVersion = 1;
    // The attribute groups: brush, back colour, colours, rotation and font.
    static constexpr DWORD kAttrMask = 0x12D;
    // Database field types the object takes as its source.
    static constexpr DWORD kFieldTypes = 0x402FF;
    enum GuideStyle : int { kLines = 0, kBroken, kEllipse, kRectangle, kArch, kWave, kStyles };
    static constexpr int kOrientations = 6;
    // Layout state: what drawing must recompute.
    enum : int { kLaidOut = 0, kPositionsStale = 1, kAllStale = 3 };
    // The default guide parameters of each style (-1: not used by the style).
    static const int kDefaultGuide[kStyles][6];

    CArtObj();
    explicit CArtObj(const CRect& position);
    ~CArtObj() override;
    CArtObj(const CArtObj&) = delete;
    CArtObj& operator=(const CArtObj&) = delete;

    // --- the base interface
    void Serialize(CArchive& ar) override;
    void DrawTracker(CDC* dc, int mode) override;
    void GetHandle(POINT& out, int n, int mode) const override;
    int GetHandleCount(int mode) const override;
    BOOL Intersects(const RECT& rect) const override;
    BOOL MoveHandleTo(int n, POINT point, int mode) override;
    // Handles 9 and up: the ring handles slide onto the diagonal of the start
    // rectangle; the arch and the broken line keep their curves symmetric in the
    // MoveHandleTo that follows with the returned point.
    void ConstrainHandlePoint(POINT& out, int n, POINT point, int mode,
                              const RECT& start) const override;
    void GetTypeName(CString& out) const override;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) override;
    BOOL SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    void DrawOutline(CDC* dc, const RECT& rect) override;
    BOOL Offset(int dx, int dy) override;
    BOOL MoveTo(const RECT& rect) override;
    // The arranged-text sheet (input, setup and font pages before the common ones); TRUE
    // after OK.
    BOOL OnEditProperties() override;
    BOOL SetRotation(int angle) override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    void GetText(CString& out) const override { out = m_strText; }
    void SetText(const CString& text, int argument) override;
    BOOL SetMergeLink(CDBMergeField* field, LPARAM argument) override;
    void StepNumbering(int) override {}
    // An older-format arranged-text part (see ImportOldRecords); 0 when refused.
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

    // The older format's arranged-text record (object type 10) holds a group of
    // parts; this factory appends one object per part to the list. The file stands
    // just after the 10-byte record header. Fixed tables of the older program turn
    // each part's (index, layout kind, variant) into a guide style, guide
    // parameters, a slice of the record's rectangle and a rotation.
    static void ImportOldRecords(CFile* file, UINT version, const LegacyLayoutRecord* layout,
                                 IObjDocument* document, CObList* list);
    // The part of the group ImportOld reads (set by the factory only).
    static int s_nImportPart;

    // --- its own operations
    // Lays the characters out when needed and draws them.
    void DrawText(CDC* dc, UINT flags);
    // The guide of the style with the context's current pen.
    void DrawGuide(CDC* dc);
    void ExchangeArngPage(CArngModel& page, BOOL toObject);
    void ExchangeInputPage(CArngInputModel& page, BOOL toObject);
    void ExchangeSetupPage(CArngSetupModel& page, BOOL toObject);
    // Guide style, orientation, square characters, fit, order and guide shown from the
    // source (and its font unless told otherwise); not the spacing, text or guide.
    void CopyArtAttrs(const CArtObj* source, BOOL withoutFont);
    // The copy step of Clone on an existing object.
    void CopyFrom(const CArtObj* source);

    // The natural size of the text at a fixed logical resolution (so a label lays out
    // alike on every screen and printer); quarter turns exchange width and height.
    CSize MeasureText() const;
    // Keeps the top-left corner.
    void SetSize(int cx, int cy);
    // Takes the default guide parameters of a style.
    void SetDefaultGuide(int style);

    // --- the pipeline's steps (public for tests)
    // Measures every character at the reference size; the natural total along the guide.
    int MeasureChars(CDC* dc);
    // The layout of the guide style; FALSE when it failed.
    BOOL LayoutGuide(int total);
    BOOL LayoutLines(int total);
    BOOL LayoutBroken(int total);
    BOOL LayoutEllipse(int total);
    BOOL LayoutRectangle(int total);
    BOOL LayoutArch(int total);
    BOOL LayoutWave(int total);
    // Cells to glyph strings.
    void PlaceChars(CDC* dc);
    // The anchor fraction of the orientation along the guide (FALSE) or across it.
    float GetAnchorFraction(BOOL across) const;
    // Sizes character i for a band height and share; the advance, or -1.
    int SizeChar(int i, double H, int a);
    // The base angle and the cell exchange; returns the orientation.
    int SetCharAngle(int i, int exchangeMode);

    // --- turning between the unrotated frame and the page (about the rectangle's centre)
    POINT RotatePoint(int x, int y, bool forward) const;
    RECT RotateRect(int x1, int y1, int x2, int y2, bool forward) const;
    // The unrotated frame of the object's rectangle.
    CRect GetFrame() const;
    // The centre of the object's rectangle (integer halves), which the rings mirror
    // their handles through.
    POINT GetCentre() const;

    // --- guide curves of the arch (mode 1) and the wave (mode 2), page points
    void DrawSineCurve(CDC* dc, POINT from, POINT to, int mode) const;
    std::vector<POINT> GetSinePoints(POINT from, POINT to, int mode) const;

    // --- fields (names as the record knows them)
    int m_nGuideStyle = kLines; // stored as a byte, 0..5
    int m_nOrientation = 0;     // 0..5
    int m_nSpacing = 1;         // 0..2 ("Space")
    int m_nReverse = 0;         // "Distance": 1 reverse order
    BOOL m_bSquare = TRUE;      // "SqFont"
    BOOL m_bFitFont = TRUE;     // "FitFont"
    BOOL m_bGuideShown = TRUE;  // "GuideEnable"
    CString m_strText;
    std::array<int, 6> m_guide{};
    int m_nCount = 0;
    std::array<ArtCharCell, kMaxChars> m_cells{};
    // Glyph strings, one per laid-out character (grown as layouts need them; a deque, so
    // that growing never copies the strings already placed).
    std::deque<CZvString> m_glyphs;
    int m_nLayoutState = kAllStale;
    BOOL m_bSizeToText = FALSE;

private:
    void InitArt();
    // After a page's values were taken: a new object makes them the defaults and takes
    // its natural size; the layout is stale.
    void TookPageValues();
    // Values out of their ranges (files, profiles) read as the defaults.
    void Sanitize();
    // The character share a(i) and the common start: scale, first position and gap.
    struct Start {
        float scale = 0;
        int pos = 0;
        int gap = 0;
        float total = 0;
    };
    bool StartLayout(float length, double bandHeight, int total, Start& out) const;
    // The arch (one half period) and the wave (a whole one).
    BOOL LayoutSine(int total, int periods);
    int StandBetween(int i, int a, ArtFloatPoint lower, ArtFloatPoint upper, float lowerDirection);
    int Extent(int i) const;
    bool IsVertical() const { return m_nOrientation == 2 || m_nOrientation == 4; }
    // Handles 9 and up in the unrotated frame of a rectangle.
    POINT GuidePointInFrame(const CRect& frame, int n) const;
    // The guide handles in outline order for the selection test, relative rectangle.
    bool GuideMeetsRect(const CRect& relative, const CRect& test) const;
    void DrawGuideIn(CDC* dc, const CRect& rect) const;
    // The guide parameters a move of handle n to a frame point gives; FALSE for a
    // frame without the extent the move divides by.
    bool MoveGuideHandle(std::array<int, 6>& guide, int n, POINT framePoint,
                         const CRect& frame) const;
    // A symmetric move that ConstrainHandlePoint announced for the next MoveHandleTo.
    mutable int m_nConstrainedHandle = 0;
    mutable POINT m_constrainedPoint{};
};
