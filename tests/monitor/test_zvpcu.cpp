/*
 * Pins the contents of the zvpcu.rcc resource file: the string table, the dialog templates, a
 * bitmap, the accelerator keys and the popup menu. Each test opens the file through Library(),
 * which also makes sure a QApplication exists before widgets are built. LoadForm() turns a .ui
 * entry into a live widget tree, and Controls() indexes that tree by the ctrlId property, so
 * checks go by control number and not by widget name or position.
 */
#include "platform/framework/resources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QUiLoader>
#include <QWidget>

#include <map>
#include <memory>

namespace {

// Creates the application on the first call and hands out the same one afterwards. QApplication
// holds on to argc and argv, hence the static storage.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_zvpcu";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's devices and fonts outlive any exit-time order.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Calls App() first, so a test that starts with Library() can go on to load forms. The caller owns
// the result and checks it for null before use.
std::unique_ptr<CResourceLibrary> Library() {
    App();
    return CResourceLibrary::Load(ZV_BIN_DIR "/zvpcu.rcc");
}

// Gives null both when the entry cannot be opened and when QUiLoader cannot build a form from it.
// The caller owns the form, and the form owns its controls.
std::unique_ptr<QWidget> LoadForm(const CResourceLibrary& lib, const char* name) {
    QFile f(lib.EntryPath(QString("dialog/%1.ui").arg(name)));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    QUiLoader loader;
    return std::unique_ptr<QWidget>(loader.load(&f));
}

// Leaves out widgets without a ctrlId and those with -1, the mark of an unnumbered control. Two
// controls with the same id would share one entry, so a comparison of the map's size with the
// expected count reveals a duplicate. The pointers are good only while the form lives.
std::map<int, QWidget*> Controls(QWidget* form) {
    std::map<int, QWidget*> out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QVariant id = w->property("ctrlId");
        if (id.isValid() && id.toInt() != -1)
            out[id.toInt()] = w;
    }
    return out;
}

// Texts are compared exactly, so the newline that ends 8, the single blanks of 100 and 200 and the
// trailing blank of 310 all count. Ids 101 and 103 also supply the kind names in the tape text
// that the monitor's picture library builds.
TEST(Zvpcu, EveryStringWithItsExactText) {
    auto lib = Library();
    ASSERT_TRUE(lib);
    const std::map<unsigned, std::string> texts = {
        {0, "No Errors."},
        {1, "Cassette not installed."},
        {2, "Roll tape cassette not installed."},
        {3, "ID label or film not installed."},
        {4, "Ink cassette not installed."},
        {5, "End of tape."},
        {6, "Ink ribbon either not installed or empty."},
        {7, "End of roll tape."},
        {8, "End of ink ribbon.\n"},
        {9, "Buffer full error in ZELVO PC."},
        {10, "Buffer full error in ZELVO PC."},
        {11, "Buffer full error in ZELVO PC."},
        {12, "ZELVO PC tape cutter is not operating."},
        {13, "Cannot change cassette while printing."},
        {14, "Cannot change cassette while printing."},
        {15, "Appropriate cassette not installed."},
        {16, "Wrong type of sheet."},
        {17, "ZELVO PC may have invalid data in memory."},
        {18, "ZELVO PC may have invalid data in memory."},
        {19, "Battery weak."},
        {20, "Cover open."},
        {21, "Connected Zelvo is not ZELVO PC."},
        {22, "End of tape cannot be found."},
        {23, "Sheet does not feed."},
        {24, "Wrong AC adapter connected."},
        {25, "Printing."},
        {26, "Communication error between PC and ZELVO PC."},
        {27, "Communication error in ZELVO PC."},
        {28, "Transmission settings incorrect."},
        {29, "Not enough memory to print document."},
        {30, "Not enough disk space to spool document."},
        {31, "Invalid port was specified."},
        {32, "Port being used for another application."},
        {33, "Sending..."},
        {34, "Printing..."},
        {35, "Interface mode was changed."},
        {36, "There is no response from the ZELVO PC."},
        {37, "There is no response of finished printing from the Zelvo."},
        {38, "The ID label is not defined."},
        {39, "The Zelvo buffer is full."},
        {99, "Error of unknown cause occurred."},
        {100, " "},
        {101, "Laminated"},
        {102, "Lettering"},
        {103, "Non-Laminated"},
        {104, "Fabric"},
        {105, "Laminated/Stamp"},
        {106, "0x06"},
        {200, " "},
        {201, "0x01"},
        {202, "0x02"},
        {203, "0x03"},
        {204, "0x04"},
        {205, "0x05"},
        {300, "Failed to load DLL. File name /"},
        {302, "Failed to register Window Class."},
        {303, "Failed to create Dialog Box."},
        {304, "Failed to load Accelerator Key."},
        {305, "The printer cannot be found."},
        {306, "OK to delete job while printing?"},
        {308, "OK to delete job?"},
        {309, "Failed to open Memory Mapped File. ERROR CODE /"},
        {310, "There is fatal error.Application will be finished. ERROR CODE / "},
        {311, "Failed to load String Resource."},
        {400, "Error"},
        {401, "Confirmation"},
    };
    for (const auto& [id, text] : texts) {
        CString s;
        // Stops at the first absent id, since a comparison with a string that was not loaded would
        // say nothing.
        ASSERT_TRUE(lib->LoadString(id, s)) << id;
        EXPECT_EQ(std::string(static_cast<const char*>(s)), text) << id;
    }
    // Nothing else: the status ids between are absent, and so is the fatal format.
    for (unsigned id : {40u, 98u, 107u, 206u, 301u, 307u, 312u, 402u, 1000u}) {
        // The ids probe the edges of the blocks: 40 and 98 bound the gap before 99, while 301 and
        // 307 are holes inside the 300s.
        CString s;
        EXPECT_FALSE(lib->LoadString(id, s)) << id;
    }
}

