// The driver's resource library as built: its string table with the fixed
// texts, the dialogs with their control ids, the menu, icons, sample bitmaps
// and the language resource.
#include "platform/framework/resources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <QXmlStreamReader>

#include <memory>
#include <set>
#include <unordered_map>

namespace {

// Loads the built resource library once and compares its strings, dialogs, menu, icons, bitmaps
// and language data with fixed expectations. The first call creates the Qt application and then
// the library, in that order, because widgets and pixmaps need a running application; later calls
// share both. Sets of ids are put together from ranges and compared whole, so an extra entry fails
// as surely as a lacking one. Where the loading functions would hide extras, the tests parse the
// raw entry files instead.
CResourceLibrary& Library() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals.
    static int argc = 1;
    static char name[] = "test_zvpcr";
    static char* argv[] = {name, nullptr};
    // Held by a plain pointer and not deleted, so no application destructor runs among the other
    // static objects at exit.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static std::unique_ptr<CResourceLibrary> lib = CResourceLibrary::Load(ZV_ZVPCR_RCC);
    EXPECT_NE(lib, nullptr);
    return *lib;
}

// Both ends are included, so Range(1001, 1003) holds three ids; a start above the end gives an
// empty set.
std::set<int> Range(int from, int to) {
    std::set<int> out;
    for (int i = from; i <= to; ++i)
        out.insert(i);
    return out;
}

// Union of two sets: an id in both appears once. The left operand is taken by value, so the
// caller's set is unchanged and long sums can be chained.
std::set<int> operator+(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The control ids of a dialog layout, read from its file.
std::set<int> ControlIds(CResourceLibrary& lib, const QString& name) {
    QFile f(lib.EntryPath("dialog/" + name + ".ui"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QXmlStreamReader xml(&f);
    std::set<int> ids;
    // Set anew at each property element, so a number counts only when the property opened last is
    // ctrlId. Numbers of other properties, such as sizes, are passed over.
    bool inCtrlId = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("property"))
            inCtrlId = xml.attributes().value("name") == QLatin1String("ctrlId");
        else if (xml.isStartElement() && xml.name() == QLatin1String("number") && inCtrlId)
            ids.insert(xml.readElementText().toInt());
    }
    // Malformed XML also ends the loop above, and without this check it would look like a dialog
    // with fewer controls.
    EXPECT_FALSE(xml.hasError()) << name.toStdString();
    // An id used twice in a layout appears once here.
    return ids;
}

} // namespace

