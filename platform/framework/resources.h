// The user-interface resource library: a Qt binary resource file (.rcc) that
// holds the string table, menus, toolbars, accelerators, dialog layouts,
// bitmaps, icons, cursors and pop-up help texts the program names by id.
//
// Layout inside the library (all paths relative to its root):
//   strings/*.txt    "<NAME> <id> <text>" per line (the name may be left out);
//                    id decimal or 0x-hex; text UTF-8 with \n, \t and \\
//                    escapes; '#' starts a comment line
//   names.txt        the names of the numbered files below; read only by the
//                    build (scripts/resource_ids.py), not packed
//   help/*.txt       "<help id> <text>", the same format, for pop-up help
//   menu/<id>.json   [{"popup": "&File", "items": [{"name": "ID_FILE_NEW", "id": 57600,
//                    "text": "&New\tCtrl+N"}, {"separator": true},
//                    {"popup": ..., "items": [...]}]}]
//   accel/<id>.json  [{"key": "Ctrl+N", "name": "ID_FILE_NEW", "id": 57600}, ...]
//   toolbar/<id>.json {"width": 16, "height": 15, "buttons": [57600, 0, ...]}
//                    (0 a separator) with the button images in the bitmap of
//                    the same id (bitmap/<id>.bmp|.png) side by side,
//                    0xC0C0C0 transparent
//   dialog/<id>.ui   Qt Designer forms; each control carries its control id in
//                    the dynamic property "ctrlId", its name in "ctrlName", and
//                    may carry "helpId"
//   bitmap/<id>.png|.bmp, icon/<id>.png, cursor/<id>.png
#pragma once

#include "platform/core/cstring.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;
class QImage;
class QIcon;
class QCursor;

class CResourceLibrary {
public:
    // Loads the library by file name: a bare name is looked up in the
    // program's folder (then the current folder); ".rcc" is added when the
    // name has no extension. nullptr when the file is missing or unreadable.
    static std::unique_ptr<CResourceLibrary> Load(const CString& fileName);
    ~CResourceLibrary();
    CResourceLibrary(const CResourceLibrary&) = delete;
    CResourceLibrary& operator=(const CResourceLibrary&) = delete;

    const QString& FilePath() const { return m_filePath; }
    // Qt resource path of an entry, e.g. ":/zvres1/dialog/300.ui".
    QString EntryPath(const QString& relative) const;
    bool HasEntry(const QString& relative) const;

    bool LoadString(UINT id, CString& out) const;
    CString LoadHelpText(DWORD helpId) const;
    // Menu and accelerator descriptions; empty when absent.
    bool HasMenu(UINT id) const;
    QJsonArray MenuDescription(UINT id) const;
    QJsonArray AcceleratorDescription(UINT id) const;
    QJsonObject ToolbarDescription(UINT id) const;
    // The dialog layout of a template, created as a plain child widget of
    // parent; nullptr when absent. Controls with a control id get the help
    // id 0x80000000 + template id * 65536 + control id unless they carry their
    // own "helpId" (0 for none); static texts, OK, Cancel and Help get none.
    QWidget* LoadDialog(UINT templateId, QWidget* parent) const;
    bool HasDialog(UINT templateId) const;
    QImage LoadBitmap(UINT id) const;
    QIcon LoadIcon(UINT id) const;
    QCursor LoadCursor(UINT id) const;

private:
    CResourceLibrary() = default;
    QString m_filePath;
    QString m_root; // map root, e.g. "/zvres1"
    std::unordered_map<UINT, CString> m_strings;
    std::unordered_map<DWORD, CString> m_help;
};

// The library resources are taken from (set by the application at start-up).
CResourceLibrary* AfxGetResourceHandle();
// Also installs the library as CString's string loader.
void AfxSetResourceHandle(CResourceLibrary* library);

namespace zvfw {
// Parses a string table text into the map; lines that do not start with a
// number are ignored. Exposed for tests of the table format.
void ParseStringTable(const QByteArray& utf8, std::unordered_map<UINT, CString>& out);
} // namespace zvfw
