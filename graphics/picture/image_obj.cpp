/*
 * Implements the picture object of a label: a bitmap, a placeable or enhanced metafile, or a
 * clip-art name without data. Blocks from files, the clipboard, archives and database fields pass
 * a check before they become m_pData, which the object owns. SetNaturalSize then derives the kind
 * and dimensions from the bytes, and InitRect or PlaceInRect derives the rectangles. Three
 * rectangles must agree: the whole picture and its visible part in label units, and that part in
 * the picture's own units. Rotation changes a bitmap's pixels and the rectangles together.
 */
#include "graphics/picture/image_obj.h"

#include "document/label/print_monochrome.h"

#include "graphics/picture/frame_obj.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/metafile.h"
#include "graphics/picture/mono_convert.h"
#include "graphics/picture/ole_picture.h"
#include "graphics/picture/packed_picture.h"
#include "graphics/picture/pict_obj.h"
#include "graphics/picture/picture_utils.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "document/label/label_view.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/obj_geometry.h"
#include "document/objects/obj_profile.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/framework/commondlg.h"
#include "platform/gdi/bitmap.h"

#include <QByteArray>
#include <QImage>
#include <QMimeData>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// The image object is versionable, so records with an older schema reach Serialize, which reads
// the schema and decides which trailing fields to expect.
IMPLEMENT_SERIAL(CImagePanel, CZvPanel, 0)
IMPLEMENT_SERIAL(CImageObj, CZvObj, VERSIONABLE_SCHEMA | 1)

BOOL& CImageObj::s_bPageAsBitmap = g_bPrintMonochrome;
BOOL CImageObj::s_bShowFieldNames = FALSE;

