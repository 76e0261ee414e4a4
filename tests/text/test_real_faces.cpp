// Layout with installed faces: a Latin TrueType face and a Japanese one, written
// horizontally and vertically, against a golden listing of the measurements.
#include "render_util.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sstream>

namespace {

// Lays out text with two installed faces and checks it in two ways: as a listing of measurements
// compared with a stored golden file, and as relations between the numbers and the drawn pixels of
// one vertical run. Describe calls Layout itself before it reads any metric, so a caller sets
// direction and pitch first and hands over the string afterwards. The golden test joins one such
// block per case into a single listing. The column test calls Layout directly, then draws the same
// string.
std::string Describe(CZvString& s, CDC& ic) {
    s.Layout(&ic);
    std::ostringstream out;
    out << "advance " << s.m_nAdvance << " height " << s.m_nHeight << " ascent " << s.m_nAscent
        << " ink " << s.m_nInkLeft << ".." << s.m_nInkRight << " stroke " << s.m_nStroke << " tm "
        << s.m_tm.tmHeight << "/" << s.m_tm.tmAscent << "/" << s.m_tm.tmAveCharWidth << "/"
        << s.m_tm.tmMaxCharWidth << "\n  glyphs";
    for (const GLYPHMETRICS& gm : s.m_glyphs)
        out << " [" << gm.gmCellIncX << " " << gm.gmptGlyphOrigin.x << "+" << gm.gmBlackBoxX << "]";
    CRect b = s.GetBoundRect(&ic);
    out << "\n  bound " << b.left << "," << b.top << "," << b.right << "," << b.bottom << "\n";
    return out.str();
}

TEST(RealFaceLayout, MatchesTheGoldenListing) {
    CDC ic;
    ASSERT_TRUE(ic.CreateIC(ScreenDeviceInfo()));
    struct Case {
        const char* name;
        const char* face;
        BYTE charSet;
        const char* text;
        int vertical, effect, pitch;
    };
    // The double-byte literals are split before "Ag" because a hex escape takes every hex digit
    // that follows, and the A would become part of the last byte.
    const Case cases[] = {
        {"latin", "DejaVu Sans", ANSI_CHARSET, "Label Tape 42", 0, 0, 0},
        {"latin outline pitch", "DejaVu Sans", ANSI_CHARSET, "Label Tape 42", 0, 4, 20},
        {"latin boxed", "DejaVu Sans", ANSI_CHARSET, "Ab c", 0, 6, 0},
        {"latin vertical", "DejaVu Sans", ANSI_CHARSET, "Tape", 1, 0, 0},
        {"japanese", "IPAGothic", SHIFTJIS_CHARSET,
         "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x81\x5b\x83\x76"
         "Ag",
         0, 0, 0},
        {"japanese vertical", "IPAGothic", SHIFTJIS_CHARSET,
         "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x81\x5b\x83\x76"
         "Ag",
         1, 0, 0},
        {"japanese vertical shadow", "IPAGothic", SHIFTJIS_CHARSET, "\x93\xfa\x96\x7b", 1, 1, 0},
    };
    std::string listing;
    for (const Case& c : cases) {
        CZvString s(MakeFontRec(c.face, 240, c.charSet, c.effect));
        s.InsertString(0, c.text, int(std::strlen(c.text)));
        s.m_bVertical = c.vertical;
        s.m_nCharPitch = c.pitch;
        listing += std::string(c.name) + ": " + Describe(s, ic);
    }
    const QString path = QString::fromStdString(GoldenPath("layout_real_faces.txt"));
    // An updating run stores the listing and returns before the comparison, so it passes whatever
    // the layout produced.
    if (UpdatingGolden()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(listing.data(), qint64(listing.size()));
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(listing, f.readAll().toStdString());
}

TEST(RealFaceLayout, VerticalJapaneseRunsStandInAColumn) {
    CDC ic;
    ASSERT_TRUE(ic.CreateIC(ScreenDeviceInfo()));
    CZvString s(MakeFontRec("IPAGothic", 240, SHIFTJIS_CHARSET));
    s.InsertString(0, "\x93\xfa\x96\x7b", 4);
    s.m_bVertical = 1;
    s.Layout(&ic);
    // Full-width characters advance one em each down the column; the cell is
    // centred on the column's middle.
    EXPECT_EQ(s.m_nAdvance, s.m_glyphs[0].gmCellIncX + s.m_glyphs[1].gmCellIncX);
    EXPECT_GE(s.m_nAdvance, 480);
    EXPECT_EQ(s.m_nAscent, s.m_tm.tmHeight / 2);

    QImage img = NewSurface(200, 300, false);
    // At 180 four page units make one pixel: the origin (400, 100) set below lands on pixel (100,
    // 25), and an advance of 480 would end near row 145, well inside the 300 rows.
    LabelDC target(img, 180);
    s.m_crFill = kFill;
    s.m_ptOrigin = CPoint(400, 100);
    s.Draw(&target.dc, 0);
    // The column runs down from the origin, centred on it.
    const CRect ink = InkBox(img, 0xFFFFFF);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 4);
    EXPECT_GE(ink.top, 25 - 2);
    EXPECT_NEAR(ink.bottom, 25 + s.m_nAdvance / 4, 10);
    // Two full-width characters side by side would be wider than high, so this tells a column from
    // a row.
    EXPECT_GT(ink.Height(), ink.Width());
}

} // namespace