TEST(DriverResources, StringTableHoldsExactlyTheDriversTexts) {
    CResourceLibrary& lib = Library();
    const std::set<int> ids = Range(1001, 1003) + Range(1010, 1013) + Range(1100, 1105) +
                              Range(2001, 2005) + Range(2007, 2011) + Range(2013, 2017) +
                              Range(2026, 2030) + Range(2032, 2036) + Range(2038, 2042) +
                              Range(2056, 2058) + Range(2062, 2113) + Range(2999, 3003) +
                              Range(3007, 3022) + Range(3024, 3027) + Range(3029, 3031) +
                              std::set<int>{5101, 5102, 5117, 5129};
    // Guards the list itself: overlapping ranges would merge silently and make the total smaller
    // than 130.
    ASSERT_EQ(ids.size(), 130u);
    QFile table(lib.EntryPath("strings/driver.txt"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    std::unordered_map<UINT, CString> all;
    // The whole table is parsed because LoadString answers only for ids one thinks to ask about
    // and would not reveal an additional text.
    zvfw::ParseStringTable(table.readAll(), all);
    std::set<int> present;
    for (auto& [id, text] : all)
        present.insert(int(id));
    EXPECT_EQ(present, ids);

    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {1010, "Page"},
        {1013, "Advanced"},
        {1100, "Vantrel ZELVO PC ZV-PC"},
        {1105, "9600 bps"},
        {2001, "6 mm"},
        {2011, "24 mm x 2"},
        {2013, "6 mm x 3"},
        {2026, "1/4\""},
        {2036, "1\" x 2"},
        {2038, "1/4\" x 3"},
        {2065, "Min: %d"},
        {2070, "26 mm"},
        {2071, "1/6\""},
        {2074, "1\""},
        {2091, "Range:     [   25   .. 1000  ]"},
        {2096, "&Error Diffusion"},
        {2097, "&Monitor the printer"},
        {2098, "This option monitors the printer."},
        {2099, "When the printer is not being monitored,information"},
        {2111, "such as the type of tape installed cannot be detected."},
        {2112, "Therefore, be careful when printing."},
        {2102, "Min: %s -- Max: %s"},
        {2110, "[%s - %s]"},
        {2113, " "},
        {2999, "Color Adjustment"},
        {3007, "+50"},
        {3012, "&Default"},
        {3013, "Version infomation"},
        {3014, "Vantrel ZELVO PC ZV-PC Driver"},
        {3015, "Version 3.21"},
        {3017, "Microsoft (R) WindowsNT (R) 4.0"},
        {3026, "Auto &Cut"},
        {3027, "Mi&rroring"},
        {3031, "&inch"},
        {5102, "Paper/Output"},
        {5129, "Option"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so a text from the previous id cannot pass for this one. The
        // comparison is exact, including ampersands and runs of spaces.
        CString s;
        ASSERT_TRUE(lib.LoadString(c.id, s)) << c.id;
        EXPECT_EQ(s, CString(c.text)) << c.id;
    }
}

TEST(DriverResources, DialogsCarryTheirControls) {
    CResourceLibrary& lib = Library();
    // Shared by several dialogs; "400" has the same two ids inside its first range.
    const std::set<int> buttons = {415, 416};
    struct Case {
        const char* name;
        std::set<int> ids;
    } cases[] = {
        {"400", Range(409, 416) + Range(424, 435) + Range(437, 440)},
        {"500",
         std::set<int>{429, 434, 435, 507, 508, 509, 510, 511, 513, 514, 515, 516, 517, 518} +
             buttons},
        {"600", Range(602, 606) + std::set<int>{611} + buttons},
        {"700", Range(702, 707) + buttons},
        {"820", std::set<int>{1, 2, 821, 823, 824, 825, 826, 827}},
        {"870", Range(871, 891) + std::set<int>{1, 2}},
        {"DLG_VERSION", Range(800, 805) + std::set<int>{1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ControlIds(lib, c.name), c.ids) << c.name;
    // Only dialogs with numeric names can be requested by id, so DLG_VERSION is covered by the
    // layout check alone.
    for (UINT id : {400u, 500u, 600u, 700u, 820u, 870u}) {
        // No parent is passed, so the unique_ptr is the sole owner and deletes the widget each
        // round.
        std::unique_ptr<QWidget> w(lib.LoadDialog(id, nullptr));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_EQ(w->font().family(), "MS Shell Dlg");
        EXPECT_EQ(w->font().pointSize(), 9);
    }
}

TEST(DriverResources, MenuIconsBitmapsAndLanguage) {
    CResourceLibrary& lib = Library();
    const QJsonArray menu = lib.MenuDescription(2300);
    // The sizes are asserted before indexing, which also proves that there is one popup with one
    // item.
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0].toObject()["popup"].toString(), "Tree Context Menu");
    const QJsonArray items = menu[0].toObject()["items"].toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject()["id"].toInt(), 2301);
    EXPECT_EQ(items[0].toObject()["text"].toString(), "&Help");

    const std::set<int> icons = std::set<int>{1, 2} + Range(105, 142) + Range(202, 207);
    // 2 + 38 + 6 ids, again a check on the list before it is used.
    ASSERT_EQ(icons.size(), 46u);
    for (int id : icons)
        EXPECT_FALSE(lib.LoadIcon(UINT(id)).isNull()) << id;
    // Shows that the gap after icon 2 is real.
    EXPECT_FALSE(lib.HasEntry("icon/3.png"));

    for (const char* name : {"COLOR_SAMPLE", "VERSION_BMP"}) {
        QFile f(lib.EntryPath(QString("SAMPLE/%1.bmp").arg(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        // Bitmaps inside a Windows resource section lack the file header that begins with "BM";
        // the entry has to carry it so that it can be read as an ordinary file.
        EXPECT_TRUE(bytes.startsWith("BM")) << "a complete BMP file";
        EXPECT_FALSE(QImage::fromData(bytes, "BMP").isNull()) << name;
    }
    QFile lang(lib.EntryPath("255/1.bin"));
    ASSERT_TRUE(lang.open(QIODevice::ReadOnly));
    // The length is given explicitly because the data contains zero bytes, at which a plain C
    // string would end after two.
    EXPECT_EQ(lang.readAll(), QByteArray("\x09\x04\x00\x00", 4));
}
