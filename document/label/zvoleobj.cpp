/*
 * Shows an OLE object through the picture cached in the label's item storage; opening it or
 * editing its properties only brings up a message. The object and its CZvItem point at each other,
 * and m_bHeldByOwner decides who deletes the item: the object while it is set, otherwise the
 * document. The picture is read at the first request and kept, so the object needs its document
 * and item before it is drawn.
 */
#include "document/label/zvoleobj.h"

#include "document/label/ole_item.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/core/archive.h"
#include "platform/framework/msgbox.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/pen.h"
#include "platform/storage/olestreamfile.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <cstring>

IMPLEMENT_SERIAL(CZvOleObj, CZvObj, 0)

namespace {

constexpr DWORD kClipDib = 8;

DWORD Dword(const std::vector<BYTE>& s, size_t at) {
    // Copied bytewise because the offset need not be aligned. The caller has to make sure that
    // four bytes are there.
    DWORD v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

CZvDoc* DocOf(IObjDocument* doc) {
    return dynamic_cast<CZvDoc*>(doc);
}

} // namespace

// Walks the stream's header field by field and checks the remaining length before each read. Any
// shortfall gives a null image.
QImage DecodePresentationStream(const std::vector<BYTE>& s) {
    size_t at = 0;
    // Written as a subtraction because at + n could wrap round with a large length from the
    // stream.
    auto need = [&](size_t n) { return n <= s.size() && at <= s.size() - n; };
    if (!need(4))
        return {};
    DWORD marker = Dword(s, at);
    at += 4;
    DWORD format = 0;
    // Either marker value is followed by a four-byte format number. Any other nonzero marker is
    // the length of a format name, which is skipped; format then stays 0 and the stream is refused
    // at the end.
    if (marker == 0xFFFFFFFFu || marker == 0xFFFFFFFEu) {
        if (!need(4))
            return {};
        format = Dword(s, at);
        at += 4;
    } else if (marker != 0) {
        if (!need(marker)) // a registered format's name
            return {};
        at += marker;
    }
    if (!need(4))
        return {};
    const DWORD target = Dword(s, at);
    // The size counts its own four bytes, and at still stands on it. So 4 means that no device
    // data follows, and less than 4 is invalid.
    if (target < 4 || !need(target))
        return {};
    at += target;
    if (!need(7 * 4))
        return {};
    // Six values are skipped and the seventh is the data size. With a numbered format and a target
    // size of 4, the picture starts at byte 4 + 4 + 4 + 24 + 4 = 40.
    at += 6 * 4; // aspect, index, advise flags, reserved, width, height
    const DWORD size = Dword(s, at);
    at += 4;
    if (format != kClipDib || !need(size))
        return {};
    return DecodePackedDib(s.data() + at, size);
}

CZvOleObj::CZvOleObj() = default;

CZvOleObj::CZvOleObj(const CRect& position) : CZvObj(position) {}

CZvOleObj::~CZvOleObj() {
    // A listed item stays with the document; it no longer has an owner.
    if (m_pItem && m_pItem->m_pOwner == this) {
        // A held item is in no list, so nobody else would delete it. For a listed one only the
        // back pointer is cleared, which would otherwise point to a destroyed object.
        if (m_pItem->m_bHeldByOwner)
            delete m_pItem;
        else
            m_pItem->m_pOwner = nullptr;
    }
}

void CZvOleObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        // The reading side takes the same order: version, width, height, item. The item may be
        // null.
        ar << WORD(0) << DWORD(m_extent.cx) << DWORD(m_extent.cy);
        ar.WriteObject(m_pItem);
        return;
    }
    WORD version;
    DWORD cx, cy;
    ar >> version >> cx >> cy;
    m_extent = CSize(LONG(cx), LONG(cy));
    auto* item = static_cast<CZvItem*>(ar.ReadObject(RUNTIME_CLASS(CZvItem)));
    // Two objects showing one item would both delete it.
    if (item && item->m_pOwner && item->m_pOwner != this)
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_pItem = item;
    // The object holds the item for now, so it is deleted with the object if loading ends early.
    if (item && !item->m_pOwner) {
        item->m_pOwner = this;
        item->m_bHeldByOwner = true; // until the label's item list takes it
    }
}

DWORD CZvOleObj::GetAttrMask(DWORD) const {
    return 0;
}

void CZvOleObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_ZVOBJ_OLE))
        out.LoadString(IDS_ZVOBJ_OBJECT);
}

// Returns null when the item cannot be copied, which includes an object without a label document,
// so callers must check. An object without an item is cloned as it is.
CZvObj* CZvOleObj::Clone() const {
    auto* copy = new CZvOleObj(m_position);
    copy->CopyBase(this);
    if (m_pItem) {
        CZvDoc* doc = DocOf(m_pDocument);
        CZvItem* item = doc ? doc->CloneItem(m_pItem, copy) : nullptr;
        if (!item) {
            delete copy;
            return nullptr;
        }
        copy->m_pItem = item;
    }
    return copy;
}