// Checks the main form in three passes: the numbered controls with their texts, the total
// including unnumbered ones, and the initial enabled states.
TEST(Zvpcu, FullWindowTemplate) {
    auto lib = Library();
    ASSERT_TRUE(lib);
    auto form = LoadForm(*lib, "ZVMULTM");
    ASSERT_TRUE(form);
    // The window class and the extended style are read as dynamic properties stored on the form
    // itself.
    EXPECT_EQ(form->property("windowClass").toString(), "ZVMULTM");
    EXPECT_EQ(form->property("exStyle").toInt(), 0x400);
    struct Control {
        int id;
        const char* text; // null: no text to check
    };
    // The entries with a null text, 1010 to 1012, are tested here for presence only; their states
    // are checked further down.
    const Control controls[] = {
        {1000, "--- --- ---"},
        {1001, "/"},
        {1003, ""},
        {1004, "No errors."},
        {1006, "&Advanced..."},
        {1009, "0"},
        {1014, "----"},
        {1015, "----"},
        {1016, "-----"},
        {1010, nullptr},
        {1011, nullptr},
        {1007, ""},
        {1005, "--- --- ---"},
        {1012, nullptr},
        {1013, ""},
        {1017, ""},
        {1018, ""},
    };
    const auto found = Controls(form.get());
    // Together with the loop this shows that the two sets are equal: the loop finds each listed
    // id, and the count leaves no room for an extra one.
    EXPECT_EQ(found.size(), std::size(controls));
    for (const Control& c : controls) {
        // Has to come before the at() calls below, which throw for an id that is not in the map.
        ASSERT_TRUE(found.count(c.id)) << c.id;
        if (!c.text)
            continue;
        QString text;
        // Text is taken from labels and push buttons. Another kind of widget leaves the string
        // empty, which satisfies the entries that expect "".
        if (auto* l = qobject_cast<QLabel*>(found.at(c.id)))
            text = l->text();
        else if (auto* b = qobject_cast<QPushButton*>(found.at(c.id)))
            text = b->text();
        EXPECT_EQ(text.toStdString(), c.text) << c.id;
    }
    // 21 controls with the unnumbered ones.
    int all = 0;
    // isValid() adds 1 for each widget that has the property, -1 included: 17 numbered controls
    // and 4 others make 21.
    for (QWidget* w : form->findChildren<QWidget*>())
        all += w->property("ctrlId").isValid();
    EXPECT_EQ(all, 21);
    EXPECT_FALSE(found.at(1006)->isEnabled());
    EXPECT_FALSE(found.at(1010)->isEnabled());
    EXPECT_FALSE(found.at(1011)->isEnabled());
    // A disabled form would make its children report disabled too, so this enabled control shows
    // that the three above are switched off individually.
    EXPECT_TRUE(found.at(1012)->isEnabled());
    // The cast gives null for another widget type, so this line relies on 1010 being a
    // QPushButton.
    EXPECT_TRUE(qobject_cast<QPushButton*>(found.at(1010))->isCheckable());
}

