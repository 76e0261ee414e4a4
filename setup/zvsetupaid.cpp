#include "setup/zvsetupaid.h"

#include "platform/core/sysversion.h"
#include "platform/framework/resources.h"
#include "platform/framework/wnd.h"
#include "platform/ipc/instance_marker.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

// The library's own file: its resources lie beside it, whichever program loaded
// it and from wherever.
std::string ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}

// "<folder of the library>/zvsetupaid.rcc".
CString ResourceFile() {
    const QString dir = QFileInfo(QString::fromStdString(ModulePath())).absolutePath();
    return CString((dir + "/zvsetupaid.rcc").toStdString());
}

constexpr int kSquare = 40;
constexpr const char* kOverlayName = "zvsetupaid-bitmap";

} // namespace

void WEP(int) {}

int FindZvWindow() {
    return zv::ipc::IsInstanceMarkerHeld("zvdesignmain") ? 1 : 0;
}

int IsServicePack3Installed() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return 999;
    return std::strncmp(info.szCSDVersion, "Service Pack 3", sizeof info.szCSDVersion) == 0 ? 1 : 0;
}

// The routine was used to try the bitmap out while the installer was written. It
// shows no message box: it answers with its result alone.
int SetBitmap(CWnd*, CWnd** target) {
    std::unique_ptr<CResourceLibrary> library = CResourceLibrary::Load(ResourceFile());
    if (!library || !library->HasEntry("bitmap/BITMAP.bmp"))
        return 200;
    QWidget* window = target && *target ? (*target)->GetWidget() : nullptr;
    if (!window)
        return 101;
    const QImage bitmap(library->EntryPath("bitmap/BITMAP.bmp"));
    if (bitmap.isNull())
        return 102;
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        return 103;
    const QImage square = bitmap.copy(0, 0, kSquare, kSquare);
    if (square.isNull())
        return 104;
    // The square lies over the window's top-left corner; the window clips it.
    auto* overlay = window->findChild<QLabel*>(kOverlayName, Qt::FindDirectChildrenOnly);
    if (!overlay) {
        overlay = new QLabel(window);
        overlay->setObjectName(kOverlayName);
    }
    overlay->setPixmap(QPixmap::fromImage(square));
    overlay->setGeometry(0, 0, kSquare, kSquare);
    overlay->raise();
    overlay->show();
    return 0;
}
