// The model information library of one label printer model: its strings and pictures
// live in zvpcn.rcc beside the library; this file is its state and its one export.
#include "monitor/zvpcn/zvpcn.h"

#include "monitor/control_canvas.h"
#include "monitor/model_info.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/bitmap.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QResource>

#include <dlfcn.h>

using namespace zv::monitor;

namespace {

// The library's state between its calls, as its one export has it: the text library and
// the control ids the monitor hands over.
struct LibraryState {
    // Borrowed: code 1 stores the pointer and nothing here deletes it, so the caller must keep the
    // object alive while texts are shown. Until then it is null and each text lookup yields an
    // empty string.
    CResourceLibrary* textLibrary = nullptr;
    int tapeText1 = 0, statePicture = 0, tapeText2 = 0, number = 0;
    int tapePicture1 = 0, filePicture = 0, progress = 0, tapePicture2 = 0;
};
LibraryState g_state;

// The pictures are registered once, under a root of the library's own.
bool RegisterPictures() {
    // The static initialiser runs once, so a failed attempt is remembered too, and LoadPicture
    // then returns a null image on later calls.
    static const bool registered = [] {
        Dl_info info{};
        // Looks up the address of a function in this library, which gives the path of the
        // library's own file rather than that of the program that loaded it.
        if (!dladdr(reinterpret_cast<void*>(&RegisterPictures), &info) || !info.dli_fname)
            return false;
        const QString beside =
            QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath("zvpcn.rcc");
        return QResource::registerResource(beside, "/zvpcn-model");
    }();
    return registered;
}

QImage LoadPicture(const char* name) {
    if (!RegisterPictures())
        return {};
    return QImage(QString(":/zvpcn-model/bitmap/%1.bmp").arg(name));
}

// Undoes the packing of two 16-bit values in one argument: from 1017 << 16 | 1007 this takes 1007
// and HighWord takes 1017.
int LowWord(std::intptr_t v) {
    return int(v & 0xFFFF);
}
int HighWord(std::intptr_t v) {
    return int((v >> 16) & 0xFFFF);
}

enum class Place { Centred, RightAligned };

// Draws over whatever the control shows, so callers erase first with code 7 when a picture is
// replaced. A null name, a missing control or an unreadable picture means nothing is drawn.
void DrawPicture(QWidget* window, int controlId, const char* name, Place place) {
    if (!window || !name)
        return;
    QWidget* control = FindControl(window, controlId);
    if (!control)
        return;
    const QImage picture = LoadPicture(name);
    if (picture.isNull())
        return;
    ControlCanvas canvas(control);
    if (!canvas.IsValid())
        return;
    CBitmap bitmap;
    bitmap.Attach(CreateBitmapFromImage(picture));
    CDC source;
    source.CreateCompatibleDC(canvas.DC());
    CBitmap* old = source.SelectObject(&bitmap);
    const CSize size(picture.width(), picture.height());
    const CPoint at = place == Place::Centred ? CentredPosition(canvas.Size(), size)
                                              : RightAlignedPosition(canvas.Size(), size);
    DrawTransparent(canvas.DC(), at.x, at.y, size.cx, size.cy, &source);
    // Puts the earlier bitmap back, so that the picture is no longer selected when the two local
    // objects are destroyed.
    source.SelectObject(old);
}

void SetControlText(QWidget* window, int controlId, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(FindControl(window, controlId)))
        label->setText(text);
}

// Builds the text from b, c and d, with the lookup into the text library passed as a callback; f
// chooses which tape's label receives it.
void ShowTapeText(QWidget* window, std::intptr_t b, std::intptr_t c, std::intptr_t d,
                  std::intptr_t f) {
    if (!window)
        return;
    const std::string text = BuildTapeText(b, c, d, [](unsigned id) {
        CString s;
        if (g_state.textLibrary && g_state.textLibrary->LoadString(id, s))
            return std::string(static_cast<const char*>(s));
        return std::string();
    });
    // Compares the low 16 bits, so 0x10001 also counts as 1. Only this slot updates the number
    // label, from the low word of d.
    if (std::uint16_t(f) == 1) {
        SetControlText(window, g_state.tapeText1, zvfw::ToQString(text.c_str()));
        SetControlText(window, g_state.number, QString::number(unsigned(LowWord(d))));
    } else {
        SetControlText(window, g_state.tapeText2, zvfw::ToQString(text.c_str()));
    }
}

// A state without a picture gives nullptr, which DrawPicture takes as nothing to draw.
const char* StatePictureName(std::intptr_t state) {
    switch (state) {
    case 1:
        return "NORMAL";
    case 2:
        return "RECOVER";
    case 3:
        return "UNRECOVER";
    default:
        return nullptr;
    }
}

// Kinds 0 to 5 share one picture and 10 is the unknown kind; for others, such as 7, the control
// stays as the last erase left it.
const char* TapeKindPictureName(std::intptr_t kind) {
    if (kind >= 0 && kind <= 5)
        return "RAMI";
    return kind == 10 ? "UNKNOWN" : nullptr;
}

void EraseControl(QWidget* window, std::intptr_t which) {
    int id = 0;
    switch (which) {
    case kEraseProgress:
        id = g_state.progress;
        break;
    case kEraseTapePicture1:
        id = g_state.tapePicture1;
        break;
    case kEraseTapePicture2:
        id = g_state.tapePicture2;
        break;
    case kEraseStatePicture:
        id = g_state.statePicture;
        break;
    default:
        return;
    }
    if (!window)
        return;
    QWidget* control = FindControl(window, id);
    if (!control)
        return;
    ControlCanvas canvas(control);
    canvas.Erase();
}

} // namespace

// Codes 1 and 2 fill g_state, which the drawing and text codes read, so they have to come first:
// before code 2 the stored control ids are all 0. A code outside the list changes nothing and
// still gets the answer 1.
extern "C" __attribute__((visibility("default"))) int
InfDllProc(void* windowHandle, int code, std::intptr_t a, std::intptr_t b, std::intptr_t c,
           std::intptr_t d, std::intptr_t /*e*/, std::intptr_t f) {
    auto* window = static_cast<QWidget*>(windowHandle);
    switch (code) {
    case kInfSetResourceModule:
        g_state.textLibrary = reinterpret_cast<CResourceLibrary*>(a);
        break;
    case kInfSetControlIds:
        g_state.tapeText1 = LowWord(a);
        g_state.statePicture = HighWord(a);
        g_state.tapeText2 = LowWord(b);
        g_state.number = HighWord(b);
        g_state.tapePicture1 = LowWord(c);
        g_state.filePicture = HighWord(c);
        g_state.progress = LowWord(d);
        g_state.tapePicture2 = HighWord(d);
        break;
    case kInfDrawState:
        DrawPicture(window, g_state.statePicture, StatePictureName(a), Place::Centred);
        break;
    case kInfShowTapeText:
        ShowTapeText(window, b, c, d, f);
        break;
    case kInfDrawTapeKind:
        // Slot 1 is tested for; each other value of b goes to the second tape.
        DrawPicture(window, b == 1 ? g_state.tapePicture1 : g_state.tapePicture2,
                    TapeKindPictureName(a), Place::RightAligned);
        break;
    case kInfDrawFileIcon:
        DrawPicture(window, g_state.filePicture, "FILE", Place::RightAligned);
        break;
    case kInfEraseControl:
        EraseControl(window, a);
        break;
    default:
        break;
    }
    return 1;
}
