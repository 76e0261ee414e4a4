/*
 * Reads, edits and writes one clip-art category: a header, a list of item names and a parallel
 * list of thumbnails. Open reads just the header; EnsureLoaded later brings in names and
 * thumbnails, and Save writes the whole set back. ReadCategory does the parsing both for files and
 * for memory blocks, filling local objects that its callers copy into a category once it succeeds.
 * Editing keeps m_names, m_pThumbnails and m_nCount in step, because Save refuses a category in
 * which they disagree. The message sink and shape painter are process-wide and shared by all
 * categories.
 */
#include "graphics/picture/clip_category.h"

#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "graphics/picture/metafile.h"
#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "graphics/picture/vector_shape.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "platform/core/archive.h"
#include "platform/core/editor_services.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/wnd.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/syscolors.h"

#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSection = "ClipartSection";
// Holds one integer per category, keyed by the category's name: Open reads it and the destructor
// writes it.
constexpr const char* kSelectionSection = "ClipartSection\\SelectedDataNo";
constexpr WORD kListMagic = 0x4C49; // "IL"
constexpr WORD kListVersion = 0x0101;
constexpr WORD kListFlags = 0x00FE; // device-dependent colour, no mask
constexpr std::size_t kListHeaderSize = 28;
// One stored image: 64 x 64 pixels of 3 bytes.
constexpr std::uint64_t kImageBytes = 64u * 64u * 3u;

// A function-local static is built on first use, so a sink can be set from another file's static
// initialiser. It starts empty, which Tell takes as a request for a message box.
CClipCategory::MessageSink& Sink() {
    static CClipCategory::MessageSink sink;
    return sink;
}

CClipCategory::ShapePainter& Painter() {
    static CClipCategory::ShapePainter painter;
    return painter;
}

void Tell(const CString& text) {
    if (Sink())
        Sink()(text);
    else
        AfxMessageBox(text);
}

