// The label document's database-field operations: inserting objects for the
// fields of a data source, making them, and linking the objects of an older
// label to fields by name. The database side does the database work through
// the label's ILabelDatabaseService.
#include "document/label/zvdoc.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "document/label/label_view.h"
#include "document/objects/dbmerge.h"
#include "document/objects/grpobj.h"
#include "platform/framework/msgbox.h"

#include <functional>

namespace {

// Database field types (the data layer's type words).
constexpr WORD kTypeLongBinary = 11;

ILabelDatabaseService* DatabaseService() {
    return GetLabelDatabaseService();
}

// A new object of a kind that lives in a library above the document.
CZvObj* NewObjectOfClass(LPCSTR className, const CRect& rect) {
    // CreateObject looks the class up by its name at run time, so this file needs no header of the
    // concrete classes. The cast gives null both when nothing was made and when the class is not a
    // CZvObj, and deleting a null pointer does nothing, so one test covers both failures.
    CObject* made = CRuntimeClass::CreateObject(className);
    auto* object = dynamic_cast<CZvObj*>(made);
    if (!object) {
        delete made;
        return nullptr;
    }
    object->MoveTo(rect);
    return object;
}

} // namespace

// Returns the button pressed. InsertMergeField goes on only with IDOK, because the next step there
// deletes the merged objects of the present source.
int ILabelDatabaseService::AskReplace(const CDBMerge& merge) {
    CString prompt;
    AfxFormatString1(prompt, IDP_REPLACE_DATABASE, merge.GetDatabasePath());
    return AfxMessageBox(prompt, MB_OKCANCEL | MB_ICONQUESTION, IDP_REPLACE_DATABASE);
}

void ILabelDatabaseService::GetFieldName(const CDBMerge&, const CDBMergeField* field,
                                         CString& out) {
    out = field ? field->m_strName : CString();
}

LONG ILabelDatabaseService::GetPosition(CDBMerge& merge) {
    return merge.GetCurrentRecord();
}

// The answer is an index into samples: the first one, or -1 when there is none to choose.
int ILabelView::ChooseMergeSample(const CDBMergeList&, const std::vector<CZvObj*>& samples) {
    return samples.empty() ? -1 : 0;
}

// Returns TRUE only when at least one object was put on the label. A source that cannot join the
// present one needs the user's consent, since RemoveMergeObjects then empties the merge and clears
// the undo history.
BOOL CZvDoc::InsertMergeField(const CDBMergeList& source, ILabelView* view) {
    if (!view)
        view = GetFirstLabelView();
    ILabelDatabaseService* db = DatabaseService();
    if (!view || !db)
        return FALSE;
    CDBMerge& merge = m_contents.merge;
    if (!db->CanAddSource(merge, source)) {
        if (db->AskReplace(merge) != IDOK)
            return FALSE;
        RemoveMergeObjects();
    }
    if (!db->AddSource(merge, source))
        return FALSE;

    // The kinds a field can become, built in the insertion rectangle: the
    // chooser (the field-kind dialog) picks one, or cancels.
    RECT r{};
    view->GetDefaultInsertRect(r);
    std::vector<CZvObj*> samples;
    for (LPCSTR kind : {"CTextObj", "CArtObj", "CImageObj"})
        if (CZvObj* o = NewObjectOfClass(kind, CRect(r)))
            samples.push_back(o);
    CDBMergeList fields(source);
    const int chosen = view->ChooseMergeFields(fields, samples);
    BOOL made = FALSE;
    // With three samples, 0 to 2 picks one to clone and kMergeNoSample lets CreateMergeObjects
    // choose by field type. Other values, such as 3 or a different negative number, insert no
    // objects and only copy the source into the merge.
    if (chosen >= int(samples.size()) || (chosen < 0 && chosen != ILabelView::kMergeNoSample))
        db->CopyFrom(merge, source);
    else if (!fields.GetFields().empty())
        made =
            CreateMergeObjects(fields, chosen >= 0 ? samples[size_t(chosen)] : nullptr, view) > 0;
    // The samples were never added to the document. CreateMergeObjects works on clones, so the
    // chosen sample is disposed of here too.
    for (CZvObj* o : samples)
        o->Remove();
    return made;
}