QImage CZvOleObj::LoadCachedPicture() const {
    if (m_pictureLoaded)
        return m_picture;
    // Set before the attempt, so a failed load is not repeated at each draw.
    m_pictureLoaded = true;
    CZvDoc* doc = DocOf(m_pDocument);
    IStorage* store = doc ? doc->GetContents().itemStore.Get() : nullptr;
    if (!m_pItem || !store)
        return m_picture;
    ComPtr<IStorage> sub;
    if (FAILED(store->OpenStorage(StgNameFromCp932(m_pItem->GetStorageName()),
                                  STGM_READ | STGM_SHARE_EXCLUSIVE, sub.Out())))
        return m_picture;
    // The streams are tried in turn, and the first one that decodes to a picture wins.
    for (const char16_t* name : {u"\x02OlePres000", u"\x02OlePres001"}) {
        ComPtr<IStream> stream;
        if (FAILED(sub->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream.Out())))
            continue;
        STATSTG st{};
        // The size is limited to 64 MB before memory is taken for it. The flag 1 asks Stat to
        // leave out the name, so there is no string to free.
        if (FAILED(stream->Stat(&st, 1)) || st.cbSize > 64u * 1024 * 1024)
            continue;
        std::vector<BYTE> bytes(size_t(st.cbSize));
        ULONG read = 0;
        // A short read counts as a failure. An empty stream goes on to the decoder, which returns
        // a null image.
        if (!bytes.empty() && (FAILED(stream->Read(bytes.data(), ULONG(bytes.size()), &read)) ||
                               read != bytes.size()))
            continue;
        m_picture = DecodePresentationStream(bytes);
        if (!m_picture.isNull())
            break;
    }
    return m_picture;
}

void CZvOleObj::Draw(CDC* dc, UINT) {
    CRect r = m_position;
    r.NormalizeRect();
    const QImage picture = LoadCachedPicture();
    if (!picture.isNull()) {
        CBitmap bitmap;
        bitmap.Attach(CreateBitmapFromImage(picture));
        CDC mem;
        if (mem.CreateCompatibleDC(dc)) {
            CBitmap* old = mem.SelectObject(&bitmap);
            dc->SetStretchBltMode(COLORONCOLOR);
            dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, 0, 0, picture.width(),
                           picture.height(), SRCCOPY);
            // The bitmap must be out of the memory DC before it is destroyed at the end of this
            // block.
            mem.SelectObject(old);
        }
    }
    if (dc->IsPrinting())
        return;
    // The tracker: solid for embedded, dotted for linked items, when asked.
    if (CZvDocTemplate::s_bOleFrame && m_pItem) {
        const COLORREF text = dc->SetTextColor(RGB(0, 0, 0));
        // The background colour fills the gaps of a dotted pen, so both colours are set for the
        // frame and put back afterwards.
        const COLORREF back = dc->SetBkColor(RGB(255, 255, 255));
        CPen pen(m_pItem->m_dwItemType == CZvItem::TYPE_LINKED ? PS_DOT : PS_SOLID, 1,
                 RGB(0, 0, 0));
        CPen* oldPen = dc->SelectObject(&pen);
        // The null brush keeps the rectangle from painting over the picture.
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(&r);
        dc->SelectObject(oldPen);
        if (oldBrush)
            dc->SelectObject(static_cast<HGDIOBJ>(oldBrush->GetSafeHandle()));
        dc->SetTextColor(text);
        dc->SetBkColor(back);
    }
}

BOOL CZvOleObj::MoveTo(const RECT& rect) {
    // Compared as given, before normalizing: the same area with swapped corners still goes on to
    // the base class.
    if (CRect(rect) == m_position)
        return FALSE;
    CRect r(rect);
    r.NormalizeRect();
    return CZvObj::MoveTo(r);
}

void CZvOleObj::ReportUnavailable() {
    AfxMessageBox(IDP_OLE_UNAVAILABLE, MB_OK | MB_ICONINFORMATION);
}

BOOL CZvOleObj::OnOpen(IObjView*) {
    ReportUnavailable();
    return TRUE;
}

BOOL CZvOleObj::OnEditProperties() {
    ReportUnavailable();
    return FALSE;
}

// The item goes first, while the document can still be reached. The pointer is then cleared so
// that the destructor does not touch a deleted item, and the base call comes last because it
// disposes of the object.
void CZvOleObj::Remove() {
    if (CZvDoc* doc = DocOf(m_pDocument); doc && m_pItem)
        doc->DeleteItem(m_pItem);
    m_pItem = nullptr;
    CZvObj::Remove();
}
