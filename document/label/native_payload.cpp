/*
 * Packs label objects into an in-memory archive and builds new objects from such bytes. The writer
 * first filters the list, then stores the count and the objects; the reader checks the count and
 * every object while gathering them in a local list, and hands them to the caller only once the
 * whole archive has been read. Both sides use HoldsEmbedded, so what the writer leaves out the
 * reader refuses.
 */
#include "document/label/native_payload.h"

#include "document/label/zvoleobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/zvobj.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"

#include <memory>
#include <set>

namespace {

// An embedded object, or a group holding one at any depth.
bool HoldsEmbedded(const CObject* o, int depth = 0) {
    if (dynamic_cast<const CZvOleObj*>(o))
        return true;
    if (auto* g = dynamic_cast<const CGrpObj*>(o)) {
        // A group nested too deeply counts as holding one, which bounds the recursion and keeps
        // the group out of the payload.
        if (depth > CGrpObj::kMaxNesting)
            return true;
        for (POSITION p = g->GetMembers().GetHeadPosition(); p;)
            if (HoldsEmbedded(g->GetMembers().GetNext(p), depth + 1))
                return true;
    }
    return false;
}

void DeleteAll(CObList& list) {
    while (!list.IsEmpty())
        delete list.RemoveHead();
}

} // namespace

std::vector<BYTE> WriteNativePayload(const CObList& objects, CDocument* doc) {
    // Borrows the pointers; the objects stay with the caller's list.
    CObList travelling;
    for (POSITION p = objects.GetHeadPosition(); p;) {
        CObject* o = objects.GetNext(p);
        if (dynamic_cast<CZvObj*>(o) && !HoldsEmbedded(o))
            travelling.AddTail(o);
    }
    if (travelling.IsEmpty())
        return {};
    CMemFile file(4096);
    {
        // The inner scope ends the archive before the file's bytes are taken, so that nothing is
        // left in its buffer.
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = doc;
        ar.WriteCount(DWORD(travelling.GetCount()));
        for (POSITION p = travelling.GetHeadPosition(); p;)
            ar.WriteObject(travelling.GetNext(p));
        ar.Close();
    }
    const BYTE* bytes = file.GetData();
    return std::vector<BYTE>(bytes, bytes + file.GetLength());
}

BOOL ReadNativePayload(const BYTE* data, std::size_t size, CDocument* doc, CObList& out) {
    if (!data || size < 4 || size > 0x7FFFFFFFu)
        return FALSE;
    CObList read;
    try {
        CMemFile file(const_cast<BYTE*>(data), UINT(size));
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = doc;
        // A payload of 116 bytes can list at most 116 / 58 = 2 objects; a larger count is refused
        // before any object is built.
        const DWORD count = ar.ReadCount();
        // Every listed object takes at least its record head.
        if (count == 0 || count > size / kNativeMinRecord)
            AfxThrowArchiveException(CArchiveException::badIndex, "");
        std::set<const CObject*> seen;
        for (DWORD i = 0; i < count; ++i) {
            // Taken before the read, so an object with a lower serial existed before this step.
            const std::uint64_t mark = CZvObj::NextCreationSerial();
            CObject* o = ar.ReadObject(RUNTIME_CLASS(CZvObj));
            if (!o)
                AfxThrowArchiveException(CArchiveException::badIndex, "");
            // A back reference: the same object twice, or one that belongs
            // to another object's record, would be owned twice.
            const bool earlier = static_cast<CZvObj*>(o)->GetCreationSerial() < mark;
            // Checked before AddTail: a repeated object in the list would be deleted twice by
            // DeleteAll.
            if (earlier || !seen.insert(o).second)
                AfxThrowArchiveException(CArchiveException::badIndex, "");
            // Listed before the next check, so that a refusal there frees this object too.
            read.AddTail(o);
            if (HoldsEmbedded(o))
                AfxThrowArchiveException(CArchiveException::badClass, "");
        }
        ar.Close();
    } catch (CException& e) {
        e.Delete();
        DeleteAll(read);
        return FALSE;
    } catch (...) {
        DeleteAll(read);
        return FALSE;
    }
    out.AddTail(&read);
    return TRUE;
}
