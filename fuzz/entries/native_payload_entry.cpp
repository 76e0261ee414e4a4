/*
 * Feeds arbitrary bytes to ReadNativePayload against one shared label document, then writes the
 * objects with WriteNativePayload and reads that back. A refused input must leave the list empty,
 * an accepted one must give at least one object, and both readings must match by ListBytes. A
 * breach aborts the process, which is how the fuzzer notices it. The document lives on between
 * calls, while the objects belong to the call that read them.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "document/label/label_services.h"
#include "document/label/native_payload.h"
#include "document/label/zvdoc.h"
#include "document/label/zvoleobj.h"
#include "document/objects/zvobj.h"
#include "graphics/picture/image_obj.h"
#include "platform/framework/msgbox.h"
#include "tests/document/label/zvdoc_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Settings of the process's own in a private folder, removed at exit.
char gFolder[] = "/tmp/zvfuzz-native-XXXXXX";

CZvDoc& Label() {
    static CZvDoc* doc = [] {
        // mkdtemp fills in the X's of gFolder in place, so the exit handler below can use gFolder
        // without capturing anything.
        char* name = mkdtemp(gFolder);
        if (!name)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gFolder, ec);
        });
        setenv("ZV_USER_SETTINGS_DIR", name, 1);
        setenv("ZV_MACHINE_SETTINGS_DIR", name, 1);
        InstallLabelDocumentServices();
        InstallImageObjectServices();
        // Answers message boxes with OK at once, so none can stop an unattended run.
        AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
        auto* d = new CZvDoc;
        // Keeps the framework from deleting the document, which the static pointer must outlive
        // calls with.
        d->m_bAutoDelete = FALSE;
        d->GetLayout().m_pPrinter = nullptr;
        if (!d->OnNewDocument())
            std::abort();
        return d;
    }();
    return *doc;
}

void DeleteAll(CObList& list) {
    // CObList holds bare pointers and does not delete the objects itself.
    while (!list.IsEmpty())
        delete list.RemoveHead();
}

} // namespace

int ZvFuzzNativePayload(const std::uint8_t* data, std::size_t size) {
    CZvDoc& doc = Label();
    CObList read;
    if (!ReadNativePayload(data, size, &doc, read)) {
        if (!read.IsEmpty())
            std::abort();
        return 0;
    }
    if (read.IsEmpty())
        std::abort();
    for (POSITION p = read.GetHeadPosition(); p;) {
        CObject* o = read.GetNext(p);
        // Only label objects, never an embedded one (its data does not travel).
        if (!dynamic_cast<CZvObj*>(o) || dynamic_cast<CZvOleObj*>(o))
            std::abort();
    }
    // What was read travels again as the same objects.
    const std::vector<BYTE> again = WriteNativePayload(read, &doc);
    CObList second;
    if (!ReadNativePayload(again.data(), again.size(), &doc, second))
        std::abort();
    if (ListBytes(second) != ListBytes(read))
        std::abort();
    DeleteAll(second);
    DeleteAll(read);
    return 0;
}