namespace {

// The array has no terminating zero, so it must be compared with memcmp over eight bytes. Stored
// data that does not begin with it is taken as an uncompressed picture.
constexpr char kCompressedMagic[8] = {'Z', 'L', 'C', 'W', 'S', 'F', '0', '1'};
constexpr const char* kMimeBmp = "image/bmp";
constexpr const char* kMimeWmf = "image/x-wmf";
constexpr const char* kMimeEmf = "image/x-emf";

bool IsClipArtName(const CString& name) {
    // The test is for a prefix and respects case: "ZVS012" is a clip-art name, while "zvs012" or a
    // path with a folder in front is treated as a file.
    return std::strncmp(name, "ZVS", 3) == 0;
}

// A picture block of any kind checked for the kind it claims: bitmaps get their
// canonical form (a new block), metafiles must read through to their end record.
// Takes the block; null when it is refused.
BYTE* CheckForKind(BYTE* block, std::size_t size, int kind, std::size_t* outSize) {
    if (!block)
        return nullptr;
    BYTE* result = nullptr;
    if (kind == CImageObj::kindBitmap) {
        result = CheckPackedPicture(block, size);
        // The bitmap check builds a new block, so the one passed in is freed even when the check
        // succeeds.
        FreePackedPicture(block);
        if (result)
            *outSize = DibBlockSize(result);
        return result;
    }
    if (kind == CImageObj::kindPlaceable) {
        // The metafile object built here serves as the test and is dropped at once; the original
        // bytes are handed back unchanged.
        if (CMetafilePicture::FromPlaceable(block, size)) {
            *outSize = PlaceableDataSize(block, size);
            return block;
        }
    } else if (kind == CImageObj::kindEnhanced) {
        if (CMetafilePicture::FromEnhanced(block, size)) {
            DWORD bytes = 0;
            // An enhanced metafile states its length at offset 48, so bytes behind the metafile do
            // not count toward the size.
            std::memcpy(&bytes, block + 48, 4);
            *outSize = bytes;
            return block;
        }
    }
    // Refused data and unknown kinds end here. The block is freed, so a caller must not touch it
    // after the call, and outSize keeps the value the caller gave it.
    FreePackedPicture(block);
    return nullptr;
}

// The kind a block of picture data holds, as the file name or clipboard format does
// not tell: "BM" a bitmap, the placeable key a Windows metafile, else enhanced.
int KindOfData(const BYTE* data, std::size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return CImageObj::kindBitmap;
    if (size >= 4 && IsPlaceableMetafile(data))
        return CImageObj::kindPlaceable;
    // This is an assumption about whatever is left, not a finding; CheckForKind refuses the block
    // if it does not read as an enhanced metafile.
    return CImageObj::kindEnhanced;
}

// A private folder of the temporary folder for one file, removed with the object.
class PrivateTempFile {
public:
    PrivateTempFile() {
        std::string base = std::string(GetTempFolder()) + "zvimgXXXXXX";
        // mkdtemp replaces the X characters in the string itself and creates the folder for the
        // current user alone. On failure m_folder stays empty and Write returns an empty path.
        if (::mkdtemp(base.data()))
            m_folder = base;
    }
    ~PrivateTempFile() {
        // The file goes first, because rmdir removes empty folders alone.
        if (!m_path.empty())
            std::remove(m_path.c_str());
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    // Writes the bytes under an unpredictable name with the extension; empty on failure.
    const std::string& Write(const BYTE* data, std::size_t size, const char* ext) {
        if (m_folder.empty())
            return m_path;
        try {
            const CString folder = (m_folder + "/").c_str();
            const CString path = CreateUniqueTempFile("ImgTemp", ext, folder);
            FILE* f = std::fopen(path, "wb");
            if (!f)
                return m_path;
            const bool ok = std::fwrite(data, 1, size, f) == size;
            // Buffered bytes may fail to reach the disk until the file is closed, so the path is
            // published after both the write and the close succeeded. Otherwise the partial file
            // is removed.
            if (std::fclose(f) == 0 && ok)
                m_path = static_cast<LPCTSTR>(path);
            else
                std::remove(path);
        } catch (CException&) {
        }
        return m_path;
    }

private:
    std::string m_folder, m_path;
};

// A database field's picture: an OLE Object field holding a bitmap, a BMP file image, a packed
// picture without the file header, or a JPEG, PNG or TIFF file image, which goes through the
// importer like a file (silently: a merge runs over many records). Null for anything else.
BYTE* PictureFromFieldBytes(const std::vector<BYTE>& v) {
    const std::size_t n = v.size();
    // The container test comes first, since an OLE field wraps its bitmap in a header of its own
    // and the signature tests below would not find it.
    if (IsOleObjectField(v.data(), n)) {
        BYTE* file = DatabasePictureToDib(v.data(), n);
        if (!file)
            return nullptr;
        DWORD fileSize = 0;
        std::memcpy(&fileSize, file + 2, 4);
        BYTE* picture = CheckPackedPicture(file, fileSize);
        FreePackedPicture(file);
        return picture;
    }
    if (n >= 2 && v[0] == 'B' && v[1] == 'M')
        return CheckPackedPicture(v.data(), n);
    if (n >= 4) {
        // A bitmap without a file header starts with the size of its info header: 40, 108 and 124
        // are the plain, version 4 and version 5 headers.
        DWORD headerSize = 0;
        std::memcpy(&headerSize, v.data(), 4);
        if (headerSize == 40 || headerSize == 108 || headerSize == 124)
            return CheckPackedInfo(v.data(), n);
    }
    // The importer chooses by extension, so the first bytes are turned into one: FF D8 FF opens a
    // JPEG, and the two TIFF marks differ in byte order.
    const char* ext = nullptr;
    if (n >= 3 && v[0] == 0xFF && v[1] == 0xD8 && v[2] == 0xFF)
        ext = "jpg";
    else if (n >= 8 && std::memcmp(v.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        ext = "png";
    else if (n >= 4 &&
             (std::memcmp(v.data(), "II*\0", 4) == 0 || std::memcmp(v.data(), "MM\0*", 4) == 0))
        ext = "tif";
    if (!ext)
        return nullptr;
    // The folder object must live until Import returns, as the importer keeps a pointer to its
    // path and reads the file. The returned block does not depend on the file.
    PrivateTempFile temp;
    const std::string& path = temp.Write(v.data(), n, ext);
    if (path.empty())
        return nullptr;
    CImageImporter importer(path.c_str(), FALSE);
    return importer.Import();
}

} // namespace

// ------------------------------------------------------------------ defaults holder

namespace {
constexpr const char* kImageSection = "Objects\\Image";

// A value outside the range is replaced, not clamped: 300 for a threshold of 0 to 255 with
// fallback 128 gives 128, not 255.
int InRange(int value, int low, int high, int fallback) {
    return value >= low && value <= high ? value : fallback;
}
} // namespace

void CImagePanel::Serialize(CArchive& ar) {
    CZvPanel::Serialize(ar);
    if (ar.IsStoring()) {
        ar << WORD(m_bClip ? 1 : 0) << WORD(m_bClipLine ? 1 : 0) << WORD(m_nClipShape)
           << DWORD(m_transparentColor) << WORD(m_nMonoMethod) << WORD(m_nMonoDither)
           << WORD(m_nMonoThreshold) << WORD(m_nMonoGamma) << WORD(m_bMonoEmphasis ? 1 : 0)
           << WORD(m_nMonoRed) << WORD(m_nMonoGreen) << WORD(m_nMonoBlue);
        return;
    }
    WORD clip = 0, line = 0, shape = 0;
    DWORD colour = 0;
    WORD mono[8] = {};
    ar >> clip >> line >> shape >> colour;
    for (WORD& w : mono)
        ar >> w;
    m_bClip = clip != 0;
    m_bClipLine = line != 0;
    m_nClipShape = InRange(shape, 0, 7, 0);
    // A colour has three bytes, so the top byte of the stored value is dropped.
    m_transparentColor = colour & 0xFFFFFF;
    MonoConvertParams p;
    p.method = mono[0];
    p.ditherPattern = mono[1];
    p.threshold = mono[2];
    p.gamma = mono[3];
    p.emphasis = mono[4];
    // The limit is applied before narrowing to a byte; otherwise 356 would wrap to a plausible
    // 100. As 255 it exceeds the limit of 100 in SetMonoParams, which then falls back to the
    // default weights.
    p.weightRed = BYTE(std::min<WORD>(mono[5], 255));
    p.weightGreen = BYTE(std::min<WORD>(mono[6], 255));
    p.weightBlue = BYTE(std::min<WORD>(mono[7], 255));
    SetMonoParams(p);
}

void CImagePanel::SaveSettings() {
    CEditorServices* p = &EditorServices();
    WriteObjProfileColor(p, kImageSection, "TransparentColor", m_transparentColor);
    p->WriteInt(kImageSection, "ClipingFlag", m_bClip ? 1 : 0);
    // The key names are how stored settings are found again, so the spelling here has to match
    // LoadSettings letter for letter.
    p->WriteInt(kImageSection, "ClipingShape", m_nClipShape);
    p->WriteInt(kImageSection, "ClipLineFlag", m_bClipLine ? 1 : 0);
    p->WriteInt(kImageSection, "MonoExchangeMethod", m_nMonoMethod);
    p->WriteInt(kImageSection, "MonoDitherMethod", m_nMonoDither);
    p->WriteInt(kImageSection, "MonoNichi", m_nMonoThreshold);
    p->WriteInt(kImageSection, "MonoGamma", m_nMonoGamma);
    p->WriteInt(kImageSection, "Monokyoucyou", m_bMonoEmphasis ? 1 : 0);
    p->WriteInt(kImageSection, "MonoRatioRed", m_nMonoRed);
    p->WriteInt(kImageSection, "MonoRatioGreen", m_nMonoGreen);
    p->WriteInt(kImageSection, "MonoRatioBlue", m_nMonoBlue);
}

void CImagePanel::LoadSettings() {
    CZvPanel::LoadSettings();
    CEditorServices* p = &EditorServices();
    m_transparentColor = ReadObjProfileColor(p, kImageSection, "TransparentColor", 0xFFFFFF);
    m_bClip = p->GetInt(kImageSection, "ClipingFlag", 0) != 0;
    m_nClipShape = InRange(p->GetInt(kImageSection, "ClipingShape", 0), 0, 7, 0);
    m_bClipLine = p->GetInt(kImageSection, "ClipLineFlag", 0) != 0;
    MonoConvertParams m;
    m.method = UINT(p->GetInt(kImageSection, "MonoExchangeMethod", 0));
    m.ditherPattern = UINT(p->GetInt(kImageSection, "MonoDitherMethod", 1));
    // The range test comes before the cast, since 65664 would turn into 128 when narrowed to a
    // WORD.
    m.threshold = WORD(InRange(p->GetInt(kImageSection, "MonoNichi", 128), 0, 255, 128));
    m.gamma = p->GetInt(kImageSection, "MonoGamma", 100);
    m.emphasis = UINT(p->GetInt(kImageSection, "Monokyoucyou", 0));
    // The fallback 255 is a marker, not a weight: one bad share makes SetMonoParams reject all
    // three. The defaults 30, 59 and 11 add up to the required 100.
    m.weightRed = BYTE(InRange(p->GetInt(kImageSection, "MonoRatioRed", 30), 0, 100, 255));
    m.weightGreen = BYTE(InRange(p->GetInt(kImageSection, "MonoRatioGreen", 59), 0, 100, 255));
    m.weightBlue = BYTE(InRange(p->GetInt(kImageSection, "MonoRatioBlue", 11), 0, 100, 255));
    SetMonoParams(m);
}

CZvPanel* CImagePanel::CopyFrom(const CZvPanel* other) {
    // A panel of another class still passes its base settings on; the picture settings are copied
    // when the cast succeeds.
    const auto* o = other ? DYNAMIC_DOWNCAST(CImagePanel, const_cast<CZvPanel*>(other)) : nullptr;
    if (!other || other == this)
        return this;
    CZvPanel::CopyFrom(other);
    if (o) {
        m_bClip = o->m_bClip;
        m_bClipLine = o->m_bClipLine;
        m_nClipShape = o->m_nClipShape;
        m_transparentColor = o->m_transparentColor;
        SetMonoParams(o->GetMonoParams());
    }
    return this;
}

MonoConvertParams CImagePanel::GetMonoParams() const {
    MonoConvertParams p;
    p.method = UINT(m_nMonoMethod);
    // The panel has no field for the polarity, so it goes out as 0 whatever was passed to
    // SetMonoParams.
    p.polarity = 0;
    p.ditherPattern = UINT(m_nMonoDither);
    p.threshold = WORD(m_nMonoThreshold);
    p.gamma = m_nMonoGamma;
    p.emphasis = m_bMonoEmphasis ? 1 : 0;
    p.weightRed = BYTE(m_nMonoRed);
    p.weightGreen = BYTE(m_nMonoGreen);
    p.weightBlue = BYTE(m_nMonoBlue);
    return p;
}

void CImagePanel::SetMonoParams(const MonoConvertParams& p) {
    const MonoConvertParams d = DefaultMonoConvertParams();
    m_nMonoMethod = InRange(int(p.method), 0, 3, int(d.method));
    m_nMonoDither = InRange(int(p.ditherPattern), 0, 2, int(d.ditherPattern));
    m_nMonoThreshold = InRange(int(p.threshold), 0, 255, int(d.threshold));
    m_nMonoGamma = InRange(p.gamma, 1, 1000, d.gamma);
    m_bMonoEmphasis = InRange(int(p.emphasis), 0, 1, 0) != 0;
    const int r = p.weightRed, g = p.weightGreen, b = p.weightBlue;
    // The weights are percentages and stand or fall together. 40, 40 and 20 are accepted, whereas
    // 40, 40 and 30 add up to 110 and are replaced by the three defaults, which keeps the sum
    // right.
    if (r <= 100 && g <= 100 && b <= 100 && r + g + b == 100) {
        m_nMonoRed = r;
        m_nMonoGreen = g;
        m_nMonoBlue = b;
    } else {
        m_nMonoRed = d.weightRed;
        m_nMonoGreen = d.weightGreen;
        m_nMonoBlue = d.weightBlue;
    }
}

// ------------------------------------------------------------------ data model

CImageObj::CImageObj() {
    InitFields();
}

CImageObj::CImageObj(const CRect& position, int sourceKind) : CZvObj(position) {
    InitFields();
    m_nSourceKind = sourceKind;
}

CImageObj::~CImageObj() {
    FreePicture();
}

void CImageObj::InitFields() {
    m_bClip = FALSE;
    m_bClipLine = FALSE;
    m_nDrawMode = ZV_R2_COPYPEN;
    FreePicture();
    m_strSource.Empty();
    m_nKind = kindNone;
    m_nClipArtSet = -1;
    m_nResolutionX = m_nResolutionY = 360;
    m_strCategory.Empty();
    GetPicturePalette();
    {
        CViewDCHolder holder;
        CDC* dc = holder;
        // Eight bits on a single plane means a display of 256 palette colours. The holder's scope
        // ends right after, so the view's device context is not kept.
        m_bPaletteDisplay =
            dc && dc->GetDeviceCaps(BITSPIXEL) == 8 && dc->GetDeviceCaps(PLANES) == 1;
    }
    // This comes last because the panel's clip settings replace the plain values assigned at the
    // top of the function.
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, GetPanel());
}

void CImageObj::FreePicture() {
    FreePackedPicture(m_pData);
    FreePackedPicture(m_pTwoColour);
    // Pointers and sizes are cleared together, so a second call finds nothing to free and no size
    // describes a block that is gone.
    m_pData = m_pTwoColour = nullptr;
    m_nDataSize = m_nTwoColourSize = 0;
}

int CImageObj::GetDataSize() const {
    if (!m_pData)
        return 0;
    switch (m_nKind) {
    case kindBitmap:
        // The length claimed by the data is limited to the bytes held, so callers can copy or
        // write this many without running past the block.
        return int(std::min<std::size_t>(DibBlockSize(m_pData), m_nDataSize));
    case kindPlaceable:
        return int(PlaceableDataSize(m_pData, m_nDataSize));
    case kindEnhanced: {
        DWORD bytes = 0;
        // The length field takes bytes 48 to 51, so a block shorter than 52 bytes counts as empty.
        if (m_nDataSize >= 52)
            std::memcpy(&bytes, m_pData + 48, 4);
        return int(std::min<std::size_t>(bytes, m_nDataSize));
    }
    default:
        return 0;
    }
}

BOOL CImageObj::SetPictureData(BYTE* block, std::size_t size) {
    if (!block || size == 0)
        return FALSE;
    // The block belongs to the check from here on, so the caller gives it up even when the answer
    // is FALSE.
    return TakeCheckedPicture(block, size, KindOfData(block, size));
}

BOOL CImageObj::TakeCheckedPicture(BYTE* block, std::size_t size, int kind) {
    // Neither m_nKind nor the dimensions change here; LoadFromFile and PasteMimeData call
    // SetNaturalSize next to derive them from the new bytes.
    std::size_t checkedSize = 0;
    BYTE* checked = CheckForKind(block, size, kind, &checkedSize);
    if (!checked)
        return FALSE; // the old picture stays
    // The old blocks go after the new one has passed. This also drops m_pTwoColour, which belonged
    // to the old picture.
    FreePicture();
    m_pData = checked;
    m_nDataSize = checkedSize;
    return TRUE;
}

CZvPanel* CImageObj::GetPanel() const {
    static CZvPanelSlot slot;
    return slot.Get<CImagePanel>();
}

DWORD CImageObj::GetAttrMask(DWORD mask) const {
    // The mask is matched as one value, so the question is put for one group at a time and
    // ZV_ATTR_ALL gets 0. Metafiles have neither draw mode nor rotation; clip art can be turned
    // but has no draw mode.
    switch (mask) {
    case ZV_ATTR_PEN:
    case ZV_ATTR_BACK:
    case ZV_ATTR_COLORS:
        return mask;
    case ZV_ATTR_DRAWMODE:
        return m_nKind == kindBitmap ? mask : 0;
    case ZV_ATTR_ROTATION:
        return (m_nKind == kindBitmap || m_nKind == kindClipArt) ? mask : 0;
    default:
        return 0;
    }
}

BOOL CImageObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    const BOOL base = CZvObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    CObject* holder = panel ? panel : GetPanel();
    auto* p = holder ? DYNAMIC_DOWNCAST(CImagePanel, holder) : nullptr;
    // The clip settings and the transparent colour load with the full mask alone; for any other
    // mask the base result is the answer.
    if (mask == ZV_ATTR_ALL && p) {
        m_bClip = p->m_bClip;
        m_bClipLine = p->m_bClipLine;
        m_nClipShape = p->m_nClipShape;
        m_transparentColor = p->m_transparentColor;
        return TRUE;
    }
    return base;
}

BOOL CImageObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL base = FALSE;
    if (mask != ZV_ATTR_OWN)
        base = CZvObj::SaveAttrsToPanel(mask, colorSelector, panel);
    CObject* holder = panel ? panel : GetPanel();
    auto* p = holder ? DYNAMIC_DOWNCAST(CImagePanel, holder) : nullptr;
    // Unlike loading, saving accepts ZV_ATTR_OWN by itself, which stores the picture settings and
    // leaves the base groups of the panel as they were.
    if ((mask == ZV_ATTR_ALL || mask == ZV_ATTR_OWN) && p) {
        p->m_bClip = m_bClip;
        p->m_bClipLine = m_bClipLine;
        p->m_nClipShape = m_nClipShape;
        p->m_transparentColor = m_transparentColor;
        return TRUE;
    }
    return mask == ZV_ATTR_OWN ? FALSE : base;
}