// COLORREF keeps red in its lowest byte while QRgb keeps blue there, so the channels are taken
// apart and put together again instead of copying the number.
QRgb WindowColour() {
    const COLORREF c = GetSysColor(COLOR_WINDOW);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

QImage BlankThumbnail() {
    QImage image(CThumbnailList::kSize, CThumbnailList::kSize, QImage::Format_RGB32);
    image.fill(WindowColour());
    return image;
}

// Gives 0 for a missing path, for something other than a regular file and for an empty file alike,
// so callers treat the three as nothing to read.
std::uint64_t FileLength(const CString& path) {
    struct stat st {};
    if (::stat(static_cast<LPCTSTR>(path), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return std::uint64_t(st.st_size);
}

bool ReadWholeFile(const CString& path, std::vector<BYTE>& out) {
    std::ifstream in(static_cast<LPCTSTR>(path), std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The header fields of a category file.
struct Header {
    CString name;
    DWORD kind = 0, order = 0, count = 0;
};

// Reads a category stream: header always; names and thumbnails as the mode asks. Every
// count is checked against the bytes left before anything is made for it.
bool ReadCategory(const BYTE* data, std::size_t size, int mode, Header& header,
                  std::vector<CString>* names, CThumbnailList* thumbnails, bool* thumbsRead) {
    // Four 32-bit fields follow or precede the name, and the three checked here together with the
    // fourth already need 16 bytes, so anything shorter cannot hold a header.
    if (!data || size < 16)
        return false;
    try {
        // CMemFile wants a writable pointer, but the archive is opened for loading, so the
        // caller's const bytes are just read.
        CMemFile file(const_cast<BYTE*>(data), UINT(size));
        CArchive ar(&file, CArchive::load);
        DWORD magic = 0, reserved = 0;
        ar >> magic >> reserved;
        if (magic != CClipCategory::kMagic)
            return false;
        // The header is filled before the count is checked, so it may hold values from a refused
        // stream. Callers pass a local Header and drop it on false.
        ar >> header.name >> header.kind >> header.order >> header.count;
        if (header.count > DWORD(CClipCategory::kMaxItems))
            return false;
        // Each name takes at least its length byte.
        if (header.count > size)
            return false;
        // A category without items ends after its header: Save writes neither the name count nor
        // the thumbnail stream then, so reading on would run past the end.
        if (mode == CClipCategory::modeHeader || header.count == 0)
            return true;
        // The name list carries its own count, which has to repeat the header's. The limits
        // checked on header.count therefore also cover the reserve below.
        const DWORD listed = ar.ReadCount();
        if (listed != header.count)
            return false;
        std::vector<CString> read;
        read.reserve(listed);
        for (DWORD i = 0; i < listed; ++i) {
            CString s;
            ar >> s;
            read.push_back(s);
        }
        if (names)
            *names = std::move(read);
        if (mode == CClipCategory::modeNamesAndThumbnails && thumbnails) {
            // Thumbnails are optional to the result: a refused stream, a wrong number of images or
            // an exception in Read leaves thumbsRead false, and the names already read still count
            // as success. A local list keeps a half-read one from reaching the caller.
            CThumbnailList list(int(header.count));
            *thumbsRead = false;
            try {
                if (list.Read(ar, size) && list.GetCount() == int(header.count)) {
                    *thumbnails = std::move(list);
                    *thumbsRead = true;
                }
            } catch (CException&) {
            }
        }
        return true;
    } catch (CException&) {
        return false;
    }
}

} // namespace

// ------------------------------------------------------------------ thumbnails

BOOL CThumbnailList::Add(const QImage& image) {
    if (image.isNull())
        return FALSE;
    QImage thumb = image.convertToFormat(QImage::Format_RGB32);
    // The aspect ratio is ignored here, so a picture that should keep its shape must be fitted
    // into a square beforehand, as AddFileThumbnail does.
    if (thumb.width() != kSize || thumb.height() != kSize)
        thumb = thumb.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_images.push_back(thumb);
    return TRUE;
}

// Later images move down by one, so the name at the same index has to go too; DeleteItem does
// both. An index out of range is ignored.
void CThumbnailList::Remove(int index) {
    if (index >= 0 && index < GetCount())
        m_images.erase(m_images.begin() + index);
}

void CThumbnailList::Write(CArchive& ar) const {
    const int count = GetCount();
    // Rounds up to whole rows of four: 5 images give (5 + 3) / 4 = 2 rows, a strip of 256 x 128.
    // An empty list still writes one row of background, so the picture never has height zero.
    const int rows = (count + kPerRow - 1) / kPerRow;
    const int width = kSize * kPerRow;
    const int height = kSize * (rows < 1 ? 1 : rows);
    ar << kListMagic << kListVersion << WORD(count) << WORD(count) << WORD(m_grow) << WORD(kSize)
       << WORD(kSize) << DWORD(0xFFFFFFFF) << kListFlags;
    for (int i = 0; i < 4; ++i)
        ar << WORD(0xFFFF);
    // One 24-bit BMP file, bottom-up rows.
    const int stride = ((width * 24 + 31) / 32) * 4;
    const DWORD bitsSize = DWORD(stride) * DWORD(height);
    const DWORD offset = 14 + 40;
    ar << BYTE('B') << BYTE('M') << DWORD(offset + bitsSize) << WORD(0) << WORD(0) << offset;
    ar << DWORD(40) << DWORD(width) << DWORD(height) << WORD(1) << WORD(24) << DWORD(0) << bitsSize
       << DWORD(0) << DWORD(0) << DWORD(0) << DWORD(0);
    std::vector<BYTE> row(std::size_t(stride), 0);
    const QRgb back = WindowColour();
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            // Maps a strip pixel to its image: x = 130, y = 70 gives 1 * 4 + 2 = image 6, pixel
            // (2, 6) in it. Cells past the last image get the window colour.
            const int index = (y / kSize) * kPerRow + x / kSize;
            const QRgb c =
                index < count ? m_images[std::size_t(index)].pixel(x % kSize, y % kSize) : back;
            // 24-bit BMP pixels are stored blue first, then green, then red.
            row[std::size_t(x) * 3] = BYTE(qBlue(c));
            row[std::size_t(x) * 3 + 1] = BYTE(qGreen(c));
            row[std::size_t(x) * 3 + 2] = BYTE(qRed(c));
        }
        ar.Write(row.data(), UINT(row.size()));
    }
}

// Everything is read into locals, and the members change at the very end, which is what leaves the
// list unchanged on FALSE. A stream that ends early throws out of the archive instead, and
// ReadCategory catches that.
BOOL CThumbnailList::Read(CArchive& ar, std::uint64_t limit) {
    WORD magic = 0, version = 0, count = 0, capacity = 0, grow = 0, cx = 0, cy = 0, flags = 0;
    DWORD background = 0;
    ar >> magic >> version >> count >> capacity >> grow >> cx >> cy >> background >> flags;
    for (int i = 0; i < 4; ++i) {
        WORD overlay = 0;
        ar >> overlay;
    }
    if (magic != kListMagic || version != kListVersion || cx != kSize || cy != kSize ||
        count > capacity)
        return FALSE;
    BYTE b = 0, m = 0;
    DWORD fileSize = 0, offset = 0;
    WORD reserved = 0;
    ar >> b >> m >> fileSize >> reserved >> reserved >> offset;
    // The picture must be present whole, and big enough for every image it claims.
    if (b != 'B' || m != 'M' || fileSize < 14 + 40 || fileSize > limit ||
        std::uint64_t(count) * kImageBytes > fileSize)
        return FALSE;
    // The 14-byte file header has just been read field by field, so the rest of the BMP is
    // fileSize - 14 bytes. For the same reason the pixel offset, counted from the start of the
    // file, is lowered by 14 for the decoder.
    std::vector<BYTE> dib(fileSize - 14);
    ar.EnsureRead(dib.data(), UINT(dib.size()));
    if (offset < 14)
        return FALSE;
    const QImage strip = DecodePackedDib(dib.data(), dib.size(), offset - 14);
    // The strip may be larger than needed but not smaller: 5 images need at least 256 x 128
    // pixels, or the copies below would reach outside the picture.
    if (strip.isNull() || strip.width() < kSize * kPerRow ||
        strip.height() < kSize * ((count + kPerRow - 1) / kPerRow))
        return FALSE;
    std::vector<QImage> images;
    images.reserve(count);
    for (int i = 0; i < count; ++i)
        images.push_back(strip.copy((i % kPerRow) * kSize, (i / kPerRow) * kSize, kSize, kSize)
                             .convertToFormat(QImage::Format_RGB32));
    m_images = std::move(images);
    m_grow = grow < 1 ? 1 : grow;
    (void)background;
    (void)flags;
    return TRUE;
}

// ------------------------------------------------------------------ category

CClipCategory::CClipCategory() = default;

// The name is the settings key, so a category that never got one stores no selection. The
// thumbnail list is owned here and goes with the category.
CClipCategory::~CClipCategory() {
    if (m_nKind != kindPreview && !m_strName.IsEmpty())
        EditorServices().WriteInt(kSelectionSection, m_strName, m_nSelection);
    delete m_pThumbnails;
}

void CClipCategory::SetMessageSink(MessageSink sink) {
    Sink() = std::move(sink);
}

void CClipCategory::SetShapePainter(ShapePainter painter) {
    Painter() = std::move(painter);
}

// Takes ownership of the list, which may be null, and deletes the previous one first. Passing the
// list already held would leave a dangling pointer.
void CClipCategory::Reset(CThumbnailList* list) {
    delete m_pThumbnails;
    m_pThumbnails = list;
}

void CClipCategory::Open(const CString& path) {
    m_strPath = path;
    // The header must come first: it supplies the name under which the selection is looked up and
    // the count the selection is checked against.
    SerializeFile(modeHeader);
    m_nSelection = EditorServices().GetInt(kSelectionSection, m_strName, 0);
    // A stored index can outlive its item. With 3 items a stored 5 becomes -1, no selection, and
    // so does the default 0 in an empty category.
    if (m_nSelection >= m_nCount || m_nSelection < -1)
        m_nSelection = -1;
    m_nSelectionAtOpen = m_nSelection;
    // Turning the built-in kind into the installed one makes IsWrittenBack true, so changes to
    // this category get saved.
    if (m_nKind == kindBuiltIn &&
        EditorServices().GetProfileString(kSection, "InstallFlag") == std::string("YES"))
        m_nKind = kindInstalled;
}

BOOL CClipCategory::SerializeFile(int mode) {
    if (mode == modeWrite)
        return Save();
    std::vector<BYTE> bytes;
    if (FileLength(m_strPath) == 0 || !ReadWholeFile(m_strPath, bytes))
        return FALSE;
    Header header;
    std::vector<CString> names;
    CThumbnailList thumbnails;
    bool thumbsRead = false;
    // Names are read only if an earlier header read has set m_nCount. At zero the mode drops to
    // the header alone and the call succeeds without touching the lists.
    const bool wantNames = mode != modeHeader && m_nCount > 0;
    if (!ReadCategory(bytes.data(), bytes.size(), wantNames ? mode : int(modeHeader), header,
                      wantNames ? &names : nullptr, &thumbnails, &thumbsRead)) {
        m_bUnreadable = TRUE;
        return FALSE;
    }
    if (mode == modeHeader) {
        m_strName = header.name;
        // A kind outside 0 to 3 is treated as a user category.
        m_nKind = int(header.kind) >= kindUser && int(header.kind) <= kindInstalled
                      ? int(header.kind)
                      : kindUser;
        m_nOrder = int(header.order);
        m_nCount = int(header.count);
        return TRUE;
    }
    if (!wantNames)
        return TRUE;
    // The names must match what the header of this category promised.
    if (int(names.size()) != m_nCount) {
        m_bUnreadable = TRUE;
        return FALSE;
    }
    // Names are appended, not replaced, so m_names has to be empty before this runs; m_bLoaded
    // keeps EnsureLoaded and Save from reading a second time.
    for (const CString& n : names)
        m_names.AddTail(n);
    if (mode == modeNamesAndThumbnails) {
        if (thumbsRead) {
            Reset(new CThumbnailList(std::move(thumbnails)));
        } else {
            // Built-in shapes can be drawn again from their names. A user category is left with a
            // null list instead, which makes Save refuse it.
            Reset(nullptr);
            if (m_nKind != kindUser)
                RebuildShapeThumbnails();
        }
    }
    return TRUE;
}

BOOL ReadClipCategoryBytes(const std::uint8_t* data, std::size_t size, CClipCategory& out) {
    Header header;
    std::vector<CString> names;
    CThumbnailList thumbnails;
    bool thumbsRead = false;
    if (!ReadCategory(data, size, CClipCategory::modeNamesAndThumbnails, header, &names,
                      &thumbnails, &thumbsRead))
        return FALSE;
    // Reached once the whole stream has been accepted, so a refused one leaves the category
    // untouched. It counts as loaded if the thumbnails were read too or there are no items.
    out.m_strName = header.name;
    out.m_nKind = int(header.kind);
    out.m_nOrder = int(header.order);
    out.m_nCount = int(header.count);
    out.m_names.RemoveAll();
    for (const CString& n : names)
        out.m_names.AddTail(n);
    delete out.m_pThumbnails;
    out.m_pThumbnails = thumbsRead ? new CThumbnailList(std::move(thumbnails)) : nullptr;
    out.m_bLoaded = thumbsRead || header.count == 0;
    return TRUE;
}

// Loads once and returns TRUE on each path, so the result does not tell whether the file could be
// read; m_bUnreadable does.
BOOL CClipCategory::EnsureLoaded() {
    if (m_bLoaded)
        return TRUE;
    if (FileLength(m_strPath) > 0) {
        SerializeFile(modeNamesAndThumbnails);
        if (m_nCount > 0 && m_names.GetCount() == m_nCount && m_pThumbnails) {
            m_bLoaded = TRUE;
            return TRUE;
        }
        if (m_bUnreadable || (m_nCount > 0 && m_names.GetCount() == m_nCount)) {
            // Names without thumbnails (or a damaged file): shown as far as they go, and
            // the file is not written back.
            m_bLoaded = TRUE;
            return TRUE;
        }
    }
    // A missing or empty file, and a file that lists no items, end up here as an empty category
    // with a thumbnail list ready for AddFiles.
    m_names.RemoveAll();
    m_nCount = 0;
    m_nSelection = -1;
    Reset(new CThumbnailList(1));
    m_bLoaded = TRUE;
    return TRUE;
}

BOOL CClipCategory::Save(UINT* messageId) {
    auto fail = [&](UINT id) {
        if (messageId)
            *messageId = id;
        return FALSE;
    };
    // If just the header has been read, names and thumbnails are fetched first; otherwise the file
    // would be rewritten without its items.
    if (!m_bLoaded)
        SerializeFile(modeNamesAndThumbnails), m_bLoaded = TRUE;
    // What could not be read is never replaced by what is held in its place.
    if (m_bUnreadable)
        return fail(IDP_CLIPART_CATEGORY_DAMAGED);
    if (!m_pThumbnails && m_nCount > 0)
        return fail(IDP_CLIPART_CATEGORY_DAMAGED);
    if (m_nCount > 0 && (m_names.GetCount() != m_nCount || m_pThumbnails->GetCount() != m_nCount))
        return fail(IDP_CLIPART_CATEGORY_DAMAGED);
    if (m_strPath.IsEmpty())
        return fail(IDP_CLIPART_SAVE_FAILED);
    const std::string path = static_cast<LPCTSTR>(m_strPath);
    // The owner's write bit decides, also for a user who could write anyway: the file
    // is replaced by a rename, which would otherwise make it writable.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 &&
        ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0))
        return fail(IDP_CLIPART_READ_ONLY);
    try {
        CSafeSaveFile safe(m_strPath);
        {
            // The inner scope finishes with the archive and file before Commit, so all buffered
            // bytes are in the temporary file when it takes the place of the old one.
            CFile file;
            if (!file.Open(safe.TempPath(), CFile::modeCreate | CFile::modeWrite))
                return fail(IDP_CLIPART_SAVE_FAILED);
            CArchive ar(&file, CArchive::store);
            ar << kMagic << DWORD(0) << m_strName << DWORD(m_nKind) << DWORD(m_nOrder)
               << DWORD(m_nCount);
            if (m_nCount > 0) {
                ar.WriteCount(DWORD(m_names.GetCount()));
                for (POSITION p = m_names.GetHeadPosition(); p;)
                    ar << m_names.GetNext(p);
                m_pThumbnails->Write(ar);
            }
            ar.Close();
            file.Close();
        }
        if (!safe.Commit())
            return fail(IDP_CLIPART_SAVE_FAILED);
    } catch (CException&) {
        return fail(IDP_CLIPART_SAVE_FAILED);
    }
    // Cleared after the commit succeeds, so a failed save leaves the category modified and
    // SaveIfModified tries again.
    m_bModified = FALSE;
    return TRUE;
}

