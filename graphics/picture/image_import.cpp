/*
 * Turns one picture file into a memory block that the caller owns. The extension selects the
 * route: bitmaps, TIFF, icons, JPEG and PNG go through an external library loaded once per
 * process, and the two metafile kinds are read as file bytes. Import wraps LoadByType and adds a
 * progress window for JPEG, which the library drives through ImportProgressCallback. Messages pass
 * through ShowMessage, where a registered sink takes the place of the message box and the log
 * line.
 */
#include "graphics/picture/image_import.h"

#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "platform/core/services.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "platform/framework/msgbox.h"
#include "platform/framework/winapp.h"
#include "platform/ipc/shared_library.h"

#include <QCursor>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>

namespace {

// A tag type: it names the service slot under which the message sink is stored and looked up.
struct MessageSinkSlot {
    using Value = CImageImporter::MessageSink;
};

void ShowMessage(UINT id, bool modal) {
    // A sink takes both modal and logged messages, so with one installed neither the message box
    // nor stderr is used.
    if (CImageImporter::MessageSink sink = zv::Service<MessageSinkSlot>()) {
        sink(id, modal);
        return;
    }
    if (modal) {
        AfxMessageBox(id, MB_OK | MB_ICONEXCLAMATION);
    } else {
        CString text;
        text.LoadString(id);
        std::fprintf(stderr, "picture import: %s\n", static_cast<LPCTSTR>(text));
    }
}

// Null means that the library does not handle the type; LoadByType relies on this to go on to the
// metafile branches and the message for unusable kinds.
const char* FormatOf(int type) {
    switch (type) {
    case kImageFileBmp:
    case kImageFileDib:
        return "BMP";
    case kImageFileTif:
        return "TIF";
    case kImageFileIco:
        return "ICO";
    case kImageFileJpg:
    case kImageFileJpeg:
        return "JPG";
    case kImageFilePng:
        return "PNG";
    default:
        return nullptr;
    }
}

} // namespace

int GetImageFileType(const char* path) {
    if (!path)
        return kImageFileNone;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return kImageFileNone;
    // The index found is returned as the ImageFileType value, so the order must match that enum:
    // "label.v2.PNG" ends in ".PNG", matches index 9 and gives kImageFilePng.
    static const char* const kExt[] = {".bmp", ".tif", ".ico", ".gif",  ".jpg",
                                       ".dib", ".wmf", ".emf", ".jpeg", ".png"};
    for (int i = 0; i < int(std::size(kExt)); ++i)
        if (strcasecmp(dot, kExt[i]) == 0)
            return i;
    return kImageFileNone;
}

const PictureLibrary* GetPictureLibrary() {
    // The outcome of the first call is final, whichever thread makes it: if loading fails, ok
    // stays false and later calls return null without another attempt.
    static std::once_flag once;
    static PictureLibrary lib;
    static bool ok = false;
    std::call_once(once, [] {
        // Loaded once and kept for the program's life.
        static std::unique_ptr<zv::ipc::SharedLibrary> handle =
            zv::ipc::SharedLibrary::Load("zvpicload");
        if (!handle)
            return;
        lib.compress = reinterpret_cast<decltype(lib.compress)>(handle->Symbol("ImageLibCompress"));
        lib.expand = reinterpret_cast<decltype(lib.expand)>(handle->Symbol("ImageLibExpand"));
        lib.release = reinterpret_cast<decltype(lib.release)>(handle->Symbol("ImageLibFree"));
        lib.canImport =
            reinterpret_cast<decltype(lib.canImport)>(handle->Symbol("ImageLibCanImport"));
        lib.import = reinterpret_cast<decltype(lib.import)>(handle->Symbol("ImageLibImport"));
        // One missing entry rejects the library as a whole, so callers can use each pointer
        // without testing it.
        ok = lib.IsComplete();
    });
    return ok ? &lib : nullptr;
}

bool IsEnhancedMetafile(const BYTE* data, std::size_t size) {
    // The header record: type 1, its own size, then at offset 48 the file's size.
    if (!data || size < 88)
        return false;
    DWORD type, recordSize, bytes;
    // The fields are copied out because the bytes may not be aligned for a DWORD.
    std::memcpy(&type, data, 4);
    std::memcpy(&recordSize, data + 4, 4);
    std::memcpy(&bytes, data + 48, 4);
    // The file's own length may be below size, so trailing bytes are accepted. With size 1000 and
    // a 108-byte header record, a length of 900 passes and 1200 is refused.
    return type == 1 && recordSize >= 88 && recordSize <= size && bytes >= recordSize &&
           bytes <= size;
}

void CImageImporter::SetMessageSink(MessageSink sink) {
    zv::CurrentServices().Set<MessageSinkSlot>(std::move(sink));
}

// The path pointer is kept, not the text, so the caller's string must outlive the importer.
CImageImporter::CImageImporter(const char* path, BOOL showMessages)
    : m_path(path), m_bShowMessages(showMessages) {}