void CImageObj::CopyClassAttrs(const CImageObj* source, DWORD mask) {
    if (!source)
        return;
    // With mask 0 the base attributes are copied first; any other mask copies just the four
    // picture settings.
    if (mask == 0)
        CZvObj::CopyAttrs(source, 0);
    m_bClip = source->m_bClip;
    m_bClipLine = source->m_bClipLine;
    m_nClipShape = source->m_nClipShape;
    m_transparentColor = source->m_transparentColor;
}

CImageObj* CImageObj::CopyPicture(const CImageObj* source) {
    if (!source || source == this)
        return this;
    BYTE* data = nullptr;
    std::size_t size = 0;
    if (source->m_nKind != kindClipArt && source->m_pData) {
        // The copy is made before the old picture is freed, so running out of memory leaves this
        // object whole. The size is the one GetDataSize has limited to the bytes held.
        size = std::size_t(source->GetDataSize());
        data = AllocZero(size);
        if (!data)
            return this; // nothing at all is copied
        std::memcpy(data, source->m_pData, size);
    }
    // m_pTwoColour is not copied from the source; it stays null after this call.
    FreePicture();
    m_pData = data;
    m_nDataSize = size;
    m_nPictureWidth = source->m_nPictureWidth;
    m_nPictureHeight = source->m_nPictureHeight;
    m_bClip = source->m_bClip;
    m_bClipLine = source->m_bClipLine;
    m_nClipShape = source->m_nClipShape;
    m_transparentColor = source->m_transparentColor;
    m_pictureRect = source->m_pictureRect;
    m_clipRect = source->m_clipRect;
    m_pixelClipRect = source->m_pixelClipRect;
    m_nKind = source->m_nKind;
    m_strSource = source->m_strSource;
    m_nSourceKind = source->m_nSourceKind;
    m_nClipArtSet = source->m_nClipArtSet;
    m_lastWindowExt = source->m_lastWindowExt;
    m_lastViewportExt = source->m_lastViewportExt;
    m_nResolutionX = source->m_nResolutionX;
    m_nResolutionY = source->m_nResolutionY;
    m_strCategory = source->m_strCategory;
    CopyBase(source);
    return this;
}

