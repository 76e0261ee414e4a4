/*
 * Saves and loads a label as one structured storage file: a Contents stream with the serialized
 * body, a summary, and a substorage for each item that has data. SerializeLabelBody holds both
 * directions of the stream, so its storing and loading halves must keep the same order of fields.
 * Loading fills the given LabelContents step by step and leaves it partly filled on failure; its
 * destructor frees whatever had been read. Errors inside the body travel as exceptions, and
 * SaveLabelFile and OpenLabelFile turn them into message ids.
 */
#include "document/label/label_file.h"

#include "document/label/ole_item.h"
#include "platform/core/archive.h"
#include "platform/framework/afxres.h"
#include "platform/registry/profile.h"
#include "platform/storage/olestreamfile.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <set>

namespace {

constexpr char kContentsStream[] = "Contents";

// Does not return, so the checks in the loading code can go on to use what they have just tested.
[[noreturn]] void Refuse(CArchive& ar, int cause) {
    AfxThrowArchiveException(cause, ar.m_strFileName);
}

// The same cause can mean different things by direction: endOfFile while loading points to a
// truncated label and reports a bad format, while on saving it is a write error.
UINT MessageForFileCause(int cause, bool saving) {
    switch (cause) {
    case CFileException::fileNotFound:
    case CFileException::badPath:
        return IDP_FAILED_INVALID_PATH;
    case CFileException::diskFull:
        return IDP_FAILED_DISK_FULL;
    case CFileException::accessDenied:
    case CFileException::sharingViolation:
    case CFileException::lockViolation:
        return saving ? IDP_FAILED_ACCESS_WRITE : IDP_FAILED_ACCESS_READ;
    case CFileException::endOfFile:
    case CFileException::invalidFile:
        return saving ? IDP_FAILED_IO_ERROR_WRITE : IDP_FAILED_INVALID_FORMAT;
    default:
        return saving ? IDP_FAILED_IO_ERROR_WRITE : IDP_FAILED_IO_ERROR_READ;
    }
}

// Saving has one message for every archive cause. On loading, the causes that point to bad content
// share the format message; badIndex is among them, and it is the cause Refuse is called with for
// a failed check.
UINT MessageForArchiveCause(int cause, bool saving) {
    if (saving)
        return AFX_IDP_FAILED_TO_SAVE_DOC;
    switch (cause) {
    case CArchiveException::endOfFile:
    case CArchiveException::badIndex:
    case CArchiveException::badClass:
    case CArchiveException::badSchema:
        return IDP_FAILED_INVALID_FORMAT;
    default:
        return AFX_IDP_FAILED_TO_OPEN_DOC;
    }
}

UINT MessageForResult(HRESULT hr, bool saving) {
    return MessageForFileCause(COleStreamFile::ResultToCause(hr), saving);
}

} // namespace

std::unique_ptr<CDocSummaryInfo> NewLabelSummary() {
    const CString user = AfxGetProfile().GetProfileStringEx("Settings", "UserName", "");
    return std::make_unique<CDocSummaryInfo>(user.c_str());
}

LabelContents::LabelContents(const LabelClasses& k) : classes(k), summary(NewLabelSummary()) {
    if (k.background)
        background.reset(k.background->CreateObject());
}

LabelContents::~LabelContents() {
    DeleteObjects();
}

// Deletes the objects and the items but leaves both containers usable and empty, so a second call
// does nothing.
void LabelContents::DeleteObjects() {
    while (!objects.IsEmpty())
        delete objects.RemoveHead();
    for (CZvItem* item : items)
        delete item;
    items.clear();
}

// The object lists are exchanged by moving pointers through a third list, head to tail, which
// keeps their order: with A, B here and C in other, this side ends with C and the other with A, B.
// Nothing is deleted. The document and writeObjects members are not exchanged and stay with their
// own LabelContents.
void LabelContents::Swap(LabelContents& other) {
    std::swap(classes, other.classes);
    std::swap(layout, other.layout);
    merge.Swap(other.merge);
    std::swap(background, other.background);
    CObList mine;
    while (!objects.IsEmpty())
        mine.AddTail(objects.RemoveHead());
    while (!other.objects.IsEmpty())
        objects.AddTail(other.objects.RemoveHead());
    while (!mine.IsEmpty())
        other.objects.AddTail(mine.RemoveHead());
    std::swap(items, other.items);
    std::swap(summary, other.summary);
    std::swap(itemStore, other.itemStore);
}

