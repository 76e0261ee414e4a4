// CCheckListCtrl: a list whose rows show a check box, a small icon and a
// caption, the check being each row's item data; a click on a row toggles
// it and the space bar toggles every selected row. CDragListCtrl adds
// reordering by dragging rows and the transfer of a palette's order and
// checks into and out of the list. Their logic is CheckListModel and
// DragListModel (docks/dock_models.h).
#pragma once

#include "platform/framework/wnd.h"
#include "shell/docks/dock_models.h"

class QListWidget;
class QIcon;

class CCheckListCtrl : public CWnd {
public:
    CCheckListCtrl();
    ~CCheckListCtrl() override;
    BOOL Create(QWidget* parent, int controlId);
    // Takes the place of a placeholder control of a dialog.
    BOOL ReplaceControl(CWnd* dialog, int controlId);

    int InsertItem(int index, const CString& caption, int image);
    void SetChecks(const PaletteArrays& palette);
    void GetChecks(PaletteArrays& palette) const;
    BOOL GetCheck(int row) const;
    void SetIcons(std::function<QIcon(int image)> icons) { m_icons = std::move(icons); }
    DragListModel& Model() { return m_model; }
    QListWidget* List() const;
    // The rows shown again from the model.
    void Sync();

    // Widget events.
    virtual void OnPress(int row);
    virtual void OnMove(int row) { (void)row; }
    virtual void OnRelease(int row, bool inside) {
        (void)row;
        (void)inside;
    }
    void OnSpace();

protected:
    DragListModel m_model;
    std::function<QIcon(int)> m_icons;
    bool m_dragging = false;
};

class CDragListCtrl : public CCheckListCtrl {
public:
    void Fill(const PaletteArrays& palette, const std::vector<CString>& names);
    void ReadBack(PaletteArrays& palette) const { m_model.ReadBack(palette); }
    void MoveItem(int source, int target);

    void OnPress(int row) override;
    void OnMove(int row) override;
    void OnRelease(int row, bool inside) override;
    int DropTarget() const { return m_target; }

private:
    int m_source = -1;
    int m_target = -1;
    bool m_moved = false;
};