// Makes one object for each usable field and returns how many were added. A field that fails at
// some step is passed over without ending the loop.
int CZvDoc::CreateMergeObjects(const CDBMergeList& source, const CZvObj* sample, ILabelView* view) {
    ILabelDatabaseService* db = DatabaseService();
    if (!db)
        return 0;
    RECT start{};
    if (view) {
        view->SelectObj(nullptr, FALSE);
        view->GetDefaultInsertRect(start);
    }
    CRect place(start);
    CDBMerge& merge = m_contents.merge;
    int count = 0;
    for (CDBMergeField* field : source.GetFields()) {
        const WORD type = source.GetFieldType(field);
        CZvObj* object = nullptr;
        // A sample is cloned whatever the field type. Without one the type decides: 1 to 8, 10 and
        // 12 give text, 11 gives an image, and others, such as 9, give no object.
        if (sample)
            object = sample->Clone();
        else if ((type >= 1 && type <= 8) || type == 10 || type == 12)
            object = NewObjectOfClass("CTextObj", place);
        else if (type == kTypeLongBinary)
            object = NewObjectOfClass("CImageObj", place);
        if (!object)
            continue;
        // Linking to the source's own field comes first as a trial, so a field the object refuses
        // is dropped before the document's merge is changed.
        if (!object->SetMergeLink(field, type)) {
            object->Remove();
            continue;
        }
        // Only the size is kept from the object; its corner comes from place. Normalizing first
        // gives a positive size even if the object's corners are stored the other way round.
        CRect at = object->m_position;
        at.NormalizeRect();
        object->MoveTo(CRect(place.TopLeft(), at.Size()));
        CDBMergeField* linked = db->FindOrAddField(merge, *field);
        if (!linked) {
            object->Remove();
            continue;
        }
        // The link moves from the caller's field to the one held in the document's merge, which is
        // the one the object must refer to from here on.
        object->SetMergeLink(linked, type);
        // Only the first object opens an undo step. The later ones are recorded in the same step,
        // so the whole insertion belongs together.
        AddObject(object, count == 0, nullptr);
        if (view)
            view->SelectObj(object, TRUE);
        // Starting at (100, 200), the next object goes to (130, 290). Skipped fields do not get
        // here, so they leave no gap in the cascade.
        place.OffsetRect(30, 90);
        ++count;
    }
    if (count > 0) {
        // UpdateMergeFields walks the document's list, so it has to wait until the new objects are
        // in it. The views are told last, when the texts are up to date.
        UpdateMergeFields(GetFieldNameOption());
        UpdateAllViews(nullptr, ZV_HINT_MERGED);
    }
    return count;
}

// Objects that carry the merge marker have their text taken as the field name. With an empty merge
// or no database service their field pointer is set to null instead.
void CZvDoc::RelinkFieldsByName() {
    CDBMerge& merge = m_contents.merge;
    ILabelDatabaseService* db = DatabaseService();
    const bool linked = !merge.IsEmpty() && db;
    // Group members of an older label carry the marker too.
    std::function<void(const CObList&)> relink = [&](const CObList& list) {
        for (POSITION p = list.GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(list.GetNext(p));
            if (auto* group = dynamic_cast<CGrpObj*>(o)) {
                // A group is not linked itself; only its members are, at whatever depth. The
                // lambda calls itself for this, which is why it is held in a named std::function.
                relink(group->GetMembers());
                continue;
            }
            if (!o->HasMergeLink())
                continue;
            CDBMergeField* field = nullptr;
            if (linked) {
                CString name;
                o->GetText(name);
                field = db->LinkFieldByName(merge, name);
            }
            o->m_pMergeField = field;
        }
    };
    relink(m_contents.objects);
}
