// The installer support libraries as the installer's script uses them: loaded by
// file name, every function found by its name.
#include "platform/core/sysversion.h"
#include "platform/framework/wnd.h"
#include "platform/ipc/instance_marker.h"
#include "platform/print/printer_store.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One loaded library; closed at the end of the test.
class Library {
public:
    // RTLD_NOW resolves every undefined function symbol while loading, so a library that lacks one
    // fails here and shows in Loaded() instead of failing later, at the first call.
    explicit Library(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW)) {}
    ~Library() {
        if (m_handle)
            ::dlclose(m_handle);
    }
    bool Loaded() const { return m_handle != nullptr; }
    // Needs a loaded library: on Linux a null handle stands for the default search scope, not for
    // an error. The caller supplies the signature; dlsym knows only the name, so a wrong F
    // compiles and breaks at the call.
    template <class F> F* Get(const char* name) const {
        return reinterpret_cast<F*>(::dlsym(m_handle, name));
    }

private:
    void* m_handle;
};

using IsExistDriverFn = int(unsigned int, unsigned int, const char*);

// The test writes printers through its own store object, while the probe reads them inside the
// loaded library. The two meet only in the settings folder named by ZV_MACHINE_SETTINGS_DIR.
class PrinterProbe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_probe.Loaded()) << ::dlerror();
        m_isExistDriver = m_probe.Get<IsExistDriverFn>("IsExistDriver");
        ASSERT_NE(m_isExistDriver, nullptr);
        m_machine = std::getenv("ZV_MACHINE_SETTINGS_DIR");
    }
    // One test points the variable at other folders; restoring it keeps that from reaching later
    // tests in the same process.
    void TearDown() override { ::setenv("ZV_MACHINE_SETTINGS_DIR", m_machine.c_str(), 1); }
    void AddPrinter(const std::string& name, const std::string& driver) {
        // Each printer is a subkey of its own under the printers key, with the driver name as a
        // value in it.
        ASSERT_TRUE(m_store.WriteString(StoreRoot::Machine, std::string(kPrintersKey) + "\\" + name,
                                        kPrinterDriverValue, driver));
    }
    // The two numbers stay the same throughout, so results differ only by driver name and stored
    // settings.
    int Probe(const char* driver) { return m_isExistDriver(7, 9, driver); }

    Library m_probe{ZV_BIN_DIR "/zvprobe.so"};
    IsExistDriverFn* m_isExistDriver = nullptr;
    RegistrySettingsStore m_store;
    std::string m_machine;
};

TEST_F(PrinterProbe, MatchesTheDriverNameExactly) {
    EXPECT_EQ(Probe("Zelvo PC"), 0) << "no printers at all";
    AddPrinter("Office", "Generic Laser");
    AddPrinter("Tape", "Zelvo PC");
    // Stored and later asked for unchanged, so a comparison of the full strings would find it; the
    // expected 0 comes from the length alone.
    const std::string longName(300, 'x');
    AddPrinter("Long", longName);
    const struct {
        const char* driver;
        int expected;
    } cases[] = {
        {"Zelvo PC", 1},       {"Generic Laser", 1}, {"zelvo pc", 0}, {"ZELVO PC", 0},
        {"Zelvo PC ", 0},      {"Zelvo", 0},         {"", 0},         {nullptr, 0},
        {longName.c_str(), 0}, // beyond the driver-name buffer: no match
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe(c.driver), c.expected) << (c.driver ? c.driver : "(null)");
}

TEST_F(PrinterProbe, LooksAtTheFirstFiftyPrintersOnly) {
    // Printers are enumerated in name order: P00 ... P50.
    for (int i = 0; i < 51; ++i) {
        // Two padded digits make name order equal number order; without the padding P10 would sort
        // before P2 and the wrong printer would be the fiftieth.
        char name[8];
        std::snprintf(name, sizeof name, "P%02d", i);
        // Counting starts at zero: P49 is the fiftieth and last one looked at, P50 the first one
        // past the limit.
        AddPrinter(name, i == 49 ? "Fiftieth" : i == 50 ? "Fifty-first" : "Other");
    }
    EXPECT_EQ(Probe("Fiftieth"), 1);
    EXPECT_EQ(Probe("Fifty-first"), 0);
}

