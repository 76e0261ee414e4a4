/*
 * Deals with exceptions that escape a command. HandleEscapedException sorts the one in flight:
 * running out of memory leads through WriteRecoveryFiles to the end of the process, while other
 * failures get at most a message and the program goes on. At the next start OfferRecoveryFiles can
 * turn the files left in RecoveryFolder into modified documents without a path, and then removes
 * them. Two replaceable hooks, one for command dispatch and one for ending the process, live in
 * function-local statics.
 */
#include "platform/framework/failure.h"

#include "platform/core/exceptions.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/registry/settingsstore.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zvfw {

namespace {

std::function<void(UINT)>& CommandFault() {
    static std::function<void(UINT)> fault;
    return fault;
}

std::function<void(int)>& FatalEnd() {
    static std::function<void(int)> end;
    return end;
}

// Only characters that are safe in a file name of any file system.
std::string FileNamePart(const CString& text) {
    // "a/b" becomes "a_b". Bytes of multi-byte characters are negative where char is signed, and
    // the c >= 0 test keeps them.
    std::string out;
    for (char c : text.str())
        out += (c == '/' || c == '\\' || c == '\0' || (c >= 0 && c < ' ')) ? '_' : c;
    if (out.empty() || out == "." || out == "..")
        out = "document";
    return out.substr(0, 200);
}

// The name a recovery file has: a number, then the document's file name (or its
// title with the template's extension), so that opening it finds its template.
std::string RecoveryName(int number, CDocument* doc) {
    CString name = doc->GetPathName();
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    if (!name.IsEmpty()) {
        name = name.Mid(slash + 1);
    } else {
        name = doc->GetTitle();
        CString ext;
        if (CDocTemplate* t = doc->GetDocTemplate();
            t && t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
            name.Right(ext.GetLength()).CompareNoCase(ext) != 0)
            name += ext;
    }
    // Path "/work/plan.txt" with number 3 gives "3-plan.txt"; an unsaved "Plan" whose template has
    // ".txt" gives "3-Plan.txt". The dash is where OfferRecoveryFiles later cuts the number off.
    return std::to_string(number) + "-" + FileNamePart(name);
}

std::vector<CDocument*> ModifiedDocuments() {
    std::vector<CDocument*> out;
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pDocManager)
        return out;
    for (CDocTemplate* t : app->m_pDocManager->GetTemplates())
        for (CDocument* d : t->GetDocuments())
            if (d->IsModified())
                out.push_back(d);
    return out;
}

// _Exit runs no destructors or exit handlers, which might fail again when memory is short. A hook
// that returns lets HandleEscapedException return as well.
void EndAfterFailure(int code) {
    if (FatalEnd())
        FatalEnd()(code);
    else
        std::_Exit(code);
}

} // namespace

void SetCommandFault(std::function<void(UINT id)> fault) {
    CommandFault() = std::move(fault);
}

void RunCommandFault(UINT id) {
    if (CommandFault())
        CommandFault()(id);
}

void SetFatalEnd(std::function<void(int code)> end) {
    FatalEnd() = std::move(end);
}

std::string RecoveryFolder() {
    const std::string settings = zv::settings::Store::Get(zv::settings::Root::User).FilePath();
    return std::filesystem::path(settings).parent_path().string() + "/recovery";
}

int WriteRecoveryFiles() {
    const std::string folder = RecoveryFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    int written = 0, number = 0;
    for (CDocument* doc : ModifiedDocuments()) {
        // Names already there belong to an earlier run not yet offered.
        std::string path;
        // The number runs on across documents, so two with the same file name get different files,
        // and each name already taken costs one more step. On an error exists gives false, which
        // ends the loop.
        do
            path = folder + "/" + RecoveryName(++number, doc);
        while (std::filesystem::exists(path, ec));
        try {
            if (doc->OnSaveDocument(FromLocalPath(path)))
                ++written;
        } catch (...) {
            // The next document may still be saved.
        }
    }
    return written;
}

int OfferRecoveryFiles() {
    const std::string folder = RecoveryFolder();
    std::error_code ec;
    std::vector<std::string> files;
    // With ec a missing folder gives an empty walk instead of an exception, and the function
    // returns 0 without asking.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file(ec))
            files.push_back(e.path().string());
    if (files.empty())
        return 0;
    std::sort(files.begin(), files.end());
    CWinApp* app = AfxGetApp();
    int opened = 0;
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_OFFER_RECOVERY, std::to_string(files.size()).c_str());
    if (app && app->m_pDocManager && AfxMessageBox(prompt, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        for (const std::string& file : files) {
            const CString path = FromLocalPath(file);
            CDocTemplate* best = nullptr;
            CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
            for (CDocTemplate* t : app->m_pDocManager->GetTemplates()) {
                CDocument* open = nullptr;
                const CDocTemplate::Confidence c = t->MatchDocType(path, open);
                // Strictly greater, so on a tie the earlier template wins, and one that reports
                // noAttempt is not chosen.
                if (c > bestMatch) {
                    bestMatch = c;
                    best = t;
                }
            }
            // A new document without a file, filled from the recovery file.
            CDocument* doc = best ? best->OpenDocumentFile(nullptr) : nullptr;
            if (!doc)
                continue;
            if (!doc->OnOpenDocument(path)) {
                doc->OnCloseDocument();
                continue;
            }
            const std::string leaf = std::filesystem::path(file).filename().string();
            // Only the first dash ends the number: "3-a-b.txt" gives the title "a-b.txt".
            const std::size_t dash = leaf.find('-');
            doc->SetTitle(FromLocalPath(dash == std::string::npos ? leaf : leaf.substr(dash + 1)));
            // Loading cleared the flag. It is set again so that closing asks to save, and as no
            // path is set the save asks for a name.
            doc->SetModifiedFlag(TRUE);
            doc->UpdateAllViews(nullptr);
            ++opened;
        }
    }
    for (const std::string& file : files)
        std::filesystem::remove(file, ec);
    return opened;
}

void HandleEscapedException() {
    bool outOfMemory = false;
    try {
        // Rethrowing gives the exception its type back; outside a catch block this would end in
        // std::terminate.
        throw;
    } catch (CUserException&) {
        return; // reported where it was thrown
    } catch (CMemoryException&) {
        outOfMemory = true;
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (...) {
    }
    if (!outOfMemory) {
        try {
            AfxMessageBox(AFX_IDP_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        } catch (...) {
        }
        return;
    }
    // Whatever the failing work left half done cannot be trusted to go on:
    // the modified documents go to recovery files before the program ends.
    int written = 0;
    // The files are written before the message is shown, so the documents no longer depend on the
    // message box working.
    try {
        written = WriteRecoveryFiles();
    } catch (...) {
    }
    try {
        CString text;
        AfxFormatString1(text, AFX_IDP_OUT_OF_MEMORY_END, std::to_string(written).c_str());
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    } catch (...) {
    }
    EndAfterFailure(EXIT_FAILURE);
}

} // namespace zvfw