void CImageObj::TakeImageSettings(const CImageObj& work) {
    if (&work == this)
        return;
    // A large bitmap is copied only if it differs. Unequal sizes settle the question at once, so
    // the byte comparison runs on blocks of the same length.
    if (work.m_pData && work.m_nKind == m_nKind && m_nKind == kindBitmap &&
        (work.m_nDataSize != m_nDataSize ||
         std::memcmp(work.m_pData, m_pData, std::min(work.m_nDataSize, m_nDataSize)) != 0)) {
        const std::size_t size = std::size_t(work.GetDataSize());
        // Without memory for the copy the old pixels stay, and the settings below are still taken
        // over.
        if (BYTE* data = AllocZero(size)) {
            std::memcpy(data, work.m_pData, size);
            FreePicture();
            m_pData = data;
            m_nDataSize = size;
        }
    }
    const bool clipChanged = m_bClip != work.m_bClip || m_bClipLine != work.m_bClipLine ||
                             m_pixelClipRect != work.m_pixelClipRect;
    m_bClip = work.m_bClip;
    m_bClipLine = work.m_bClipLine;
    m_nClipShape = work.m_nClipShape;
    m_transparentColor = work.m_transparentColor;
    // The rectangles follow the working copy only when its clipping changed; otherwise this object
    // keeps its own place on the label. A new clip shape alone does not count as a change.
    if (clipChanged) {
        m_pixelClipRect = work.m_pixelClipRect;
        m_pictureRect = work.m_pictureRect;
        m_clipRect = work.m_clipRect;
        m_position = work.m_position;
    }
}

CZvObj* CImageObj::Clone() const {
    auto* copy = new CImageObj;
    copy->CopyPicture(this);
    return copy;
}

void CImageObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_ZV_IMAGE))
        out = "Picture";
}

void CImageObj::Invalidate(IObjView* view) {
    if (view) {
        CRect r = m_position;
        r.NormalizeRect();
        view->LabelRectToClient(r);
        // The margin is added after the conversion to client pixels, so it stays 11 pixels on each
        // side at any zoom.
        r.InflateRect(10, 10);
        r.InflateRect(1, 1);
        view->InvalidateClientRect(r, TRUE);
        return;
    }
    CZvObj::Invalidate(view);
}

CRect CImageObj::GetVisibleRect() const {
    // Without clipping the whole picture shows; with it, the part that m_clipRect covers.
    return m_bClip ? m_clipRect : m_pictureRect;
}

BOOL CImageObj::IsTransparent() const {
    return m_nKind == kindBitmap &&
           (m_nDrawMode == ZV_R2_MASKPEN || m_nDrawMode == ZV_R2_NOTMASKPEN);
}

void CImageObj::SetTransparent(BOOL on) {
    // The draw mode holds two independent choices, inversion and transparency. This changes the
    // second and keeps the first: NOTCOPYPEN becomes NOTMASKPEN when switched on, and MASKPEN goes
    // back to COPYPEN when switched off.
    const bool inverted = m_nDrawMode == ZV_R2_NOTCOPYPEN || m_nDrawMode == ZV_R2_NOTMASKPEN;
    m_nDrawMode = on ? (inverted ? ZV_R2_NOTMASKPEN : ZV_R2_MASKPEN)
                     : (inverted ? ZV_R2_NOTCOPYPEN : ZV_R2_COPYPEN);
}

BOOL CImageObj::Query(int code, LPARAM argument, void* out) {
    switch (code) {
    case 2:
        // For this code the out pointer carries input, the clipboard data to be tested; for codes
        // 5 and 14 it receives the answer.
        return CanPaste(static_cast<const QMimeData*>(out));
    case 3:
        return TRUE;
    case 5:
        if (m_nKind == kindBitmap)
            return GetNaturalRect(static_cast<RECT*>(out));
        return CZvObj::Query(code, argument, out);
    case 14:
        if (out)
            *static_cast<DWORD*>(out) = 0x400;
        return TRUE;
    case 17:
        return TRUE;
    case 18:
        // With argument 0 everything but clip art qualifies. Otherwise metafiles do, and so do
        // bitmaps with more than one bit per pixel.
        if (argument == 0)
            return m_nKind != kindClipArt;
        if (m_nKind == kindPlaceable || m_nKind == kindEnhanced)
            return TRUE;
        if (m_nKind == kindBitmap && m_pData) {
            const BITMAPINFOHEADER& h = *DibGetInfoHeader(m_pData);
            return !(h.biPlanes == 1 && h.biBitCount == 1);
        }
        return FALSE;
    default:
        return CZvObj::Query(code, argument, out);
    }
}

// ------------------------------------------------------------------ archive

void CImageObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        // The order and width of these fields are the file format, and the reading half below
        // takes them back in the same sequence.
        ar << WORD(1) << DWORD(m_nPictureWidth) << DWORD(m_nPictureHeight)
           << DWORD(m_transparentColor) << WORD(m_bClip ? 1 : 0) << DWORD(m_nClipShape)
           << WORD(m_bClipLine ? 1 : 0);
        for (const CRect* r : {&m_pictureRect, &m_clipRect, &m_pixelClipRect})
            ar << LONG(r->left) << LONG(r->top) << LONG(r->right) << LONG(r->bottom);
        ar << DWORD(m_nKind);
        const int size = GetDataSize();
        const PictureLibrary* lib = GetPictureLibrary();
        void* packed = nullptr;
        unsigned packedSize = 0;
        // An empty picture skips compression and stores a length of 0. The packed block comes from
        // the library and so goes back through its release.
        if (size > 0 && lib && lib->compress(m_pData, unsigned(size), &packed, &packedSize)) {
            ar << DWORD(packedSize);
            ar.Write(packed, packedSize);
            lib->release(packed);
        } else {
            // Without the library the picture is stored as it is; readers take
            // data without the compressed form's mark unchanged.
            ar << DWORD(size);
            if (size > 0)
                ar.Write(m_pData, UINT(size));
        }
        // The two zeros are the reserved values of schema 1; the reader skips the second one for
        // records of an older schema.
        ar << m_strSource << DWORD(m_nSourceKind) << LONG(m_nResolutionX) << LONG(m_nResolutionY)
           << DWORD(0) << DWORD(0);
        return;
    }

    // The schema is fetched once into a local because an MFC archive hands it out a single time
    // per object and answers -1 afterwards. A schema of -1 is accepted here and read like an old
    // record.
    const int schema = int(ar.GetObjectSchema());
    if (schema < -1 || schema > 1)
        AfxThrowArchiveException(CArchiveException::badSchema,
                                 ar.GetFile() ? static_cast<LPCTSTR>(ar.GetFile()->GetFilePath())
                                              : nullptr);
    WORD version, clip, clipLine;
    DWORD width, height, transparent, shape, kind, stored;
    ar >> version >> width >> height >> transparent >> clip >> shape >> clipLine;
    // Three rectangles of four edges each: 0 to 3 the whole picture, 4 to 7 its visible part, and
    // 8 to 11 that part in the picture's own units.
    LONG v[12];
    for (LONG& x : v)
        ar >> x;
    ar >> kind >> stored;
    // The stored length is only believed as far as bytes arrive: the block grows with
    // what is read, so a lying length ends in the archive's end-of-file exception
    // instead of a huge allocation.
    std::vector<BYTE> bytes;
    for (DWORD done = 0; done < stored;) {
        // The step is one mebibyte, so a stored length of 2.5 MiB is read in three steps, the last
        // of half that size.
        const DWORD chunk = std::min<DWORD>(stored - done, 1u << 20);
        bytes.resize(std::size_t(done) + chunk);
        ar.EnsureRead(bytes.data() + done, chunk);
        done += chunk;
    }
    // The rest of the record is read before any block is made, so that a record cut
    // short leaves nothing allocated behind.
    CString source;
    DWORD sourceKind, reserved;
    LONG rx, ry;
    ar >> source >> sourceKind >> rx >> ry >> reserved;
    if (schema == 1)
        ar >> reserved;
    m_strSource = source;
    m_nSourceKind = int(sourceKind);
    // A record without a usable resolution keeps the value that InitFields set, so later divisions
    // by it do not meet zero.
    if (rx > 0 && ry > 0) {
        m_nResolutionX = rx;
        m_nResolutionY = ry;
    }
    FreePicture();
    m_nPictureWidth = int(width);
    m_nPictureHeight = int(height);
    m_transparentColor = transparent;
    m_bClip = clip != 0;
    m_nClipShape = int(shape);
    m_bClipLine = clipLine != 0;
    m_pictureRect.SetRect(v[0], v[1], v[2], v[3]);
    m_clipRect.SetRect(v[4], v[5], v[6], v[7]);
    m_pixelClipRect.SetRect(v[8], v[9], v[10], v[11]);
    m_nKind = int(kind);

    BYTE* data = nullptr;
    std::size_t size = 0;
    // A compressed block that cannot be expanded leaves data null, so the object keeps its size,
    // place and source name but has no picture.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCompressedMagic, 8) == 0) {
        const PictureLibrary* lib = GetPictureLibrary();
        void* out = nullptr;
        unsigned outSize = 0;
        if (lib && lib->expand(bytes.data(), unsigned(bytes.size()), &out, &outSize)) {
            data = AllocZero(outSize);
            if (data) {
                // The expanded bytes are copied into a block of this program's own, because
                // m_pData is freed with FreePackedPicture and the library's block with the
                // library's release.
                std::memcpy(data, out, outSize);
                size = outSize;
            }
            lib->release(out);
        }
    } else if (!bytes.empty()) {
        data = AllocZero(bytes.size());
        if (data) {
            std::memcpy(data, bytes.data(), bytes.size());
            size = bytes.size();
        }
    }
    if (m_nKind == kindJpegRecord) {
        // A stored JPEG file image goes through the importer like a file.
        m_nKind = kindBitmap;
        if (data) {
            PrivateTempFile temp;
            const std::string& path = temp.Write(data, size, "jpg");
            // The JPEG bytes are in the temporary file now, so their block is freed and data is
            // reused for the picture the importer returns.
            FreePackedPicture(data);
            data = nullptr;
            size = 0;
            if (!path.empty()) {
                CImageImporter importer(path.c_str(), TRUE);
                data = importer.Import();
                size = data ? DibBlockSize(data) : 0;
            }
        }
        if (data) {
            m_pData = data;
            m_nDataSize = size;
            data = nullptr;
            // The importer returns the picture unturned, so the pixels are brought from 0 to the
            // stored angle. SetRotation would not do: it returns at once when the angle equals
            // m_nRotation, and it would turn the stored rectangles as well.
            if (m_nRotation != 0)
                RotatePicture(m_nRotation, 0);
        }
    } else if (data &&
               (m_nKind == kindBitmap || m_nKind == kindPlaceable || m_nKind == kindEnhanced)) {
        std::size_t checkedSize = 0;
        m_pData = CheckForKind(data, size, m_nKind, &checkedSize);
        m_nDataSize = m_pData ? checkedSize : 0;
        // CheckForKind has taken the block, and clearing the pointer keeps the last line of the
        // function from freeing it a second time.
        data = nullptr;
    }
    // This frees bytes that no branch took, for example data stored with a kind that holds none.
    FreePackedPicture(data);
}

