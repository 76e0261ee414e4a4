// The tree control: a Qt tree widget behind the class library's control
// interface. Items are handles; their images come from an image list (a
// bitmap strip with a mask colour); children can be inserted in order or
// sorted by label without regard to letter case; labels are edited in place
// in an edit box limited in code-page bytes. What happens is told to the
// parent window as WM_NOTIFY with the notification records below.
#pragma once

#include "platform/framework/wnd.h"

#include <QImage>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QPixmap;

using HTREEITEM = QTreeWidgetItem*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(-0x10000);
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(-0x0FFFF);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(-0x0FFFE);
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(-0x0FFFD);

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT VK_F2 = 0x71;

// Notification codes.
constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_RCLICK = UINT(-5);
constexpr UINT NM_SETFOCUS = UINT(-7);
constexpr UINT TVN_SELCHANGED = UINT(-402);
constexpr UINT TVN_BEGINDRAG = UINT(-407);
constexpr UINT TVN_BEGINLABELEDIT = UINT(-410);
constexpr UINT TVN_ENDLABELEDIT = UINT(-411);
constexpr UINT TVN_KEYDOWN = UINT(-412);

constexpr UINT TVE_EXPAND = 2;
constexpr UINT TVE_COLLAPSE = 1;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x1;
constexpr UINT TVHT_ONITEM = 0x46;

struct NMHDR {
    CWnd* hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

struct NMTREEVIEW {
    NMHDR hdr;
    HTREEITEM itemOld = nullptr;
    HTREEITEM itemNew = nullptr;
    CPoint ptDrag; // client coordinates of the control
};

struct NMTVDISPINFO {
    NMHDR hdr;
    HTREEITEM item = nullptr;
    // TVN_ENDLABELEDIT: the typed text, or no text when the edit was cancelled.
    bool hasText = false;
    CString text;
};

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
};

// Images of one size cut from a bitmap strip; pixels of the mask colour are
// transparent and show the background colour.
class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    // The strip of bitmap id from the resource library.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Create(const QImage& strip, int cx, COLORREF mask);
    int GetImageCount() const { return int(m_images.size()); }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_background; }
    // The image with the background colour behind its transparent pixels.
    QPixmap GetPixmap(int index) const;
    int GetWidth() const { return m_cx; }

private:
    std::vector<QImage> m_images;
    int m_cx = 16;
    COLORREF m_background = 0xFFFFFF;
};

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    // Creates the control as a child of parent (which receives WM_NOTIFY).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QTreeWidget* GetTreeWidget() const;

    void SetImageList(CImageList* images);
    CImageList* GetImageList() const { return m_pImages; }
    // Re-applies the image list's pictures (after its background changed).
    void RefreshImages();

    // parent: TVI_ROOT or an item; after: TVI_FIRST, TVI_LAST, TVI_SORT or an item.
    HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCTSTR text);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);

    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    UINT GetCount() const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL SortChildren(HTREEITEM item);
    BOOL EnsureVisible(HTREEITEM item);
    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;

    // Label editing: the edit box of the running edit, limited to limit
    // code-page bytes (0: no limit). TVN_BEGINLABELEDIT may refuse it
    // (answer TRUE); TVN_ENDLABELEDIT answers TRUE to take the typed text.
    CEdit* EditLabel(HTREEITEM item);
    CEdit* GetEditControl() const;
    void SetLabelLimit(int bytes);
    // Ends the running edit: save takes the text, otherwise it is cancelled.
    BOOL EndEditLabelNow(BOOL cancel);

    // Called by the widget.
    void NotifySelChanged(HTREEITEM oldItem, HTREEITEM newItem);
    LRESULT Notify(NMHDR& header);

protected:
    bool PreQtEvent(QWidget* widget, QEvent* event) override;

private:
    void ApplyImage(HTREEITEM item) const;
    void FinishLabelEdit(bool cancel);

    CImageList* m_pImages = nullptr;
    CEdit* m_pEdit = nullptr;
    HTREEITEM m_editItem = nullptr;
    int m_labelLimit = 0;
    bool m_endingEdit = false;
};
