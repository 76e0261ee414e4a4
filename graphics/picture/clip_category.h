// The clip-art library: one category file (".zvi") per category, each an ordered list of
// items (picture file paths or built-in shape names) with a 64 x 64 thumbnail per item.
// CClipCategory reads and writes one such file, makes thumbnails and remembers the
// user's last selected item.
#pragma once

#include "platform/core/coll_list.h"
#include "platform/core/cstring.h"
#include "platform/core/object.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CArchive;

// The thumbnails of a category: 64 x 64 pictures, image i belonging to item i. Stored in
// the category file as an image-list stream: a 28-byte header ("IL", version 0x101,
// count, capacity, grow, width, height, background, flags, four overlay slots) and one
// 24-bit BMP file holding the images four to a row.
class CThumbnailList {
public:
    static constexpr int kSize = 64;
    static constexpr int kPerRow = 4;

    explicit CThumbnailList(int grow = 1) : m_grow(grow < 1 ? 1 : grow) {}
    int GetCount() const { return int(m_images.size()); }
    // Scaled to 64 x 64 when it is not that size already; FALSE for a null image.
    BOOL Add(const QImage& image);
    void Remove(int index);
    const QImage& Get(int index) const { return m_images[std::size_t(index)]; }
    int GetGrow() const { return m_grow; }

    void Write(CArchive& ar) const;
    // Reads one stream of at most `limit` bytes; FALSE (list unchanged) for a stream
    // that is damaged, claims more than it holds or is not of 64 x 64 images.
    BOOL Read(CArchive& ar, std::uint64_t limit);

private:
    std::vector<QImage> m_images;
    int m_grow;
};

class CClipCategory : public CObject {
public:
    enum Kind { kindUser = 0, kindBuiltIn = 1, kindPreview = 2, kindInstalled = 3 };
    enum Mode { modeHeader = 0, modeNamesAndThumbnails = 1, modeNames = 2, modeWrite = 3 };
    static constexpr DWORD kMagic = 0x4649565A; // "ZVIF"
    // Bounds a file is held to before anything is made for it.
    static constexpr int kMaxItems = 100000;

    CClipCategory();
    // Remembers the selection in the user's settings (not for previews). Never writes
    // the file: its owner saves a modified category with Save, where a failure can be
    // reported.
    ~CClipCategory() override;
    CClipCategory(const CClipCategory&) = delete;
    CClipCategory& operator=(const CClipCategory&) = delete;

    void Open(const CString& path);
    BOOL EnsureLoaded();
    // Reading (modes 0-2): FALSE for a missing, foreign or damaged file, which leaves
    // the category as it was. Mode 3 is Save.
    BOOL SerializeFile(int mode);
    // Writes the file through a temporary file and a rename, so a failure leaves the old
    // file whole. FALSE with the reason's message id when nothing was written: a
    // read-only file is left alone, and a category whose thumbnails are missing or whose
    // file could not be read is never written over its file.
    BOOL Save(UINT* messageId = nullptr);
    // Saves when modified and of a kind that is written back (0 and 3); TRUE otherwise.
    BOOL SaveIfModified(UINT* messageId = nullptr);
    BOOL IsWrittenBack() const { return m_nKind == kindUser || m_nKind == kindInstalled; }

    BOOL AddFiles(CStringList& paths);
    BOOL AddFileThumbnail(const CString& path);
    BOOL AddShapeThumbnail(const CString& itemName);
    BOOL RebuildShapeThumbnails();
    BOOL ResizeThumbnails(int capacity);
    void RemoveItem(int index);
    // The whole deletion of item `index`: thumbnail, name, count and selection.
    void DeleteItem(int index);
    CString GetItemName(int index) const;
    void RevertSelection() { m_nSelection = m_nSelectionAtOpen; }

    static CString GetItemField(const CString& name, int field);
    static CString GetItemCategory(const CString& name) { return GetItemField(name, 2); }
    static CString GetItemTitle(const CString& name) { return GetItemField(name, 4); }
    static int GetItemShapeNumber(const CString& name);
    static BOOL IsShapeItem(const CString& name);
    static CString GetDisplayName(const CString& name);

    // Where the lists of duplicates and failures of AddFiles go (a message box by
    // default; tests collect them).
    using MessageSink = std::function<void(const CString& text)>;
    static void SetMessageSink(MessageSink sink);
    // Draws a built-in shape item (by its name) into a 64 x 64 thumbnail on the window
    // colour; installed by the shape library's side. Without one, shape items get a
    // blank thumbnail, so thumbnail i still belongs to item i.
    using ShapePainter = std::function<bool(const CString& itemName, QImage& thumbnail)>;
    static void SetShapePainter(ShapePainter painter);

    int m_nOrder = -1;
    CString m_strPath;
    int m_nSelection = -1;
    int m_nSelectionAtOpen = -1;
    int m_nCount = 0;
    CString m_strName;
    CThumbnailList* m_pThumbnails = nullptr;
    CStringList m_names;
    BOOL m_bLoaded = FALSE;
    BOOL m_bModified = FALSE;
    int m_nKind = kindUser;
    // Set when the file exists with bytes but could not be read: such a file is
    // never replaced by what the category holds.
    BOOL m_bUnreadable = FALSE;

private:
    void Reset(CThumbnailList* list);
};

// Reads a whole category file from memory the way SerializeFile reads a file (the fuzz
// target's entry); FALSE when it is refused.
BOOL ReadClipCategoryBytes(const std::uint8_t* data, std::size_t size, CClipCategory& out);
