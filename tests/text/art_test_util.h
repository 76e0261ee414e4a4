// Helpers of the arranged-text tests: the object's record written field by field as
// the file format lays it out, fixtures on disk, and archive round trips.
#pragma once

#include "text/artobj.h"

#include "document/objects/zvpanel.h"
#include "platform/core/archive.h"
#include "platform/core/editor_services.h"
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace arttest {

using Bytes = std::vector<BYTE>;

// Builds arranged-text records in memory, passes objects through archives, and keeps fixture files
// under the test source directory. ArtRecord writes the derived object's fields one by one, so its
// bytes do not depend on that object's own writing code; Load and Store then run the object's
// Serialize on such bytes. ReadFixture and WriteFixture handle stored bytes, and Updating()
// reports whether the environment asks for new ones. ArtTest installs the settings and panel list
// for each test.
inline FONTREC ArtFont(const char* face = "DejaVu Sans", BYTE charSet = ANSI_CHARSET) {
    FONTREC f{};
    // The record starts zeroed and the last byte is never copied over, so a long name is cut but
    // still terminated.
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = charSet;
    f.lf.lfPitchAndFamily = VARIABLE_PITCH;
    f.Underline = f.Strikeout = f.Point = -1;
    return f;
}

// One arranged-text record: the base head, the font record, then the object's fields.
struct ArtRecord {
    DWORD version = 1;
    std::string text = "Arranged";
    BYTE style = 0;
    int orientation = 0, shown = 1, square = 1, fit = 1, spacing = 1, reverse = 0;
    std::array<int, 6> guide{65, 95, 5, 35, -1, -1};
    WORD rotation = 0;
    CRect rect{100, 200, 1300, 600};

    Bytes Build() const {
        CMemFile file;
        {
            // The inner block closes and destroys the archive before the file is measured, so no
            // buffered bytes are missing.
            CArchive ar(&file, CArchive::store);
            CZvObj head(rect);
            head.m_nRotation = rotation;
            head.CZvObj::Serialize(ar);
            const FONTREC f = ArtFont();
            // The font goes in as raw memory, so the layout of FONTREC is part of the format.
            ar.Write(&f, sizeof f);
            // Order and types both set the byte layout: `style` is a single byte, while the flags
            // after it are written as ints.
            ar << version << CString(text.c_str()) << style << orientation << shown << square << fit
               << spacing << reverse;
            for (int g : guide)
                ar << g;
            ar.Close();
        }
        Bytes bytes(file.GetLength());
        file.SeekToBegin();
        file.Read(bytes.data(), UINT(bytes.size()));
        return bytes;
    }
};

// Taken by value because CMemFile is given a writable pointer; the local buffer also outlives the
// file and archive that use it.
inline void Load(CObject& o, Bytes bytes) {
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    o.Serialize(ar);
}

inline Bytes Store(CObject& o) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        o.Serialize(ar);
        ar.Close();
    }
    Bytes bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

inline std::string FixturePath(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

inline Bytes ReadFixture(const std::string& name) {
    QFile f(QString::fromStdString(FixturePath(name)));
    // A fixture that cannot be opened comes back as empty bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

inline void WriteFixture(const std::string& name, const Bytes& bytes) {
    QFile f(QString::fromStdString(FixturePath(name)));
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

inline bool Updating() {
    // Only the variable's presence counts, so even an empty value or 0 turns updating on.
    return std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
}

// Each test with its settings in memory and defaults holders of its own.
class ArtTest : public ::testing::Test {
protected:
    // The globals point at members of this fixture, so TearDown must clear them before the members
    // are destroyed.
    void SetUp() override {
        SetEditorServices(&profile);
        SetObjPanelList(&panels);
    }
    void TearDown() override {
        SetObjPanelList(nullptr);
        SetEditorServices(nullptr);
    }
    CEditorServices profile;
    CZvPanelList panels;
};

} // namespace arttest