// Returns the number of bytes the record takes up, or 0 when it cannot be read. A record whose
// bitmap is refused still returns its length, so the caller can go on behind it.
UINT CImageObj::ImportOld(CFile* file, UINT, const LegacyLayoutRecord* layout) {
    if (!file)
        return 0;
    DWORD two[2];
    if (file->Read(two, 8) != 8)
        return 0;
    const UINT header = ReadOldHeader(file, layout);
    if (header < 1)
        return 0;
    BYTE oldHeader[kOldHeaderSize];
    // The header's flags byte and edges decide the clip; read them again from the
    // position the header came from.
    const DWORD after = file->GetPosition();
    // Stepping back by the header's size and reading it again leaves the file where it stood, in
    // front of the next eight bytes.
    file->Seek(LONG(after) - LONG(kOldHeaderSize), CFile::begin);
    if (file->Read(oldHeader, kOldHeaderSize) != kOldHeaderSize)
        return 0;
    if (file->Read(two, 8) != 8)
        return 0;
    const DWORD length = two[1];
    // Bounded by the bytes present before anything is allocated.
    if (length > file->GetLength() - file->GetPosition())
        return 0;
    std::vector<BYTE> block(length);
    if (length && file->Read(block.data(), length) != length)
        return 0;
    // The 16 covers the two eight-byte reads, one before the old header and one after it.
    const UINT result = header + length + 16;

    SHORT clipX = 0, clipY = 0;
    DWORD bitsSize = 0;
    FreePicture();
    // The block starts with 12 bytes of fields, followed by 48 bytes that begin with the info
    // header and then the pixels. Fewer than 60 bytes cannot hold a picture, and the test keeps
    // the subtraction below from wrapping.
    if (length >= 12 + 48) {
        std::memcpy(&clipX, block.data() + 4, 2);
        std::memcpy(&clipY, block.data() + 6, 2);
        std::memcpy(&bitsSize, block.data() + 8, 4);
        if (bitsSize <= length - 12 - 48) {
            BITMAPINFOHEADER info;
            std::memcpy(&info, block.data() + 12, sizeof info);
            // The old record has no bitmap file header, so 14 bytes are put in front to give the
            // layout that CheckPackedPicture expects. With 10000 bytes of pixels the result has 14
            // + 48 + 10000 = 10062 bytes.
            std::vector<BYTE> packed(14 + 48 + std::size_t(bitsSize));
            BITMAPFILEHEADER fh;
            DibMakeFileHeader(&fh, info);
            fh.bfSize = DWORD(packed.size());
            std::memcpy(packed.data(), &fh, sizeof fh);
            std::memcpy(packed.data() + 14, block.data() + 12, 48 + std::size_t(bitsSize));
            m_pData = CheckPackedPicture(packed.data(), packed.size());
            m_nDataSize = m_pData ? DibBlockSize(m_pData) : 0;
        }
    }
    m_nKind = kindBitmap;
    m_bClipLine = FALSE;
    m_nSourceKind = 0;
    if (m_pData) {
        m_nPictureWidth = DibGetInfoHeader(m_pData)->biWidth;
        m_nPictureHeight = DibGetInfoHeader(m_pData)->biHeight;
    }
    SHORT edges[4];
    std::memcpy(edges, oldHeader + 8, 8);
    if (oldHeader[2] & 1) {
        m_bClip = TRUE;
        m_nClipShape = 0;
        // The old record stores the clip's origin in the picture, and its size comes from the
        // object's edges. Origin 10 with edges 100 and 180 gives the columns 10 to 90, which are
        // then limited to the picture.
        m_pixelClipRect.SetRect(clipX, clipY, clipX + (edges[2] - edges[0]),
                                clipY + (edges[3] - edges[1]));
        m_pixelClipRect.right = std::min<LONG>(m_pixelClipRect.right, m_nPictureWidth);
        m_pixelClipRect.bottom = std::min<LONG>(m_pixelClipRect.bottom, m_nPictureHeight);
    } else {
        m_bClip = FALSE;
        m_pixelClipRect.SetRect(0, 0, m_nPictureWidth, m_nPictureHeight);
    }
    m_pictureRect = m_position;
    // The rectangles in label units are derived here from the position and the pixel clip, so both
    // have to be final before this call.
    PlaceInRect(m_position.left, m_position.top, m_position.right, m_position.bottom);
    return result;
}

// ------------------------------------------------------------------ geometry

CRect MapRectBetween(const RECT& from, const RECT& to, const RECT& r) {
    const double fw = from.right - from.left, fh = from.bottom - from.top;
    // An empty source rectangle has no scale, so it is returned itself instead of dividing by
    // zero.
    if (fw == 0 || fh == 0)
        return CRect(from);
    const double sx = (to.right - to.left) / fw, sy = (to.bottom - to.top) / fh;
    auto t = [](double v) { return LONG(std::trunc(v)); };
    // Each edge is scaled and rounded by itself. From a width of 200 starting at 0 to a width of
    // 300 starting at 50, the edge 33 becomes 49.5, plus 0.5 is 50, plus 50 is 100.
    return CRect(t((r.left - from.left) * sx + 0.5) + to.left,
                 t((r.top - from.top) * sy + 0.5) + to.top,
                 t((r.right - from.left) * sx + 0.5) + to.left,
                 t((r.bottom - from.top) * sy + 0.5) + to.top);
}

void CImageObj::PlaceInRect(int left, int top, int right, int bottom) {
    const CRect n(left, top, right, bottom);
    const CRect whole(0, 0, m_nPictureWidth, m_nPictureHeight);
    // The object's rectangle is what the user sees. Unclipped, the picture fills it and the clip
    // is computed; clipped, the visible part fills it and the picture reaches beyond. If the left
    // 100 of 200 columns are shown in 1000 units, the picture rectangle is 2000 units wide.
    if (!m_bClip) {
        m_clipRect = MapRectBetween(whole, n, m_pixelClipRect);
        m_pictureRect = n;
    } else {
        m_pictureRect = MapRectBetween(m_pixelClipRect, n, whole);
        m_clipRect = n;
    }
    m_position = n;
}

