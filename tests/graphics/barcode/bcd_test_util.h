// Helpers of the barcode object tests: fresh services with the symbol libraries of the
// build, images of objects drawn on one-bit bands and screen buffers, and decoding.
#pragma once

#include "document/objects/dbmerge.h"
#include "document/objects/obj_seams.h"
#include "document/objects/zvpanel.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "platform/core/archive.h"
#include "platform/core/editor_services.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/gdi/dc.h"
#include "symbol_image.h"

#include <QImage>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<BYTE>;

inline Bytes ReadBarcodeFixture(const std::string& name) {
    std::ifstream in(std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The record of one object (its Serialize, no class tag).
inline Bytes StoreRecord(CBcdObj& o) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        o.Serialize(ar);
        ar.Close();
    }
    const DWORD n = f.GetLength();
    BYTE* p = f.Detach();
    Bytes out(p, p + n);
    free(p);
    return out;
}

// Reads a record into the object; false when the archive refused it.
inline bool LoadRecord(CBcdObj& o, const Bytes& bytes) {
    Bytes copy = bytes;
    CMemFile f(copy.data(), UINT(copy.size()));
    try {
        CArchive ar(&f, CArchive::load);
        o.Serialize(ar);
    } catch (CException&) {
        return false;
    }
    return true;
}

// Services of their own, the build's program folder (the symbol libraries and the
// OCR-B faces), an in-memory profile and panel list.
class BarcodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(ZV_BIN_DIR "/");
        SetEditorServices(&m_profile);
        SetObjPanelList(&m_panels);
        CBcdPanel::ForgetLinearLibraryAnswer();
    }
    void TearDown() override {
        SetObjPanelList(nullptr);
        SetEditorServices(nullptr);
        SetProgramFolder("");
        CBcdPanel::ForgetLinearLibraryAnswer();
    }
    zv::ScopedServices m_services;
    CEditorServices m_profile;
    CZvPanelList m_panels;
};

// An image with a device context in label units at the given resolution, whose origin is
// the label point `origin`. DC may be a CDC that records what is drawn.
template <class DC = CDC> struct BcdSurfaceOn {
    QImage image;
    DC dc;
    BcdSurfaceOn(int w, int h, int dpi, bool mono, POINT origin = {0, 0}) {
        image = QImage(w, h, mono ? QImage::Format_Mono : QImage::Format_RGB32);
        if (mono) {
            image.setColor(0, qRgb(0, 0, 0));
            image.setColor(1, qRgb(255, 255, 255));
            image.fill(1);
        } else {
            image.fill(Qt::white);
        }
        DeviceInfo info;
        info.dpiX = info.dpiY = dpi;
        info.bitsPixel = mono ? 1 : 32;
        dc.CreateImageDC(&image, &info);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowOrg(origin.x, origin.y);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(dpi, dpi);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
    }
    QImage Image() {
        dc.DeleteDC();
        return image;
    }
};
using BcdSurface = BcdSurfaceOn<>;

// The object drawn with its values (as printed), with a white margin of 0.1 inch.
inline QImage RenderObject(CBcdObj& o, int dpi, bool mono, UINT flags = ZV_DRAW_VALUES) {
    CRect r = o.m_position;
    r.NormalizeRect();
    const int margin = 72;
    const int w = int((long long)(r.Width() + 2 * margin) * dpi / 720) + 1;
    const int h = int((long long)(r.Height() + 2 * margin) * dpi / 720) + 1;
    BcdSurface s(w, h, dpi, mono, POINT{r.left - margin, r.top - margin});
    o.Draw(&s.dc, flags | (mono ? UINT(ZV_DRAW_MONO) : 0u));
    return s.Image();
}

inline std::string SaveImage(const QImage& image, const std::string& name) {
    // Per process: test programs of several builds may run side by side.
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
    image.save(QString::fromStdString(path));
    return path;
}

// A merge field and a link that answers one value for it.
class OneFieldMerge : public IObjMergeLink {
public:
    explicit OneFieldMerge(const char* name, const char* value) : m_value(value) {
        field->m_strName = name;
    }
    ~OneFieldMerge() override { field->Release(); }
    int GetFieldIndex(const CDBMergeField* f) const override { return f == field ? 0 : -1; }
    CDBMergeField* GetFieldAt(int i) const override { return i == 0 ? field : nullptr; }
    void GetFieldText(CString& out, const CDBMergeField*) const override { out = m_value; }
    void GetFieldName(CString& out, const CDBMergeField* f) const override { out = f->m_strName; }
    CDBMergeField* field = new CDBMergeField;
    CString m_value;
};
