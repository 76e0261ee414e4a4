// Shared pieces of the label document tests: a fake label view, a fake
// database side, file helpers and a byte form of an object list.
#pragma once

#include "document/label/zvdoc.h"
#include "document/objects/zvobj.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/framework/view.h"
#include "tests/support/test_util.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Stands in for the label view and the database so that document code can run without a window or
// a real data source. The fake view keeps a real selection list and otherwise mostly records what
// it was told, while the test sets public fields to steer its answers. ListBytes and ObjectBytes
// turn objects into their archive form, so a test can compare state before and after an operation
// byte by byte.
class FakeLabelView : public CView, public ILabelView {
public:
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
    BOOL IsLabelViewActive() const override { return active; }
    void SelectObj(CZvObj* o, BOOL add) override {
        // Without add the old selection goes first, so a null object with add FALSE just clears
        // it. An object already selected is not entered twice.
        if (!add)
            selection.clear();
        if (o && std::find(selection.begin(), selection.end(), o) == selection.end())
            selection.push_back(o);
    }
    void RemoveFromSelection(CZvObj* o) override {
        selection.erase(std::remove(selection.begin(), selection.end(), o), selection.end());
    }
    void SortSelection() override { ++sorts; }
    void UpdateScrollSizes() override { ++scrollUpdates; }
    void RefitZoom() override {}
    void SyncRulers() override { ++rulerSyncs; }
    void SetEditObject(CZvObj* t) override { editing = t; }
    // Keeps only the last caret argument, so a call with FALSE looks the same as no call.
    void ResumeEdit(BOOL caret) override { resumed = caret; }
    BOOL RenderToBitmap(const CObList* objects, const CRect& bounds, SIZE res, BOOL mono,
                        QImage& out) override {
        auto* doc = dynamic_cast<CZvDoc*>(GetDocument());
        return doc && RenderLabelObjects(*doc, objects, bounds, res, mono, out);
    }
    RECT& GetDefaultInsertRect(RECT& out) override {
        out = insertRect;
        return out;
    }
    int ChooseMergeSample(const CDBMergeList& source,
                          const std::vector<CZvObj*>& samples) override {
        if (chooseSample < 0)
            return -1;
        // An index past the end goes to the base class: with two samples, 1 is returned as it is
        // and 2 is passed on.
        return chooseSample < int(samples.size()) ? chooseSample
                                                  : ILabelView::ChooseMergeSample(source, samples);
    }

    RECT insertRect{100, 100, 1540, 460};
    int chooseSample = 0; // the sample chosen (0 text, 1 arranged text); -1 cancels

    BOOL active = TRUE;
    std::vector<CZvObj*> selection;
    std::vector<LPARAM> hints;
    CZvObj* editing = nullptr;
    BOOL resumed = FALSE;
    int sorts = 0, scrollUpdates = 0, rulerSyncs = 0;
};

class FakeDatabase : public ILabelDatabaseService {
public:
    BOOL Connect(CDBMerge& merge, LPCTSTR path) override {
        // The path is recorded before the result is decided, so failed connects are listed too.
        connects.push_back(path);
        (void)merge;
        return succeed;
    }
    void GetFieldText(const CDBMerge&, const CDBMergeField* field, CString& out) override {
        out = "value of " + field->m_strName;
    }
    BOOL OnDatabaseChanged(CDBMerge&, void*, const void* notice) override {
        return notice != nullptr;
    }
    std::vector<std::string> connects;
    BOOL succeed = TRUE;
};

using zvtest::HaveOlefile;
using zvtest::OlefileList;
using zvtest::ReadAll;
using zvtest::RunCommand;
using zvtest::WriteAll;

// The records of a list's objects as one archive (class names, records,
// group members inside): equal bytes, equal objects.
inline std::vector<BYTE> ListBytes(const CObList& list) {
    CMemFile file;
    {
        // The archive buffers its output, so it is closed within this block, before the length is
        // taken; otherwise the tail could be missing.
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(DWORD(list.GetCount()));
        for (POSITION p = list.GetHeadPosition(); p;)
            ar.WriteObject(list.GetNext(p));
        ar.Close();
    }
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    // Writing left the position at the end, and a read from there would return nothing.
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// One object's record, for object-by-object comparison.
inline std::vector<BYTE> ObjectBytes(CObject* o) {
    CObList one;
    one.AddTail(o);
    std::vector<BYTE> b = ListBytes(one);
    // Empties the list without deleting o, which stays with the caller.
    one.RemoveAll();
    return b;
}