BOOL CImageObj::MoveTo(const RECT& rect) {
    PlaceInRect(rect.left, rect.top, rect.right, rect.bottom);
    return TRUE;
}

BOOL CImageObj::Offset(int dx, int dy) {
    // All three rectangles move by the same amount without rescaling, so repeated moves add no
    // rounding.
    m_pictureRect.OffsetRect(dx, dy);
    m_clipRect.OffsetRect(dx, dy);
    m_position.OffsetRect(dx, dy);
    return TRUE;
}

BOOL CImageObj::RotatePicture(int newAngle, int oldAngle) {
    if (!m_pData)
        return FALSE;
    // This turns the pixels and refreshes the dimensions from the new header, but leaves
    // m_nRotation and the rectangles to the caller. If the turn fails, nothing has changed.
    BYTE* turned = RotateDIB(m_pData, newAngle, oldAngle);
    if (!turned)
        return FALSE;
    m_pData = turned;
    m_nDataSize = DibBlockSize(turned);
    m_nPictureWidth = DibGetInfoHeader(turned)->biWidth;
    m_nPictureHeight = DibGetInfoHeader(turned)->biHeight;
    FreePackedPicture(m_pTwoColour);
    m_pTwoColour = nullptr;
    m_nTwoColourSize = 0;
    return TRUE;
}

BOOL CImageObj::SetRotation(int angle) {
    if (angle == m_nRotation)
        return FALSE;
    // The old frame is saved first because RotatePicture overwrites the dimensions, and the pixel
    // clip has to be turned within the frame it was measured in.
    const CRect oldFrame(0, 0, m_nPictureWidth, m_nPictureHeight);
    if (m_nKind == kindBitmap) {
        if (!RotatePicture(angle, m_nRotation))
            return FALSE;
    } else if ((m_nRotation - angle) % 180 != 0) {
        std::swap(m_nPictureWidth, m_nPictureHeight);
    }
    // RotateRect works from the difference to m_nRotation, so the rectangles must be turned before
    // the new angle is stored.
    RotateRects(oldFrame, angle);
    m_nRotation = angle;
    return TRUE;
}

CRect CImageObj::RotateRect(const RECT& r, int newAngle, const RECT& centreFrame) const {
    // Two opposite corners are enough for quarter turns. They may swap sides on the way, which
    // NormalizeRect puts right.
    POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    RotatePoints(centreFrame, pts, 2, newAngle - m_nRotation);
    CRect out(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    out.NormalizeRect();
    return out;
}

void CImageObj::RotateRects(const RECT& frame, int newAngle) {
    // The object's rectangle is the centre for both label rectangles and is copied because
    // m_position is reassigned at the end.
    const CRect object = m_position;
    const CRect clip = RotateRect(m_clipRect, newAngle, object);
    const CRect picture = RotateRect(m_pictureRect, newAngle, object);
    const CRect frame2 = RotateRect(frame, newAngle, frame);
    CRect pixel = RotateRect(m_pixelClipRect, newAngle, frame);
    // A turn about the centre moves the frame's origin, so the clip is shifted back to count from
    // 0. A frame of 200 by 100 turned by 90 lies at (50, -50), and the shift gives a frame of 100
    // by 200 from (0, 0).
    pixel.OffsetRect(-frame2.left, -frame2.top);
    m_pixelClipRect = pixel;
    m_pictureRect = picture;
    m_clipRect = clip;
    m_position = m_bClip ? clip : picture;
}

BOOL CImageObj::GetNaturalRect(RECT* out) {
    if (m_nResolutionX == 0 || m_nResolutionY == 0)
        return FALSE;
    const CRect keepPos = m_position, keepPic = m_pictureRect, keepClip = m_clipRect;
    const BOOL keepFlag = m_bClip;
    // The placement code works on the members, so they are changed for the calculation and put
    // back below. Any new way out in between would leave the object altered.
    m_bClip = FALSE;
    // One pixel is one dot at the stored resolution and an inch is 720 units, so 360 pixels at 180
    // dots per inch give 1440 units, two inches.
    const int w = MulDiv(720, m_nPictureWidth, m_nResolutionX);
    const int h = MulDiv(720, m_nPictureHeight, m_nResolutionY);
    PlaceInRect(m_position.left, m_position.top, m_position.left + w, m_position.top + h);
    CRect answer;
    if (keepFlag) {
        // For a clipped object the answer is the size of the visible part, moved to the top left
        // corner where the whole picture was placed.
        Offset(m_pictureRect.left - m_clipRect.left, m_pictureRect.top - m_clipRect.top);
        answer = m_clipRect;
    } else {
        answer = m_pictureRect;
    }
    m_position = keepPos;
    m_pictureRect = keepPic;
    m_clipRect = keepClip;
    m_bClip = keepFlag;
    if (out)
        *out = answer;
    return TRUE;
}

void CImageObj::InitRect() {
    if (m_nKind == kindBitmap) {
        // One pixel per dot of the label's printer: the resolution of the object's
        // document, else of the active label, else the stored one.
        CZvDoc* doc = dynamic_cast<CZvDoc*>(m_pDocument);
        if (!doc)
            doc = CZvDocTemplate::GetActiveLabelDoc();
        if (doc) {
            SIZE res{0, 0};
            doc->GetLayout().GetResolution(res);
            // The resolution found is stored in the object, so the natural size stays computable
            // later without a document.
            if (res.cx > 0 && res.cy > 0) {
                m_nResolutionX = res.cx;
                m_nResolutionY = res.cy;
            }
        }
        // 0: one pixel per printer dot at the stored resolution; else the picture's own
        // pixels per metre.
        const int initMode = EditorServices().GetInt("Layout Settings", "Bitmap Size Init", 0);
        if (initMode == 0) {
            if (m_nResolutionX != 0 && m_nResolutionY != 0)
                m_position.SetRect(m_position.left, m_position.top,
                                   m_position.left + MulDiv(720, m_nPictureWidth, m_nResolutionX),
                                   m_position.top + MulDiv(720, m_nPictureHeight, m_nResolutionY));
        } else if (m_pData) {
            const BITMAPINFOHEADER& h = *DibGetInfoHeader(m_pData);
            if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0)
                m_position.SetRect(m_position.left, m_position.top,
                                   m_position.left + LONG(m_nPictureWidth * 28346.456692913387 /
                                                          h.biXPelsPerMeter),
                                   m_position.top + LONG(m_nPictureHeight * 28346.456692913387 /
                                                         h.biYPelsPerMeter));
        }
    } else if (m_nKind == kindPlaceable || m_nKind == kindEnhanced) {
        // A metafile's dimensions are already in label units, unlike a bitmap's pixels, so they
        // are used without scaling.
        m_position.SetRect(m_position.left, m_position.top, m_position.left + m_nPictureWidth,
                           m_position.top + m_nPictureHeight);
    }
    m_pictureRect = m_position;
    // The clip is reset to the whole picture first, so that PlaceInRect gives equal rectangles for
    // the picture and its visible part.
    m_pixelClipRect.SetRect(0, 0, m_nPictureWidth, m_nPictureHeight);
    PlaceInRect(m_position.left, m_position.top, m_position.right, m_position.bottom);
}

// ------------------------------------------------------------------ sources

