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
};

// The database side's part of a label's merge link: opening the linked
// database again, values of the current record and change notices.
class ILabelDatabaseService {
public:
    virtual ~ILabelDatabaseService() = default;
    // Opens the database at path for the merge link and re-reads its fields;
    // FALSE when it cannot be opened.
    virtual BOOL Connect(CDBMerge& merge, LPCTSTR path) = 0;
    // The field's value in the merge link's current record ("" when none).
    virtual void GetFieldText(const CDBMerge& merge, const CDBMergeField* field, CString& out) = 0;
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