BOOL CClipCategory::SaveIfModified(UINT* messageId) {
    // TRUE here also covers a modified category of a kind that is not written back, so it does not
    // prove that a file was written.
    if (!m_bModified || !IsWrittenBack())
        return TRUE;
    return Save(messageId);
}

BOOL CClipCategory::AddShapeThumbnail(const CString& itemName) {
    if (!m_pThumbnails)
        return FALSE;
    QImage thumb = BlankThumbnail();
    if (Painter()) {
        // The painter's result is not looked at: the thumbnail is added even if nothing was drawn,
        // which keeps the item's place in the list.
        Painter()(itemName, thumb);
    } else if (const int set = CImageObj::GetClipArtShapeSet(itemName); set >= 0) {
        // The shape in black and white, on the window colour.
        QImage drawn(thumb.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        CDC dc;
        if (dc.CreateImageDC(&drawn)) {
            dc.SetTextColor(RGB(0, 0, 0));
            dc.SetBkColor(RGB(255, 255, 255));
            CVectorShape shape(set);
            shape.DrawWithPartColors(&dc, GetItemShapeNumber(itemName), CRect(2, 2, 62, 62), 0);
            dc.DeleteDC();
        }
        // Copies just the pixels that are not pure white, so the window colour shows through
        // around the shape.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != qRgb(255, 255, 255))
                    thumb.setPixel(x, y, drawn.pixel(x, y));
    }
    return m_pThumbnails->Add(thumb);
}

BOOL CClipCategory::RebuildShapeThumbnails() {
    // The names decide: a count that disagrees with them is corrected before the list is rebuilt.
    if (m_names.GetCount() != m_nCount)
        m_nCount = int(m_names.GetCount());
    if (m_nCount <= 0)
        return FALSE;
    Reset(new CThumbnailList(m_nCount));
    CWaitCursor wait;
    for (POSITION p = m_names.GetHeadPosition(); p;) {
        const CString& name = m_names.GetNext(p);
        if (IsShapeItem(name))
            AddShapeThumbnail(name);
    }
    m_bModified = TRUE;
    return TRUE;
}

BOOL CClipCategory::AddFileThumbnail(const CString& path) {
    if (!m_pThumbnails)
        return FALSE;
    CImageImporter importer(path, FALSE);
    BYTE* data = importer.Import();
    if (!data)
        return FALSE;
    const std::size_t size = importer.GetResultSize();
    QImage picture;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        picture = DecodePackedDib(data + kDibFileHeaderSize, size - kDibFileHeaderSize,
                                  DibGetFileHeader(data)->bfOffBits - kDibFileHeaderSize);
    } else {
        std::unique_ptr<CMetafilePicture> meta = IsPlaceableMetafile(data)
                                                     ? CMetafilePicture::FromPlaceable(data, size)
                                                     : CMetafilePicture::FromEnhanced(data, size);
        if (meta) {
            const RECT& frame = meta->Frame();
            int w = frame.right - frame.left, h = frame.bottom - frame.top;
            // An empty or inverted frame has no usable proportions and is drawn as a square.
            if (w <= 0 || h <= 0)
                w = h = 1;
            // The longer side becomes 64 and the other follows in proportion: a 100 x 200 frame
            // gives 32 x 64. The minimum of 1 matters for very flat frames, as 1000 x 5 would
            // round to height 0 and make a null image.
            const int bw = w > h ? 64 : std::max(1, int(h > 0 ? w * 64.0 / h : 64));
            const int bh = w > h ? std::max(1, int(h * 64.0 / w)) : 64;
            picture = QImage(bw, bh, QImage::Format_RGB32);
            picture.fill(WindowColour());
            CDC dc;
            if (dc.CreateImageDC(&picture))
                meta->Play(&dc, CRect(0, 0, bw, bh));
        }
    }
    // The importer's buffer is released here for bitmaps and metafiles alike, ahead of the checks
    // that may return early.
    FreePackedPicture(data);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return FALSE;
    const int w = picture.width(), h = picture.height();
    QImage thumb = BlankThumbnail();
    {
        QPainter painter(&thumb);
        // Fits the picture into the square and centres it: 200 x 100 is drawn 64 x 32 at y = 16,
        // with window colour above and below.
        if (w > h) {
            const int height = int(h * 64.0 / w);
            painter.drawImage(QRect(0, (64 - height) / 2, 64, height), picture);
        } else {
            const int width = int(w * 64.0 / h);
            painter.drawImage(QRect((64 - width) / 2, 0, width, 64), picture);
        }
    }
    return m_pThumbnails->Add(thumb);
}