BOOL CImageObj::SetNaturalSize(BOOL reset) {
    // The name is tested before the data, so a clip-art name makes the object clip art whatever
    // block it holds. Callers must therefore set or clear m_strSource before this call.
    if (!IsClipArtName(m_strSource)) {
        if (!m_pData)
            return FALSE;
        if (m_nDataSize >= 2 && m_pData[0] == 'B' && m_pData[1] == 'M') {
            m_nKind = kindBitmap;
            m_nPictureWidth = DibGetInfoHeader(m_pData)->biWidth;
            m_nPictureHeight = DibGetInfoHeader(m_pData)->biHeight;
        } else if (IsPlaceableMetafile(m_pData)) {
            m_nKind = kindPlaceable;
            RECT box;
            GetPlaceableBounds(&box, m_pData);
            PlaceableHeader h;
            std::memcpy(&h, m_pData, sizeof h);
            if (h.unitsPerInch == 0)
                return FALSE;
            // The header gives the units per inch: a box 2880 wide at 1440 units per inch is two
            // inches, or 1440 label units. A zero there is refused above because it is the
            // divisor.
            m_nPictureWidth = int((box.right - box.left) * 720 / h.unitsPerInch);
            m_nPictureHeight = int((box.bottom - box.top) * 720 / h.unitsPerInch);
        } else {
            m_nKind = kindEnhanced;
            LONG f[4];
            // The frame rectangle at offset 24 is in hundredths of a millimetre, 2540 to the inch,
            // so the factor is 720 / 2540. A frame 10000 wide, which is 100 mm, gives 2834 units.
            std::memcpy(f, m_pData + 24, 16);
            m_nPictureWidth = int(std::trunc((f[2] - f[0]) * 0.28346456692913385));
            m_nPictureHeight = int(std::trunc((f[3] - f[1]) * 0.28346456692913385));
        }
    } else {
        m_nKind = kindClipArt;
        // Clip art has no data to measure, so it starts as a square of 200.
        m_nPictureWidth = m_nPictureHeight = 200;
    }
    FreePackedPicture(m_pTwoColour);
    m_pTwoColour = nullptr;
    m_nTwoColourSize = 0;
    if (m_nPictureWidth == 0 || m_nPictureHeight == 0)
        return FALSE;
    // With reset the object takes its natural size at its present corner. Without it the
    // rectangles stay, and the caller has to place the new picture in them.
    if (reset)
        InitRect();
    return TRUE;
}

namespace {
// Imports one file; null (after the importer's message) on failure.
BYTE* ImportFile(const char* path, std::size_t* size) {
    CImageImporter importer(path, TRUE);
    BYTE* data = importer.Import();
    *size = data ? importer.GetResultSize() : 0;
    return data;
}

bool AskPictureFile(CString& path) {
    CString filter;
    CString part;
    if (filter.LoadString(IDS_PICTURE_FILTER_ALL)) {
        // The editor does not read GIF files: they leave the filter.
        std::string f = static_cast<LPCTSTR>(filter);
        // Both spellings are removed where they occur first, so "*.bmp;*.gif;*.jpg" becomes
        // "*.bmp;*.jpg".
        for (const char* gif : {"*.gif;", "*.gif,"})
            if (auto at = f.find(gif); at != std::string::npos)
                f.erase(at, std::strlen(gif));
        filter = f.c_str();
        for (UINT id : {IDS_PICTURE_FILTER_BMP, IDS_PICTURE_FILTER_TIFF, IDS_PICTURE_FILTER_JPEG,
                        IDS_PICTURE_FILTER_WMF, IDS_PICTURE_FILTER_EMF})
            if (part.LoadString(id))
                filter += part;
        // A closing bar ends the list in the MFC filter format.
        filter += "|";
    }
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    if (dlg.DoModal() != IDOK)
        return false;
    path = dlg.GetPathName();
    return true;
}
} // namespace

BOOL CImageObj::LoadFromFile(const char* path, IObjDocument* document) {
    CString chosen;
    if (!path) {
        if (m_nSourceKind != 0 || !AskPictureFile(chosen))
            return FALSE; // the clip-art browser comes with the clip-art library
        // From here path points into chosen, which is why that string is declared outside the
        // block.
        path = chosen;
    }
    const CString name = path;
    if (!IsClipArtName(name)) {
        std::size_t size = 0;
        BYTE* data = ImportFile(path, &size);
        if (!data)
            return FALSE;
        // The import is complete before anything of the object changes, so a failure
        // keeps the old picture and the old source name together.
        if (!TakeCheckedPicture(data, size, KindOfData(data, size)))
            return FALSE;
    }
    m_strSource = name;
    // The document is set before SetNaturalSize because InitRect takes the printer resolution from
    // it.
    m_pDocument = document;
    return SetNaturalSize(TRUE);
}

BOOL CImageObj::OnEditProperties() {
    if (m_nKind == kindNone && m_nSourceKind == 0) {
        // The picture takes its own size around the place it was put.
        const CPoint centre = m_position.CenterPoint();
        if (!LoadFromFile(nullptr, m_pDocument))
            return FALSE;
        const CPoint now = m_position.CenterPoint();
        // InitRect keeps the top left corner while the size changes, so the object is moved back
        // onto its old centre: from 800 to 500 is a shift of -300.
        Offset(centre.x - now.x, centre.y - now.y);
        return TRUE;
    }
    return CZvObj::OnEditProperties();
}

BOOL CImageObj::ChangePicture(const char* path) {
    CString chosen;
    if (!path) {
        if (m_nSourceKind != 0 || !AskPictureFile(chosen))
            return FALSE;
        path = chosen;
    }
    const CString name = path;
    BYTE* checked = nullptr;
    std::size_t checkedSize = 0;
    if (!IsClipArtName(name)) {
        std::size_t size = 0;
        BYTE* data = ImportFile(path, &size);
        if (!data)
            return FALSE; // old picture and old name stay together
        // The new picture is fully checked before the first member changes; a refused file returns
        // with the object untouched.
        checked = CheckForKind(data, size, KindOfData(data, size), &checkedSize);
        if (!checked)
            return FALSE;
    }
    const int oldRotation = m_nRotation;
    const int oldKind = m_nKind;
    m_strSource = name;
    m_nClipArtSet = -1;
    FreePicture();
    m_pData = checked;
    m_nDataSize = checkedSize;
    // The frame is taken from the old dimensions, which SetNaturalSize is about to replace,
    // because the rectangles were turned relative to them.
    const CRect oldFrame(0, 0, m_nPictureWidth, m_nPictureHeight);
    // FALSE keeps the object's place and size on the label; the new picture is fitted into it at
    // the end.
    if (!SetNaturalSize(FALSE))
        return FALSE;
    if (m_nKind == kindPlaceable || m_nKind == kindEnhanced) {
        // GetAttrMask offers metafiles no rotation or draw mode, so values left from a bitmap are
        // reset. Clip art keeps its angle.
        m_bClip = FALSE;
        m_nRotation = 0;
        m_nDrawMode = ZV_R2_COPYPEN;
    } else if (m_nKind == kindClipArt) {
        m_bClip = FALSE;
        m_nDrawMode = ZV_R2_COPYPEN;
    } else if (m_nKind == kindBitmap && oldRotation != 0) {
        (void)oldKind;
        // The rectangles go back to angle 0, and SetRotation then turns them together with the new
        // pixels. m_nRotation has to be 0 in between, or SetRotation would see no change and
        // return.
        RotateRects(oldFrame, 0);
        m_nRotation = 0;
        SetRotation(oldRotation);
    }
    // The old clip was measured in the old picture, so the new one is shown whole. The dimensions
    // are read after the turn, which may have swapped them.
    m_pixelClipRect.SetRect(0, 0, m_nPictureWidth, m_nPictureHeight);
    PlaceInRect(m_position.left, m_position.top, m_position.right, m_position.bottom);
    Invalidate(nullptr);
    return TRUE;
}

BOOL CImageObj::CanPaste(const QMimeData* data) {
    return data && (data->hasImage() || data->hasFormat(kMimeBmp) || data->hasFormat(kMimeWmf) ||
                    data->hasFormat(kMimeEmf));
}