void SerializeLabelBody(CArchive& ar, LabelContents& c) {
    if (ar.IsStoring()) {
        ar << kLabelMagic << kLabelVersion;
        c.layout.Serialize(ar);
        const WORD mergeFlag = c.merge.IsEmpty() ? 0 : 1;
        ar << mergeFlag;
        if (mergeFlag)
            c.merge.Serialize(ar);
        // Unlike the merge data, the background has no flag in the stream. A label must therefore
        // be loaded with a background class exactly when it was saved with one, or every later
        // field is read from the wrong place.
        if (c.background)
            c.background->Serialize(ar);
        // A list in writeObjects stands in for the label's own objects while storing; loading
        // ignores it and fills objects.
        const CObList& list = c.writeObjects ? *c.writeObjects : c.objects;
        // The object count goes through WriteCount and must be read with ReadCount, while the item
        // count below is a plain DWORD.
        ar.WriteCount(DWORD(list.GetCount()));
        for (POSITION p = list.GetHeadPosition(); p;)
            ar.WriteObject(list.GetNext(p));
        ar << DWORD(c.items.size());
        for (CZvItem* item : c.items)
            ar.WriteObject(item);
        return;
    }

    WORD magic = 0, version = 0;
    ar >> magic >> version;
    if (magic != kLabelMagic || version != kLabelVersion)
        Refuse(ar, CArchiveException::badIndex);
    c.layout.Serialize(ar);
    WORD mergeFlag = 0;
    ar >> mergeFlag;
    if (mergeFlag)
        c.merge.Serialize(ar);
    if (c.background)
        c.background->Serialize(ar);

    const CRuntimeClass* objectClass = c.classes.object ? c.classes.object : RUNTIME_CLASS(CObject);
    std::set<const CObject*> seen;
    const DWORD count = ar.ReadCount();
    for (DWORD i = 0; i < count; ++i) {
        // The mark is taken before the read, so an object made by this call has a serial of at
        // least mark. With mark 8, a reference back to an object of serial 5 is refused because 5
        // < 8. Without the two callbacks only the seen set catches repeats.
        const std::uint64_t mark = c.classes.nextSerial ? c.classes.nextSerial() : 0;
        CObject* object = ar.ReadObject(objectClass);
        if (!object)
            Refuse(ar, CArchiveException::badIndex);
        // The same object twice, or one that already belongs to another
        // object's record, would be owned twice.
        const bool earlier = c.classes.creationSerial && c.classes.creationSerial(object) < mark;
        // Refusing before AddTail matters: a repeated object in the list would be deleted twice by
        // DeleteObjects.
        if (earlier || !seen.insert(object).second)
            Refuse(ar, CArchiveException::badIndex);
        c.objects.AddTail(object);
    }

    DWORD items = 0;
    ar >> items;
    std::set<DWORD> numbers;
    std::set<const CObject*> seenItems;
    for (DWORD i = 0; i < items; ++i) {
        auto* item = static_cast<CZvItem*>(ar.ReadObject(RUNTIME_CLASS(CZvItem)));
        if (!item || !seenItems.insert(item).second)
            Refuse(ar, CArchiveException::badIndex);
        // The item joins the list before its number is checked, so DeleteObjects frees it even
        // when the number is refused.
        c.items.push_back(item);
        item->m_bHeldByOwner = false;
        if (!numbers.insert(item->m_dwItemNumber).second)
            Refuse(ar, CArchiveException::badIndex); // two items, one storage
    }
}