BOOL CClipCategory::ResizeThumbnails(int capacity) {
    if (capacity < 0)
        return FALSE;
    auto* list = new CThumbnailList(capacity);
    if (m_pThumbnails) {
        // Images beyond the capacity are dropped from the end. The capacity also becomes the new
        // list's grow value.
        const int n = std::min(m_pThumbnails->GetCount(), capacity);
        for (int i = 0; i < n; ++i)
            list->Add(m_pThumbnails->Get(i));
    }
    Reset(list);
    return TRUE;
}

BOOL CClipCategory::AddFiles(CStringList& paths) {
    CStringList duplicates;
    for (POSITION p = paths.GetHeadPosition(); p;) {
        // GetNext moves p on before the node is removed, so the loop goes on from a valid
        // position. Duplicates also vanish from the caller's list, and names are compared without
        // regard to case.
        const POSITION at = p;
        const CString path = paths.GetNext(p);
        bool found = false;
        for (POSITION q = m_names.GetHeadPosition(); q && !found;)
            found = m_names.GetNext(q).CompareNoCase(path) == 0;
        if (found) {
            duplicates.AddTail(path);
            paths.RemoveAt(at);
        }
    }
    CStringList failures;
    if (!paths.IsEmpty()) {
        if (!m_pThumbnails)
            Reset(new CThumbnailList(1));
        if (!ResizeThumbnails(m_nCount + int(paths.GetCount())))
            return FALSE;
        CWaitCursor wait;
        for (POSITION p = paths.GetHeadPosition(); p;) {
            const CString path = paths.GetNext(p);
            // The thumbnail is made first, and name and count follow only on success, so an
            // unusable file leaves no gap between the lists. It is reported below, and the call
            // still returns TRUE.
            if (!path.IsEmpty() && AddFileThumbnail(path)) {
                m_names.AddTail(path);
                ++m_nCount;
                m_bModified = TRUE;
            } else if (!path.IsEmpty()) {
                failures.AddTail(path);
            }
        }
    }
    auto list = [](UINT id, const CStringList& items) {
        if (items.IsEmpty())
            return;
        CString text;
        text.LoadString(id);
        for (POSITION p = items.GetHeadPosition(); p;)
            text += "\n" + items.GetNext(p);
        Tell(text);
    };
    list(IDP_CLIPART_ALREADY_THERE, duplicates);
    list(IDP_PICTURE_KIND_UNUSABLE, failures);
    return TRUE;
}

