// What the label document asks of its label views and of the database side.
// Both live in other libraries (the editing view in the shell, the database
// document with the database window); each implements its interface here,
// so the document builds and is tested without them.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"

#include <vector>

class CDBMerge;
class CDBMergeField;
class CDBMergeList;
struct DBPrintRange;
class CObList;
class CZvObj;
class QImage;

// A label view as the document reaches it. The label view class derives from
// the framework's view and from this interface; the document finds its label
// views among its views by this interface.
class ILabelView {
public:
    virtual ~ILabelView() = default;
    // The view's activation flag (set when its frame activates it).
    virtual BOOL IsLabelViewActive() const = 0;
    // Selects the object (add: keep the others); nullptr without add clears.
    virtual void SelectObj(CZvObj* object, BOOL add) = 0;
    // Takes the object out of the selection without redrawing.
    virtual void RemoveFromSelection(CZvObj* object) = 0;
    // Sorts the selection into the document's list order.
    virtual void SortSelection() = 0;
    // The paper size changed: new scroll sizes, then the frame refits its
    // zoom to the printer-to-screen ratio (or the rulers re-sync).
    virtual void UpdateScrollSizes() = 0;
    virtual void RefitZoom() = 0;
    // The display unit changed: rulers re-sync.
    virtual void SyncRulers() = 0;
    // The in-place text selection takes the object (nullptr: none); resume
    // editing with the caret, or hide the caret.
    virtual void SetEditObject(CZvObj* text) = 0;
    virtual void ResumeEdit(BOOL withCaret) = 0;
    // Renders the objects into a bitmap of the bounds (label units) at the
    // resolution (dots per inch), one bit per pixel when mono. FALSE when it
    // cannot. RenderLabelObjects (zvdoc.h) is the usual implementation.
    virtual BOOL RenderToBitmap(const CObList* objects, const CRect& bounds, SIZE resolution,
                                BOOL mono, QImage& out) = 0;
    // Where a newly inserted object goes (label units).
    virtual RECT& GetDefaultInsertRect(RECT& out) = 0;
    // The field-kind choice for inserted database fields: the index of the
    // sample object the fields become, or -1 (cancel). The samples are the
    // document's; this choice takes the first.
    virtual int ChooseMergeSample(const CDBMergeList& source, const std::vector<CZvObj*>& samples);
    // The same choice with the fields: the view's field dialog may drop
    // fields from the source. kMergeNoSample: no sample, each field becomes
    // its type's own object. The default asks ChooseMergeSample.
    static constexpr int kMergeNoSample = -2;
    virtual int ChooseMergeFields(CDBMergeList& source, const std::vector<CZvObj*>& samples) {
        return ChooseMergeSample(source, samples);
    }
};

// The database side's part of a label's merge link: opening the linked
// database again, values of the current record and change notices.
class ILabelDatabaseService {
public:
    virtual ~ILabelDatabaseService() = default;
    // Opens the database at path for the merge link and re-reads its fields;
    // FALSE when it cannot be opened.
    virtual BOOL Connect(CDBMerge& merge, LPCTSTR path) = 0;
    // As Connect, for a label opened in the editor: the database is shown in
    // a database window as well, which the link then follows.
    virtual BOOL ConnectShowingDatabase(CDBMerge& merge, LPCTSTR path) {
        return Connect(merge, path);
    }
    // The field's value in the merge link's current record ("" when none).
    virtual void GetFieldText(const CDBMerge& merge, const CDBMergeField* field, CString& out) = 0;
    // The field's present name (shown instead of values when the label
    // shows field names): the name the table's field or composite field has
    // now, which also becomes the field's stored name; the stored name when
    // the database side cannot tell.
    virtual void GetFieldName(const CDBMerge& merge, const CDBMergeField* field, CString& out);
    // TRUE when the change notice of the database document concerns the
    // merge link's database and table (the merge link has taken it in).
    virtual BOOL OnDatabaseChanged(CDBMerge& merge, void* database, const void* notice) = 0;
    // The stored bytes of a binary field (a picture) in the merge link's current record;
    // FALSE when the field holds no bytes.
    virtual BOOL GetFieldBytes(const CDBMerge& merge, const CDBMergeField* field,
                               std::vector<BYTE>& out) {
        (void)merge;
        (void)field;
        out.clear();
        return FALSE;
    }