// Builds the whole file inside a transacted storage and commits last, so each earlier return drops
// the work. messageId may be null; otherwise it receives 0 on success and the message to show on
// FALSE.
BOOL SaveLabelFile(LPCTSTR path, LabelContents& c, UINT* messageId) {
    UINT dummy;
    UINT& msg = messageId ? *messageId : dummy;
    msg = 0;
    ComPtr<IStorage> root;
    // Transacted: nothing reaches the disk unless the commit below runs, and
    // the commit writes a new file that replaces the old one by rename.
    HRESULT hr = StgCreateDocfile(
        path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, root.Out());
    if (FAILED(hr)) {
        msg = MessageForResult(hr, true);
        return FALSE;
    }
    try {
        COleStreamFile file;
        CFileException error;
        if (!file.CreateStream(root.Get(), kContentsStream,
                               CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate,
                               &error)) {
            msg = MessageForFileCause(error.m_cause, true);
            return FALSE;
        }
        // With bNoFlushOnDelete an exception from the body does not make the archive's destructor
        // write its buffer. The normal path must therefore call Close, and before the file is
        // closed, since that flushes into it.
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = c.document;
        ar.m_strFileName = path;
        SerializeLabelBody(ar, c);
        ar.Close();
        file.Close();
        if (c.summary && !c.summary->WriteStream(root.Get())) {
            msg = IDP_FAILED_IO_ERROR_WRITE;
            return FALSE;
        }
        for (CZvItem* item : c.items) {
            if (!c.itemStore)
                break;
            const std::u16string name = StgNameFromCp932(item->GetStorageName());
            ComPtr<IStorage> probe;
            if (FAILED(
                    c.itemStore->OpenStorage(name, STGM_READ | STGM_SHARE_EXCLUSIVE, probe.Out())))
                continue; // an item without data stays without data
            // The probe only tests that the storage exists. It holds the element exclusively and
            // has to be released before the copy can open it.
            probe.Reset();
            // Copying rather than moving keeps the data in itemStore, so the open label still has
            // it after the save, whether or not the commit succeeds.
            hr = c.itemStore->MoveElementTo(name, root.Get(), name, STGMOVE_COPY);
            if (FAILED(hr)) {
                msg = MessageForResult(hr, true);
                return FALSE;
            }
        }
        hr = root->Commit(STGC_DEFAULT);
        if (FAILED(hr)) {
            msg = MessageForResult(hr, true);
            return FALSE;
        }
    } catch (CArchiveException& e) {
        msg = MessageForArchiveCause(e.m_cause, true);
        return FALSE;
    } catch (CFileException& e) {
        msg = MessageForFileCause(e.m_cause, true);
        return FALSE;
    } catch (CMemoryException&) {
        msg = AFX_IDP_FAILED_TO_SAVE_DOC;
        return FALSE;
    }
    return TRUE;
}

// Reads the body first, because the items it yields name the substorages to fetch afterwards. On
// FALSE the contents may be partly filled and should not be used as a label.
BOOL OpenLabelFile(LPCTSTR path, LabelContents& c, UINT* messageId) {
    UINT dummy;
    UINT& msg = messageId ? *messageId : dummy;
    msg = 0;
    ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root.Out());
    if (FAILED(hr)) {
        // StgOpenStorage answers STG_E_FILEALREADYEXISTS for a file that exists but is not a
        // structured storage, so it counts as a bad format here.
        msg = (hr == STG_E_FILEALREADYEXISTS || hr == STG_E_DOCFILECORRUPT ||
               hr == STG_E_INVALIDHEADER)
                  ? IDP_FAILED_INVALID_FORMAT
                  : MessageForResult(hr, false);
        return FALSE;
    }
    try {
        COleStreamFile file;
        CFileException error;
        if (!file.OpenStream(root.Get(), kContentsStream, CFile::modeRead | CFile::shareExclusive,
                             &error)) {
            // A storage whose Contents stream cannot be opened is treated as not being a label,
            // whatever cause the error carries.
            msg = IDP_FAILED_INVALID_FORMAT;
            return FALSE;
        }
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = c.document;
        ar.m_strFileName = path;
        SerializeLabelBody(ar, c);
        ar.Close();
    } catch (CArchiveException& e) {
        msg = MessageForArchiveCause(e.m_cause, false);
        return FALSE;
    } catch (CFileException& e) {
        msg = MessageForFileCause(e.m_cause, false);
        return FALSE;
    } catch (CMemoryException&) {
        msg = AFX_IDP_FAILED_TO_OPEN_DOC;
        return FALSE;
    }
    // A missing or unreadable summary leaves the fresh one.
    if (c.summary)
        c.summary->ReadStream(root.Get());
    for (CZvItem* item : c.items) {
        const std::u16string name = StgNameFromCp932(item->GetStorageName());
        ComPtr<IStorage> sub;
        if (FAILED(root->OpenStorage(name, STGM_READ | STGM_SHARE_EXCLUSIVE, sub.Out())))
            continue;
        sub.Reset();
        // The store is made when the first item with data turns up, as a temporary file because
        // its name is null. A label without item data keeps a null itemStore, which SaveLabelFile
        // allows for.
        if (!c.itemStore &&
            FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                    c.itemStore.Out()))) {
            msg = AFX_IDP_FAILED_TO_OPEN_DOC;
            return FALSE;
        }
        // The data is copied out because root is released on return, after which the items have
        // only itemStore to read from.
        hr = root->MoveElementTo(name, c.itemStore.Get(), name, STGMOVE_COPY);
        if (FAILED(hr)) {
            msg = MessageForResult(hr, false);
            return FALSE;
        }
    }
    return TRUE;
}
