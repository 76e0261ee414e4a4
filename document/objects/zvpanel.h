// CZvPanel: the attributes new objects of one kind receive, and the
// application's list of these holders.
#pragma once

#include "document/objects/obj_attrs.h"
#include "platform/core/collections.h"
#include "platform/core/object.h"

class CZvPanel : public CObject {
    DECLARE_SERIAL(CZvPanel)
public:
    CZvPanel() = default;

    // 34 bytes: pen (style, width x, width y, colour), brush (style, colour,
    // pattern index), back colour, draw mode as 16 bits.
    void Serialize(CArchive& ar) override;
    // Writes the section "Objects".
    virtual void SaveSettings();
    // Copies the first registered holder, or reads "Objects" when none is.
    virtual void LoadSettings();
    virtual BOOL QueryReserved(int) { return FALSE; }
    // Pen, brush, back colour and draw mode; returns this holder.
    virtual CZvPanel* CopyFrom(const CZvPanel* other);

    ZvPen m_pen;
    ZvBrush m_brush;
    COLORREF m_backColor = kZvDefaultBackColor;
    int m_nDrawMode = ZV_R2_MASKPEN;

    // The application-wide "AdjustDraw" setting that travels with the plain
    // holder's section; read by the rectangle kind's drawing.
    static int s_nAdjustDraw;
};

// The application's holders, in registration order. The list owns them; the
// application object saves and deletes them at exit.
class CZvPanelList {
public:
    CZvPanelList();
    ~CZvPanelList();
    CZvPanelList(const CZvPanelList&) = delete;
    CZvPanelList& operator=(const CZvPanelList&) = delete;

    void AddPanel(CZvPanel* panel);
    // The first holder that IsKindOf the class (null entries skipped); nullptr.
    CZvPanel* FindPanel(const CRuntimeClass* cls) const;
    // SaveSettings of every holder.
    void SaveAll();
    // Deletes every holder; the per-kind getters then make new ones.
    void DeleteAll();
    INT_PTR GetCount() const { return m_panels.GetCount(); }
    // Every holder, in order (for "set as default": each copies one holder).
    const CObList& GetList() const { return m_panels; }
    // Unique across every list of the process: it changes whenever the
    // list is emptied, so getters never return a holder that was deleted.
    UINT GetGeneration() const { return m_nGeneration; }

private:
    CObList m_panels{10};
    UINT m_nGeneration;
};

// The list the getters register with: the application's once it installs
// one, else a process-wide list of this library.
CZvPanelList* GetObjPanelList();
void SetObjPanelList(CZvPanelList* list);

// One kind's holder: made on first use, loaded and registered; made again
// when the list it was registered with was emptied or replaced.
class CZvPanelSlot {
public:
    template <class T> T* Get() {
        CZvPanelList* list = GetObjPanelList();
        if (!m_pPanel || m_pList != list || m_nGeneration != list->GetGeneration()) {
            T* panel = new T;
            panel->LoadSettings();
            list->AddPanel(panel);
            m_pPanel = panel;
            m_pList = list;
            m_nGeneration = list->GetGeneration();
        }
        return static_cast<T*>(m_pPanel);
    }

private:
    CZvPanel* m_pPanel = nullptr;
    CZvPanelList* m_pList = nullptr;
    UINT m_nGeneration = 0;
};
