/*
 * Shows message boxes and help pop-ups through Qt, or hands the request to an installed handler
 * instead. Both AfxMessageBox overloads end in AfxShowMessageBox, which fills a MessageBoxRequest,
 * offers it to the handler and otherwise runs a modal QMessageBox. AfxWinHelp works out a help id,
 * fetches its text from the current resource library and follows the same handler-first order. The
 * two handlers are process-wide, so one that is set serves later calls until it is replaced.
 */
#include "platform/framework/msgbox.h"

#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"

#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QWhatsThis>

using zvfw::ToQString;

namespace {
// The static sits inside a function so that it is built on first use, even when a handler is set
// during start-up of another source file.
std::function<int(const MessageBoxRequest&)>& BoxHandler() {
    static std::function<int(const MessageBoxRequest&)> h;
    return h;
}
std::function<void(const HelpPopupRequest&)>& HelpHandler() {
    static std::function<void(const HelpPopupRequest&)> h;
    return h;
}
} // namespace

void AfxSetMessageBoxHandler(std::function<int(const MessageBoxRequest&)> h) {
    BoxHandler() = std::move(h);
}
void AfxSetHelpPopupHandler(std::function<void(const HelpPopupRequest&)> h) {
    HelpHandler() = std::move(h);
}

int AfxShowMessageBox(CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type, UINT helpId) {
    MessageBoxRequest req{CString(text ? text : ""), CString(caption ? caption : ""), type, helpId};
    // The fallback to the application's name comes before the handler is asked, so a handler sees
    // the same title as a user would.
    if (req.caption.IsEmpty()) {
        if (CWinApp* app = AfxGetApp())
            req.caption = app->m_pszAppName;
    }
    // The handler's number goes back to the caller as it is, without a check against the buttons
    // named in type.
    if (BoxHandler())
        return BoxHandler()(req);

    QMessageBox box(owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr);
    box.setWindowTitle(ToQString(req.caption));
    box.setText(ToQString(req.text));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    // Pairs Qt's button with the id callers expect. The order in the list matters, since the
    // default button is picked by position.
    struct B {
        QMessageBox::StandardButton b;
        int id;
    };
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT},
                   {QMessageBox::Retry, IDRETRY},
                   {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    for (auto& b : buttons)
        box.addButton(b.b);
    // MB_DEFBUTTON2 is 0x100, so the shift gives 1, which is No in an MB_YESNO box. A position
    // past the last button leaves the default to Qt.
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def < buttons.size())
        box.setDefaultButton(buttons[def].b);
    auto clicked = QMessageBox::StandardButton(box.exec());
    for (auto& b : buttons)
        if (b.b == clicked)
            return b.id;
    // Closed without a button: the cancel answer when there is one.
    for (auto& b : buttons)
        if (b.id == IDCANCEL)
            return IDCANCEL;
    // No button means cancel here: a lone OK counts as pressed, and a Yes/No box answers IDNO.
    return buttons.size() == 1 ? buttons[0].id : IDNO;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT helpId) {
    return AfxShowMessageBox(AfxGetMainWnd(), text, nullptr, type, helpId);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
    CString text;
    text.LoadString(idPrompt);
    return AfxShowMessageBox(AfxGetMainWnd(), text, nullptr, type,
                             helpId == UINT(-1) ? idPrompt : helpId);
}

BOOL AfxWinHelp(CWnd* wnd, LPCTSTR helpFile, UINT command, DWORD_PTR data) {
    DWORD helpId = 0;
    switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        helpId = DWORD(data);
        break;
    case HELP_WM_HELP:
    case HELP_CONTEXTMENU: {
        if (!wnd)
            return FALSE;
        auto* table = reinterpret_cast<const DWORD*>(data);
        int ctrl = wnd->GetDlgCtrlID();
        // Only a pair of two zeros ends the walk. With {1001, 70, 1002, 71, 0, 0} and control
        // 1002, the second pair gives topic 71.
        if (table)
            for (; table[0] != 0 || table[1] != 0; table += 2)
                if (int(table[0]) == ctrl) {
                    helpId = table[1];
                    break;
                }
        // OK and Cancel have the help system's own topics.
        if (helpId == 0 && (ctrl == IDOK || ctrl == IDCANCEL))
            helpId = DWORD(ctrl);
        // A control without a topic still counts as understood, but neither the handler nor the
        // pop-up is reached.
        if (helpId == 0)
            return TRUE;
        break;
    }
    default:
        return TRUE;
    }
    HelpPopupRequest req{CString(helpFile ? helpFile : ""), helpId, CString(), wnd};
    if (CResourceLibrary* lib = AfxGetResourceHandle())
        req.text = lib->LoadHelpText(helpId);
    // The handler is called even when no text was found; the pop-up below needs one.
    if (HelpHandler()) {
        HelpHandler()(req);
        return TRUE;
    }
    if (!req.text.IsEmpty())
        QWhatsThis::showText(QCursor::pos(), ToQString(req.text));
    return TRUE;
}