// Takes away the name alone; count, thumbnail and selection are left to DeleteItem.
void CClipCategory::RemoveItem(int index) {
    if (index < 0 || index >= m_names.GetCount())
        return;
    if (POSITION p = m_names.FindIndex(index))
        m_names.RemoveAt(p);
}

void CClipCategory::DeleteItem(int index) {
    if (index < 0 || index >= m_nCount)
        return;
    if (m_pThumbnails)
        m_pThumbnails->Remove(index);
    RemoveItem(index);
    --m_nCount;
    // Keeps the selection inside the shorter list: with 5 items and the last selected, a deletion
    // moves it from 4 to 3. Deleting the only item gives -1.
    if (m_nSelection >= m_nCount)
        m_nSelection = m_nCount - 1;
    m_bModified = TRUE;
}

CString CClipCategory::GetItemName(int index) const {
    if (index < 0 || index >= m_names.GetCount())
        return CString();
    POSITION p = m_names.FindIndex(index);
    return p ? m_names.GetAt(p) : CString();
}

CString CClipCategory::GetItemField(const CString& name, int field) {
    std::string s = static_cast<LPCTSTR>(name);
    // Fields count from 1. For "ZVS,A,12,Star" field 3 drops "ZVS," and "A,", then cuts at the
    // next comma, leaving "12". If there are too few fields the last one is returned: field 4 of
    // "ZVS,A" is "A".
    for (int i = 1; i < field; ++i) {
        const auto comma = s.find(',');
        if (comma == std::string::npos)
            break;
        s.erase(0, comma + 1);
    }
    if (const auto comma = s.find(','); comma != std::string::npos)
        s.erase(comma);
    return CString(s.c_str());
}

int CClipCategory::GetItemShapeNumber(const CString& name) {
    // A field that does not start with a number gives 0.
    return std::atoi(GetItemField(name, 3));
}

BOOL CClipCategory::IsShapeItem(const CString& name) {
    // Just the first three characters are compared, and case matters.
    return std::strncmp(static_cast<LPCTSTR>(name), "ZVS", 3) == 0;
}

CString CClipCategory::GetDisplayName(const CString& name) {
    if (IsShapeItem(name))
        return GetItemTitle(name);
    std::string s = static_cast<LPCTSTR>(name);
    if (const auto slash = s.find_last_of("/\\"); slash != std::string::npos)
        s.erase(0, slash + 1);
    // Cuts at the last dot, so "/art/birds.old.wmf" shows as "birds.old". A dot in first place is
    // kept, since cutting there would leave an empty name.
    if (const auto dot = s.rfind('.'); dot != std::string::npos && dot > 0)
        s.erase(dot);
    return CString(s.c_str());
}