CImageImporter::~CImageImporter() {
    // Import closes the window itself on its normal way out; this covers a window still open when
    // the importer goes away.
    if (m_progress && m_progress->GetWidget())
        m_progress->DestroyWindow();
}

void CImageImporter::SetProgress(int percent) {
    if ((m_type == kImageFileJpg || m_type == kImageFileJpeg) && m_progress)
        m_progress->SetPos(percent);
}

void CImageImporter::ReportError(UINT stringId) {
    // Without messages (the clip-art thumbnails) a failure leaves a log line only.
    ShowMessage(stringId, m_bShowMessages);
}

void ImportProgressCallback(int percent, void* context) {
    // The context is the importer that LoadByType handed to the library as `this`, so it is valid
    // for the length of that import call.
    if (context)
        static_cast<CImageImporter*>(context)->SetProgress(percent);
}

BYTE* CImageImporter::Import() {
    m_resultSize = 0;
    // The type is set before anything else because SetProgress and LoadByType both decide by it.
    m_type = GetImageFileType(m_path);
    if (m_type != kImageFileJpg && m_type != kImageFileJpeg)
        return LoadByType();
    // The window needs the widget application; without one (command-line use) the
    // import runs without it.
    QCoreApplication* app = QCoreApplication::instance();
    const bool gui = app && app->inherits("QApplication");
    if (gui) {
        // Override cursors form a stack in Qt, so this one is matched by the restore below under
        // the same gui condition.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_progress = std::make_unique<CProgressDlg>(AfxGetMainWnd());
        if (m_progress->CreateModeless()) {
            CString line1;
            line1.LoadString(IDS_PICTURE_LOADING);
            // Both separators are looked for, so "C:\pics\a.jpg" and "/pics/a.jpg" each show as
            // "a.jpg".
            const char* slash = std::strrchr(m_path, '/');
            const char* back = std::strrchr(m_path, '\\');
            const char* name = std::max(slash, back);
            m_progress->SetText(line1, name ? name + 1 : m_path);
            m_progress->ShowWindow(SW_SHOW);
            m_progress->UpdateWindow();
        }
    }
    BYTE* result = LoadByType();
    if (m_progress && m_progress->GetWidget())
        m_progress->DestroyWindow();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

BYTE* CImageImporter::LoadByType() {
    const char* format = FormatOf(m_type);
    if (format) {
        const PictureLibrary* lib = GetPictureLibrary();
        if (!lib || !lib->canImport(format, 1))
            return nullptr;
        // The library reports failure through this code, and a picture that fails the check
        // afterwards overwrites it, so one switch below picks the message for both cases.
        int status = 0;
        void* picture = lib->import(format, m_path, this, ImportProgressCallback, &status);
        BYTE* result = nullptr;
        if (picture) {
            // The library is outside this program: its picture is checked like any other.
            DWORD size = 0;
            // A bitmap file header holds the file's length at offset 2, after the two type bytes.
            std::memcpy(&size, static_cast<BYTE*>(picture) + 2, 4);
            DibProblem problem;
            result = CheckPackedPicture(picture, size, &problem);
            // The check returns a block of this program's own, so the library's picture goes back
            // through the library's release whether or not it was accepted.
            lib->release(picture);
            if (result)
                m_resultSize = DibBlockSize(result);
            if (!result)
                status = problem == DibProblem::noMemory ? 3 : 2;
        }
        switch (status) {
        case 0:
            break;
        case 1:
            ReportError(IDP_PICTURE_READ_FAILED);
            break;
        case 2:
            // Code 2 stands for unusable content, and the message names the format by the file's
            // type; BMP and DIB share the default.
            switch (m_type) {
            case kImageFileJpg:
            case kImageFileJpeg:
                ReportError(IDP_PICTURE_BAD_JPEG);
                break;
            case kImageFileIco:
                ReportError(IDP_PICTURE_BAD_ICON);
                break;
            case kImageFileTif:
                ReportError(IDP_PICTURE_BAD_TIFF);
                break;
            case kImageFilePng:
                ReportError(IDP_PICTURE_UNUSABLE);
                break;
            default:
                ReportError(IDP_PICTURE_BAD_BMP);
                break;
            }
            break;
        case 3:
            ReportError(IDP_PICTURE_NO_MEMORY);
            break;
        case 4:
            ReportError(IDP_PICTURE_UNSUPPORTED);
            break;
        default:
            break;
        }
        return result;
    }
    if (m_type == kImageFileWmf) {
        CMetafileFile file(m_path, this);
        BYTE* copy = file.GetPlaceableCopy();
        // A refused file gives no block, so its size is reported as 0 instead of the file's
        // length.
        m_resultSize = copy ? file.GetLength() : 0;
        return copy;
    }
    if (m_type == kImageFileEmf) {
        CMetafileFile file(m_path, this);
        BYTE* copy = file.GetEnhancedCopy();
        m_resultSize = copy ? file.GetLength() : 0;
        return copy;
    }
    // GIF and unknown names: always said, except in a silent import, which logs it.
    ShowMessage(IDP_PICTURE_KIND_UNUSABLE, m_bShowMessages);
    return nullptr;
}