// Covers the smaller dialogs, where only selected controls are checked, and then the entries that
// are not forms.
TEST(Zvpcu, OtherTemplatesAndResources) {
    auto lib = Library();
    ASSERT_TRUE(lib);
    auto box = LoadForm(*lib, "MESSAGEBOX");
    ASSERT_TRUE(box);
    auto boxControls = Controls(box.get());
    for (int id : {1, 2, 135, 1028})
        EXPECT_TRUE(boxControls.count(id)) << id;
    EXPECT_EQ(qobject_cast<QPushButton*>(boxControls.at(1))->text(), "OK");
    // The default button is the one that Enter presses in a dialog, so this fixes OK as the answer
    // to a bare Enter.
    EXPECT_TRUE(qobject_cast<QPushButton*>(boxControls.at(1))->isDefault());
    EXPECT_EQ(qobject_cast<QPushButton*>(boxControls.at(2))->text(), "Cancel");

    auto timeout = LoadForm(*lib, "TIMEOUT");
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->windowTitle(), "Time-Out");
    auto timeoutControls = Controls(timeout.get());
    for (int id : {1, 2, 1029, 1030})
        EXPECT_TRUE(timeoutControls.count(id)) << id;
    EXPECT_EQ(qobject_cast<QPushButton*>(timeoutControls.at(1))->text(), "Change");

    // No form of this name is in the file, and the test keeps it that way.
    EXPECT_FALSE(lib->HasEntry("dialog/MINIDLG.ui"));
    EXPECT_FALSE(QImage(lib->EntryPath("bitmap/LINE.bmp")).isNull());

    QFile accel(lib->EntryPath("accel/ACCELERATORS.json"));
    ASSERT_TRUE(accel.open(QIODevice::ReadOnly));
    // Text that is not valid JSON gives an empty array, so the size check below stops the test
    // before an element is read.
    const QJsonArray keys = QJsonDocument::fromJson(accel.readAll()).array();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].toObject()["key"].toString(), "Alt+A");
    // 1006 is also the id of the "&Advanced..." button in the main form, so the key and the button
    // must keep the same number.
    EXPECT_EQ(keys[0].toObject()["id"].toInt(), 1006);
    EXPECT_EQ(keys[1].toObject()["key"].toString(), "Tab");
    EXPECT_EQ(keys[1].toObject()["id"].toInt(), 40008);

    QFile menu(lib->EntryPath("menu/POPUPMENU.json"));
    ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
    const QJsonArray popup = QJsonDocument::fromJson(menu.readAll()).array();
    ASSERT_EQ(popup.size(), 1);
    // The menu is nested: the outer array holds one popup, its "items" array holds the entries,
    // and the first of these is examined.
    const QJsonObject exit = popup[0].toObject()["items"].toArray()[0].toObject();
    EXPECT_EQ(exit["id"].toInt(), 40011);
    EXPECT_EQ(exit["text"].toString(), "&Exit");
}

} // namespace
