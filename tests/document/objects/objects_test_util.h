// Helpers shared by the label object tests: archives in memory, fixtures,
// fakes of the document, merge link and view seams.
#pragma once

#include "document/objects/dbmerge.h"
#include "document/objects/obj_profile.h"
#include "document/objects/obj_seams.h"
#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/core/services.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

inline Bytes StoreObject(const CObject* obj) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(obj);
        ar.Close();
    }
    const DWORD n = f.GetLength();
    BYTE* p = f.Detach();
    Bytes out(p, p + n);
    free(p);
    return out;
}

// Reads one object reference expected to be a label object; the caller owns it.
inline std::unique_ptr<CZvObj> LoadObject(const Bytes& bytes, CDocument* doc = nullptr) {
    CMemFile f(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
    CArchive ar(&f, CArchive::load);
    ar.m_pDocument = doc;
    CObject* o = ar.ReadObject(RUNTIME_CLASS(CZvObj));
    return std::unique_ptr<CZvObj>(static_cast<CZvObj*>(o));
}

inline Bytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/objects/" + name,
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Gives an object the attribute values the fixtures use unless told otherwise.
inline void PlainAttrs(CZvObj& o) {
    o.m_pen = ZvPen{6, 5, 5, 0};
    o.m_brush = ZvBrush{3, 0, 0};
    o.m_backColor = 0xFFFFFF;
    o.m_nDrawMode = 13;
    o.m_nRotation = 0;
    o.m_wAutoKind = 0;
}

// Fresh services for each test: an in-memory profile and panel list, and no
// shell host or document resolver unless the test installs one.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEditorServices(&m_profile);
        SetObjPanelList(&m_panels);
    }
    zv::ScopedServices m_services;
    CEditorServices m_profile;
    CZvPanelList m_panels;
};

// A merge field with a name, released with the helper.
struct Field {
    CDBMergeField* p = new CDBMergeField;
    explicit Field(const char* name) { p->m_strName = name; }
    ~Field() { p->Release(); }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
};

class FakeMerge : public IObjMergeLink {
public:
    std::vector<CDBMergeField*> fields;
    int GetFieldIndex(const CDBMergeField* f) const override {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == f)
                return int(i);
        return -1;
    }
    CDBMergeField* GetFieldAt(int i) const override {
        return i >= 0 && size_t(i) < fields.size() ? fields[size_t(i)] : nullptr;
    }
    void GetFieldText(CString& out, const CDBMergeField* f) const override {
        out = CString("value of ") + f->m_strName;
    }
    void GetFieldName(CString& out, const CDBMergeField* f) const override {
        out = CString("<") + f->m_strName + ">";
    }
};

class FakeDoc : public IObjDocument {
public:
    FakeMerge merge;
    bool hasMerge = true;
    int updates = 0, modified = 0;
    struct Rec {
        CObList* list;
        CZvObj* obj;
        int kind;
    };
    std::vector<Rec> undo;
    std::vector<std::pair<CZvObj*, CZvObj*>> replaced;
    IObjMergeLink* GetObjMergeLink() override { return hasMerge ? &merge : nullptr; }
    void UpdateObjectViews(CZvObj*) override { ++updates; }
    void SetModifiedFlag(BOOL) override { ++modified; }
    BOOL RecordUndo(CObList* list, CZvObj* obj, int kind) override {
        undo.push_back({list, obj, kind});
        return TRUE;
    }
    void ReplaceUndoObject(CZvObj* a, CZvObj* b, const void*) override {
        replaced.emplace_back(a, b);
    }
    CDocument* AsDocument() { return reinterpret_cast<CDocument*>(this); }
    static IObjDocument* Resolve(CDocument* d) { return reinterpret_cast<FakeDoc*>(d); }
};

class FakeView : public IObjView {
public:
    CSize tolerance{30, 30};
    bool active = true;
    std::vector<CRect> invalidated;
    CSize GetHitTolerance() const override { return tolerance; }
    void LabelRectToClient(RECT& r) const override {
        // 720 label units per inch at 96 pixels per inch.
        CRect c(MulDiv(r.left, 96, 720), MulDiv(r.top, 96, 720), MulDiv(r.right, 96, 720),
                MulDiv(r.bottom, 96, 720));
        c.NormalizeRect();
        r = c;
    }
    BOOL IsActiveLabelView() const override { return active; }
    void InvalidateClientRect(const RECT& r, BOOL) override { invalidated.emplace_back(r); }
};
