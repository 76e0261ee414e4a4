#include "fuzz/entries/fuzz_entries.h"

#include "fuzz/entries/fixed_fonts.h"

#include "document/label/label_services.h"
#include "document/label/zvdoc.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/framework/msgbox.h"
#include "platform/storage/olestreamfile.h"
#include "platform/storage/storage.h"
#include "tests/document/label/zvdoc_test_util.h"
#include "text/text_classes.h"

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A private folder for the files of one process, and settings of its own there, so
// that inputs never reach the user's settings.
// The folder goes when the process ends (the name is kept outside any object that is
// destroyed at exit).
char gFolder[] = "/tmp/zvfuzz-label-XXXXXX";

const std::string& Folder() {
    static const std::string folder = [] {
        char* name = mkdtemp(gFolder);
        if (!name)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gFolder, ec);
        });
        setenv("ZV_USER_SETTINGS_DIR", name, 1);
        setenv("ZV_MACHINE_SETTINGS_DIR", name, 1);
        // Registers every class a label file may name (the label and object tables),
        // and the picture classes with the image kind.
        InstallLabelDocumentServices();
        InstallImageObjectServices();
        // Text objects, measured and drawn with fixed cells (no font files needed).
        RegisterTextClasses();
        UseFixedTextFonts();
        AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
        return std::string(name);
    }();
    return folder;
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size >= 8 && std::memcmp(data, kSignature, 8) == 0) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        return bool(out);
    }
    ComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                root.Out())))
        return false;
    COleStreamFile f;
    if (!f.CreateStream(root.Get(), "Contents"))
        return false;
    f.Write(data, UINT(size));
    f.Close();
    return SUCCEEDED(root->Commit(STGC_DEFAULT));
}

std::unique_ptr<CZvDoc> NewDoc() {
    auto doc = std::make_unique<CZvDoc>();
    doc->m_bAutoDelete = FALSE;
    doc->GetLayout().m_pPrinter = nullptr;
    if (!doc->OnNewDocument())
        std::abort();
    return doc;
}

} // namespace

int ZvFuzzLabelFile(const std::uint8_t* data, std::size_t size) {
    const std::string input = Folder() + "/input.lbl", saved = Folder() + "/saved.lbl";
    if (!WriteInput(input, data, size))
        return 0;
    auto doc = NewDoc();
    if (!doc->OnOpenDocument(input.c_str()))
        return 0;
    // Drawn as the view would, small: a 180 x 180 one-bit band of the label's corner.
    QImage band;
    RenderLabelObjects(*doc, &doc->GetObjects(), CRect(0, 0, 1440, 1440), SIZE{90, 90}, TRUE, band);
    if (!doc->OnSaveDocument(saved.c_str()))
        return 0; // refused with a message (a polygon too long for its count)
    auto again = NewDoc();
    if (!again->OnOpenDocument(saved.c_str()))
        std::abort(); // a label the program wrote must open
    if (ListBytes(again->GetObjects()) != ListBytes(doc->GetObjects()))
        std::abort();
    return 0;
}

int ZvFuzzLegacyLabel(const std::uint8_t* data, std::size_t size) {
    const std::string input = Folder() + "/old.lbl", saved = Folder() + "/old-saved.lbl";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out)
            return 0;
    }
    auto doc = NewDoc();
    const BOOL opened = doc->OnOpenDocument(input.c_str());
    // The older file is only ever read.
    {
        std::ifstream in(input, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        if (now.size() != size || (size && std::memcmp(now.data(), data, size) != 0))
            std::abort();
    }
    if (!opened)
        return 0;
    doc->SetPathName(input.c_str(), FALSE);
    if (!doc->GetPathName().IsEmpty() && (doc->GetImportFlags() & CZvDoc::IMPORTED_LEGACY))
        std::abort();
    QImage band;
    RenderLabelObjects(*doc, &doc->GetObjects(), CRect(0, 0, 1440, 1440), SIZE{90, 90}, TRUE, band);
    if (!doc->OnSaveDocument(saved.c_str()))
        return 0;
    auto again = NewDoc();
    if (!again->OnOpenDocument(saved.c_str()))
        std::abort(); // what an import saved must open
    return 0;
}