TEST_F(PrinterProbe, UnreadablePrinterSettingsGiveThree) {
    AddPrinter("Tape", "Zelvo PC");
    // A machine-wide settings file that exists but cannot be read.
    const fs::path dir = fs::path(m_machine) / "unreadable";
    // A directory in the place of the settings file exists but can't be read as a file. Unlike
    // removed permissions, this also works when the tests run as root.
    fs::create_directories(dir / "machine.reg");
    ::setenv("ZV_MACHINE_SETTINGS_DIR", dir.c_str(), 1);
    EXPECT_EQ(Probe("Zelvo PC"), 3);
    // A folder without any settings file is a system without printers.
    ::setenv("ZV_MACHINE_SETTINGS_DIR", (fs::path(m_machine) / "empty").c_str(), 1);
    EXPECT_EQ(Probe("Zelvo PC"), 0);
}

TEST(SetupLibraries, ExportOnlyTheirEntryPointsByName) {
    Library aid(ZV_BIN_DIR "/zvsetupaid.so");
    Library probe(ZV_BIN_DIR "/zvprobe.so");
    ASSERT_TRUE(aid.Loaded() && probe.Loaded());
    for (const char* name : {"WEP", "FindZvWindow", "IsServicePack3Installed", "SetBitmap"})
        EXPECT_NE(aid.Get<void>(name), nullptr) << name;
    EXPECT_NE(probe.Get<void>("IsExistDriver"), nullptr);
    // What the libraries are built from stays inside them.
    for (const char* name :
         {"GetVersionExA", "RegOpenKeyEx", "_Z13GetVersionExAP14OSVERSIONINFOA"}) {
        // The C++ function is looked up under its plain and its mangled name, since an accidental
        // export would carry the mangled one.
        EXPECT_EQ(aid.Get<void>(name), nullptr) << name;
        EXPECT_EQ(probe.Get<void>(name), nullptr) << name;
    }
}

TEST(SetupLibraries, SystemVersionIsTheNewestKnownWithoutServicePack) {
    OSVERSIONINFOA info{};
    // The structure is zeroed, so its size field is 0 and the call must refuse it.
    EXPECT_FALSE(GetVersionExA(&info)) << "the size field must be filled in";
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_STREQ(info.szCSDVersion, "");

    Library aid(ZV_BIN_DIR "/zvsetupaid.so");
    auto* sp3 = aid.Get<int()>("IsServicePack3Installed");
    ASSERT_NE(sp3, nullptr);
    EXPECT_EQ(sp3(), 0);
    auto* wep = aid.Get<void(int)>("WEP");
    ASSERT_NE(wep, nullptr);
    wep(0);
}