BOOL CImageObj::PasteMimeData(const QMimeData* data) {
    if (!CanPaste(data))
        return FALSE;
    // With text beside the picture the application copied a drawing: its metafile is
    // the better picture; otherwise the bitmap.
    enum { emf, wmf, bitmap, bmp };
    const bool text = data->hasText();
    const int order[2][4] = {{bitmap, bmp, emf, wmf}, {emf, wmf, bitmap, bmp}};
    // The first format present decides. A null image passes to the next format, but a block that
    // fails its check ends the paste without trying another.
    for (int f : order[text ? 1 : 0]) {
        BYTE* block = nullptr;
        std::size_t size = 0;
        if ((f == emf && data->hasFormat(kMimeEmf)) || (f == wmf && data->hasFormat(kMimeWmf)) ||
            (f == bmp && data->hasFormat(kMimeBmp))) {
            const QByteArray bytes =
                data->data(f == emf ? kMimeEmf : (f == wmf ? kMimeWmf : kMimeBmp));
            block = AllocZero(std::size_t(bytes.size()));
            if (!block)
                return FALSE;
            std::memcpy(block, bytes.constData(), std::size_t(bytes.size()));
            size = std::size_t(bytes.size());
        } else if (f == bitmap && data->hasImage()) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            if (image.isNull())
                continue;
            CBitmap bmp;
            // Converting to 32-bit RGB first drops the alpha channel, so every pasted image takes
            // the same path through CBitmap.
            bmp.Attach(CreateBitmapFromImage(image.convertToFormat(QImage::Format_RGB32)));
            block = BitmapToDIB(&bmp);
            size = block ? DibBlockSize(block) : 0;
        } else {
            continue;
        }
        // A picture that is refused keeps the object's old one.
        const int kind = f == emf ? kindEnhanced : (f == wmf ? kindPlaceable : kindBitmap);
        if (!TakeCheckedPicture(block, size, kind))
            return FALSE;
        m_nSourceKind = 0;
        // The kind, dimensions and rectangles still describe the old picture until this call.
        SetNaturalSize(TRUE);
        return TRUE;
    }
    return FALSE;
}

QMimeData* CImageObj::CopyMimeData() const {
    const int size = GetDataSize();
    if (!m_pData || size <= 0)
        return nullptr;
    auto* mime = new QMimeData;
    // This constructor copies the bytes, so the clipboard data stays valid when the object changes
    // its picture. The caller owns the returned object.
    const QByteArray bytes(reinterpret_cast<const char*>(m_pData), size);
    switch (m_nKind) {
    case kindBitmap:
        mime->setData(kMimeBmp, bytes);
        break;
    case kindPlaceable:
        mime->setData(kMimeWmf, bytes);
        break;
    case kindEnhanced:
        mime->setData(kMimeEmf, bytes);
        break;
    default:
        delete mime;
        return nullptr;
    }
    return mime;
}

void CImageObj::Merge(IObjMergeLink* merge, BOOL) {
    if (!merge || !m_pMergeField || m_pMergeField == LegacyLinkMarker())
        return;
    merge->GetFieldName(m_strSource, m_pMergeField);
    std::vector<BYTE> value;
    BYTE* picture = nullptr;
    // The new picture is decoded before the old one is freed; a field with no usable picture
    // leaves the pointer null and is dealt with at the end.
    if (merge->GetFieldBytes(value, m_pMergeField) && !value.empty())
        picture = PictureFromFieldBytes(value);
    bool sized = false;
    if (picture) {
        // The first picture sets the object's natural size. Later records are fitted into the
        // rectangle that exists by then, so the layout does not move from record to record.
        const bool first = m_nKind == kindNone;
        const CRect oldPixelClip = m_pixelClipRect;
        const CRect oldFrame(0, 0, m_nPictureWidth, m_nPictureHeight);
        FreePicture();
        m_pData = picture;
        m_nDataSize = DibBlockSize(picture);
        // Field data arrives unturned, so the pixels are brought to the object's angle before
        // SetNaturalSize reads the dimensions.
        if (m_nRotation != 0)
            RotatePicture(m_nRotation, 0);
        const CString name = m_strSource;
        sized = SetNaturalSize(first) != FALSE;
        if (sized) {
            const CRect frame(0, 0, m_nPictureWidth, m_nPictureHeight);
            if (first) {
                m_pixelClipRect = frame;
            } else {
                // The clip keeps its relative part of the picture: columns 0 to 100 of 200 become
                // 0 to 200 of 400. The intersection keeps rounding from reaching past the new
                // frame.
                CRect mapped = MapRectBetween(oldFrame, frame, oldPixelClip);
                mapped.IntersectRect(mapped, frame);
                m_pixelClipRect = mapped;
                PlaceInRect(m_position.left, m_position.top, m_position.right, m_position.bottom);
            }
        }
    } else if (m_nKind == kindNone) {
        // One inch square at the natural-size rule while no record has a picture.
        m_nKind = kindBitmap;
        m_nPictureWidth = m_nResolutionX;
        m_nPictureHeight = m_nResolutionY;
        InitRect();
        sized = false;
    }
    // Without a usable picture the old blocks go, so a record does not show the picture of the one
    // before it. Place and size remain for the next record.
    if (!sized)
        FreePicture();
}

BOOL CImageObj::SetFromImage(const QImage& image, const RECT& position, BOOL monochrome) {
    if (image.isNull())
        return FALSE;
    CBitmap bmp;
    bmp.Attach(CreateBitmapFromImage(image.convertToFormat(QImage::Format_RGB32)));
    BYTE* picture = BitmapToDIB(&bmp);
    if (!picture)
        return FALSE;
    if (monochrome) {
        // The conversion parameters are set on the class, not on the instance, so they are
        // assigned before the converter runs.
        CMonoConverter::SetParams(DefaultMonoConvertParams(), nullptr);
        CMonoConverter conv;
        BYTE* mono = conv.Convert(picture);
        FreePackedPicture(picture);
        if (!mono) {
            // A failed conversion leaves the object without a picture, whereas the earlier returns
            // keep the old one.
            FreePicture();
            return FALSE;
        }
        picture = mono;
    }
    FreePicture();
    m_pData = picture;
    m_nDataSize = DibBlockSize(picture);
    // The name is cleared before SetNaturalSize, which would otherwise take an old clip-art name
    // over the new pixels.
    m_strSource.Empty();
    SetNaturalSize(FALSE);
    m_position = position;
    m_pictureRect = position;
    m_pixelClipRect.SetRect(0, 0, m_nPictureWidth, m_nPictureHeight);
    // Clipping is off before PlaceInRect, so the picture fills the given rectangle exactly.
    m_bClip = FALSE;
    PlaceInRect(position.left, position.top, position.right, position.bottom);
    m_nSourceKind = 0;
    m_bClipLine = FALSE;
    m_nDrawMode = ZV_R2_COPYPEN;
    return TRUE;
}

BOOL CImageObj::SaveDibToFile(const char* path) const {
    if (m_nKind != kindBitmap || !m_pData || !path)
        return FALSE;
    try {
        CSafeSaveFile file(path);
        FILE* f = std::fopen(file.NativeTempPath().c_str(), "wb");
        if (!f)
            return FALSE;
        // A checked bitmap block begins with its file header, so writing it out as it stands gives
        // a complete BMP file.
        const bool ok =
            std::fwrite(m_pData, 1, std::size_t(GetDataSize()), f) == std::size_t(GetDataSize());
        // Commit is reached only after the write and the close both succeeded, as a full disk may
        // show up as late as the close.
        if (std::fclose(f) != 0 || !ok)
            return FALSE;
        return file.Commit();
    } catch (CException&) {
        return FALSE;
    }
}

// ------------------------------------------------------------------ one-picture export

namespace {
CZvObj* MakeLabelPicture(const QImage& image, const CRect& bounds) {
    // On success the caller owns the object. The bounds are passed twice: the constructor sets the
    // position, and SetFromImage fits the picture into it.
    auto* obj = new CImageObj(bounds, 0);
    if (!obj->SetFromImage(image, bounds, FALSE)) {
        delete obj;
        return nullptr;
    }
    return obj;
}
} // namespace

void RegisterPictureClasses() {
    // Frames and picture objects live beside pictures; naming them here keeps
    // their classes in every program that reads labels with pictures, the file
    // readers' fuzzers included.
    for (CRuntimeClass* cls :
         {RUNTIME_CLASS(CImagePanel), RUNTIME_CLASS(CImageObj), RUNTIME_CLASS(CFrameObj),
          RUNTIME_CLASS(CPictPanel), RUNTIME_CLASS(CPictObj)})
        CRuntimeClass::Register(cls);
}

void InstallImageObjectServices() {
    // The classes are registered before the factory that creates one of them is installed.
    RegisterPictureClasses();
    SetLabelPictureFactory(&MakeLabelPicture);
}
