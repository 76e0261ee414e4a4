// The postal address search dialog (template 9007): the four levels of a search in four
// cascading lists, the composed postal code and address below them. It is the address
// search object of graphics/barcode with a window: the barcode data page's address
// button and the view's address commands (`Lookup`) run it after a search that found
// something.
#pragma once

#include "graphics/barcode/bcdaddress.h"
#include "shell/dialoghelp.h"

class CBcdAddressDlg : public CDialogHelp, public CBcdAddressSearch {
public:
    explicit CBcdAddressDlg(CWnd* parent = nullptr);
    ~CBcdAddressDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelChangeLevel0();
    void OnSelChangeLevel1();
    void OnSelChangeLevel2();
    void OnSelChangeLevel3();
    void OnPostDisp();
    void OnDestroy();

    // Turns the text into an address (a postal code, or an address to complete) or an
    // address into its postal code; the dialog shows when the search leaves a choice.
    // FALSE when nothing was found or the user cancelled.
    static BOOL Lookup(CString* text, CWnd* parent = nullptr);
    // TRUE when the postal library (string 9518) lies in the program folder; looked
    // for once in a run.
    static BOOL IsLibraryPresent();

    void LoadSettings();
    void SaveSettings() const;

    BOOL PostDisp = TRUE;
    BOOL forceSearch = TRUE;

protected:
    void ShowMessage(UINT id) override;
    DECLARE_MESSAGE_MAP()

private:
    void SelectLevel(int level);
    void FillLevelList(int level);
    void ComposeFromLists();
};