// The editor's main window holds the marker "zvdesignmain"; another process of the
// user holds it here.
TEST(SetupLibraries, FindZvWindowSeesAnEditorOfThisUser) {
    // A writable array, because mkdtemp replaces the X characters in place. The fresh runtime
    // folder keeps an editor really running on this machine out of the result.
    char tmpl[] = "/tmp/zv-setupaid-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    ::setenv("XDG_RUNTIME_DIR", tmpl, 1);
    Library aid(ZV_BIN_DIR "/zvsetupaid.so");
    auto* find = aid.Get<int()>("FindZvWindow");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find(), 0);

    // The child reports on ready that it has tried to take the marker; the parent tells it on quit
    // to end.
    int ready[2], quit[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(quit), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        zv::ipc::InstanceMarker marker("zvdesignmain");
        const char ok = marker.Acquire() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // Blocks so that the marker stays held while the parent looks. The child then leaves
        // through _exit, which skips the marker's destructor and the test program's exit handlers,
        // so the marker has to lapse with the process.
        char c;
        (void)!::read(quit[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Waits for the child's byte; calling find() earlier would race with Acquire().
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    EXPECT_EQ(find(), 1);
    (void)!::write(quit[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Valid only after waitpid, when the child is certainly gone.
    EXPECT_EQ(find(), 0) << "the editor has ended";
    for (int fd : {ready[0], ready[1], quit[0], quit[1]})
        ::close(fd);
    fs::remove_all(tmpl);
    ::unsetenv("XDG_RUNTIME_DIR");
}

class SetBitmapTest : public ::testing::Test {
protected:
    // Widgets need a QApplication first. It keeps references to argc and argv, hence the static
    // storage.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_setup_libraries";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
    using SetBitmapFn = int(CWnd*, CWnd**);
    // Runs SetBitmap on a window of the given size and returns what the window shows.
    QImage Draw(const Library& aid, int width, int height, int* result) {
        QWidget widget;
        widget.setFixedSize(width, height);
        // White differs from all four bitmap colours, so pixels left untouched can be told apart.
        widget.setStyleSheet("background: white");
        CWnd wnd;
        wnd.SubclassWidget(&widget);
        CWnd* target = &wnd;
        *result = aid.Get<SetBitmapFn>("SetBitmap")(nullptr, &target);
        widget.show();
        QApplication::processEvents();
        QImage shot = widget.grab().toImage();
        // Detaches the wrapper while the widget still exists; the image is a separate copy and
        // outlives both.
        wnd.UnsubclassWindow();
        return shot;
    }
};

TEST_F(SetBitmapTest, CopiesTheTopLeftSquareClippedByTheWindow) {
    Library aid(ZV_BIN_DIR "/zvsetupaid.so");
    ASSERT_TRUE(aid.Loaded());
    int result = -1;
    // The library's bitmap has four quadrants of 24 pixels.
    QImage shot = Draw(aid, 100, 80, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(200, 30, 30));
    EXPECT_EQ(QColor(shot.pixel(30, 5)), QColor(30, 160, 30));
    EXPECT_EQ(QColor(shot.pixel(5, 30)), QColor(30, 30, 200));
    // The bitmap is 48 pixels wide and high, but (39,39) is the last pixel copied. Column 44 lies
    // inside the bitmap and still stays white.
    EXPECT_EQ(QColor(shot.pixel(39, 39)), QColor(230, 200, 40));
    EXPECT_EQ(QColor(shot.pixel(41, 41)), QColor(Qt::white)) << "only 40 x 40 pixels";
    EXPECT_EQ(QColor(shot.pixel(44, 5)), QColor(Qt::white));

    shot = Draw(aid, 20, 12, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shot.size(), QSize(20, 12));
    // The far corner still has the first quadrant's colour, which shows clipping; a bitmap scaled
    // to 20 x 12 would have the fourth quadrant's there.
    EXPECT_EQ(QColor(shot.pixel(19, 11)), QColor(200, 30, 30));

    // A null window and a null pointer to the window give the same code.
    CWnd* none = nullptr;
    EXPECT_EQ(aid.Get<SetBitmapFn>("SetBitmap")(nullptr, &none), 101);
    EXPECT_EQ(aid.Get<SetBitmapFn>("SetBitmap")(nullptr, nullptr), 101);
}

TEST_F(SetBitmapTest, WithoutItsResourcesBesideItThereIsNoBitmap) {
    char tmpl[] = "/tmp/zv-setupaid-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path copy = fs::path(tmpl) / "zvsetupaid.so";
    // Only the library is copied, so nothing it looks for beside itself is there.
    fs::copy_file(ZV_BIN_DIR "/zvsetupaid.so", copy);
    {
        // The inner block closes the library before its folder is deleted.
        Library aid(copy.string());
        ASSERT_TRUE(aid.Loaded());
        int result = -1;
        Draw(aid, 50, 50, &result);
        EXPECT_EQ(result, 200);
    }
    fs::remove_all(tmpl);
}

} // namespace