    // ---- the merge link's operations for inserting fields (defaults: a
    // database side that cannot link anything).
    // TRUE when the link can take fields of the source: it is empty, or the
    // source names its database and table; and the source's table opens.
    virtual BOOL CanAddSource(const CDBMerge& /*merge*/, const CDBMergeList& /*source*/) {
        return FALSE;
    }
    // Asks whether the linked database may be replaced: IDOK or IDCANCEL.
    virtual int AskReplace(const CDBMerge& merge);
    // Makes the source the link's data source (or keeps the same one) and
    // connects; the state before is saved for CopyFrom.
    virtual BOOL AddSource(CDBMerge& /*merge*/, const CDBMergeList& /*source*/) { return FALSE; }
    // The insertion after AddSource was cancelled: the data sources saved by
    // AddSource are copied back into the link.
    virtual void CopyFrom(CDBMerge& /*merge*/, const CDBMergeList& /*source*/) {}
    // The link's record for the field (matched by field identity), made
    // when missing; the link is counted. Null when it cannot be made.
    virtual CDBMergeField* FindOrAddField(CDBMerge& /*merge*/, const CDBMergeField& /*info*/) {
        return nullptr;
    }
    // The field of the linked table of that name, linked; null for none.
    virtual CDBMergeField* LinkFieldByName(CDBMerge& /*merge*/, const CString& /*name*/) {
        return nullptr;
    }
    // An imported older label carries its records in the file at legacyPath,
    // from offset on: asks whether to convert them into a new database beside
    // that file and links the merge to it (shown in a database window with
    // showDatabase). 1 linked; 0 declined (nothing written, the merge stays
    // empty); -1 failed (reported, nothing left behind).
    virtual int AddLegacySource(CDBMerge& /*merge*/, LPCTSTR /*legacyPath*/, DWORD /*offset*/,
                                BOOL /*showDatabase*/) {
        return 0;
    }
    // Passes the write protection to the database document the merge is
    // linked to; FALSE without one.
    virtual BOOL SetDocumentWriteProtect(CDBMerge& /*merge*/, BOOL /*protect*/) { return FALSE; }

    // ---- printing: the record range a job walks (see dbprintrange.h).
    virtual BOOL SetPrintRange(CDBMerge& /*merge*/, const DBPrintRange* /*range*/) { return TRUE; }
    virtual LONG GetPrintCount(const CDBMerge& /*merge*/, const DBPrintRange* /*range*/) {
        return 0;
    }
    virtual BOOL MoveFirst(CDBMerge& /*merge*/) { return FALSE; }
    virtual BOOL MoveNext(CDBMerge& /*merge*/) { return FALSE; }
    // Ends the job's range; change notices held back during the job are
    // taken in now.
    virtual void ClearPrintRange(CDBMerge& /*merge*/) {}
    virtual LONG GetRecordCount(const CDBMerge& /*merge*/) { return 0; }
    // The link's current record (0-based): while a database window shows the
    // linked table or query, the window's current record, which the link
    // takes as its own; otherwise the link's own.
    virtual LONG GetPosition(CDBMerge& merge);
    // Makes the 0-based record current (clamped to the last record); FALSE
    // when the link has no records.
    virtual BOOL MoveToRecord(CDBMerge& /*merge*/, long /*record*/) { return FALSE; }
    // The label goes: whatever the database side keeps for its merge link is freed.
    virtual void Disconnect(const CDBMerge& /*merge*/) {}
};
// Installed by the application; nullptr: no database side (relinking fails).
void SetLabelDatabaseService(ILabelDatabaseService* service);
ILabelDatabaseService* GetLabelDatabaseService();

// Makes the picture object of a one-picture label (".lbi") from the rendered
// label: the image kind belongs to the picture subsystem, which installs the
// factory. nullptr from the factory, or no factory: the export cannot be made
// as one picture.
using LabelPictureFactory = CZvObj* (*)(const QImage& image, const CRect& bounds);
void SetLabelPictureFactory(LabelPictureFactory factory);
LabelPictureFactory GetLabelPictureFactory();
