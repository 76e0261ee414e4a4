// A printer as the label editor knows it: the spooler's view (CPrinterInfo)
// plus the model tables of its printer information library (or of its
// driver's capabilities), the paper settings in force and the options.
#pragma once

#include "document/printers/printer_info.h"
#include "document/printers/printer_model.h"

#include <memory>
#include <string>
#include <vector>

class InfoLibrary;
class QWidget;

struct InstalledPrinter {
    std::string name, port, infoDll;
};

class CLabelPrinterInfo : public CPrinterInfo {
public:
    BOOL SelectPrinter(const std::string& name, DWORD modelCode);
    BOOL Reload(const std::string& name);
    void Reset();
    const PrinterModelInfo* GetModelInfo() const {
        return (m_modelFlags & 0x1) ? &m_model : nullptr;
    }
    void GetPaperSettings(PaperSettings& out) const { out = m_paper; }
    // The paper settings with all three margin rectangles set to the current
    // tape's printing offsets: with mode 1 always, with mode 0 never, with any
    // other mode when the printer is not in media mode. FALSE when the offsets
    // were asked for and the current tape is not listed.
    BOOL GetPaperSettingsAtOffsets(PaperSettings& out, int mode) const;
    BOOL ApplyDevModeChanges(DWORD bits, PaperSettings& settings);
    BOOL ValidatePaperSettings(DWORD bits, PaperSettings& settings) const;
    BOOL ComputePaperSettings();
    void ResetMargins();
    DWORD GetFeatures() const { return m_features; }
    DWORD GetCapsMask() const { return m_chosen; }
    DWORD GetDriverMask() const { return m_driverOptions; }
    void SetCapsMask(DWORD mask) { m_chosen = m_features & mask; }
    BOOL SetCopies(int n);
    // The driver's settings dialog; rereads what the user changed. Answers IDOK
    // or IDCANCEL.
    LONG Refresh(QWidget* parent);
    // Where printing starts on the page: the non-printable left margin and the
    // feed length of the feed for the current margins (the non-printable top
    // when there is no such feed).
    POINT GetPrintOffset() const;
    // The name of the listed tape `paperId`, else of the tape nearest to the
    // size (dots) among those with `repeat` labels side by side (0: any).
    BOOL GetPaperName(std::string& out, bool inch, LONG width, LONG length, int repeat,
                      int paperId) const;
    // A new object with copies of everything, settings blob and tables included.
    std::unique_ptr<CLabelPrinterInfo> Clone() const;
    HDC CreatePrinterDC();
    HDC ResetDCForPaper(HDC dc, LONG length);
    void DeletePrinterDC(HDC dc);
    DWORD LibraryFlags() const { return m_libraryFlags; }

    TapeRecord FindTape(int id) const;
    TapeRecord FindBaseTape(int id) const;
    TapeRecord FindTapeByBase(int baseId, int repeat) const;
    MediaEntry FindMedia(int id) const;
    FeedRecord FindFeedForMargin(const RECT& margins) const;
    FeedRecord FindFeedById(int id) const;
    BOOL FindTapeBySize(LONG width, LONG length, DWORD what, int how, TapeRecord& out,
                        int repeat) const;

    // Which private layout the settings blob has: 1, 2, or 0 for none.
    int PrivateLayout() const;
    bool PrivateValid() const;

    BOOL QueryInfoLibrary();
    void DeriveCapabilities();
    void ReadDriverOptions();
    void WriteOptionsToDevMode();
    void ReadMediaEntries();
    void ComputeExtents();

    // Free operations of the printer model.
    static int IsLabelPrinter(const std::string& name, std::string& infoDll);
    static int IsLabelPrinterByName(const std::string& printerName, std::string& infoDll);
    static bool IsMakerPrinterName(const std::string& name);
    static bool HasSpecialTapeFlag(const std::string& name, const std::string& infoDll);
    static BOOL FindPrinterByModel(DWORD modelCode, std::string& out, const std::string* preferred);
    static std::string GetSpecialTapeSuffix();
    static std::string AppendSpecialTapeSuffix(const std::string& name);
    static std::string CutSpecialTapeSuffix(const std::string& name);
    static bool HasSpecialTapeSuffix(const std::string& name);
    // Loads a library, showing message 1311 when it is missing or refused.
    static std::unique_ptr<InfoLibrary> LoadInfoLibrary(const std::string& file, bool report);

private:
    void LoadDeviceTables();
    BOOL BuildTapesFromDeviceCaps(bool split);
    BOOL MeasurePaperSizes();
    void ComputeMinOffsets();
    void ResolutionFromTapes();
    void WriteTapeToDriverData();
    void ApplyDeviceLimits();

    // The two layouts of the driver's private settings, each in a file of its own.
    void ReadMediaFirstLayout();
    void ReadOptionsFirstLayout();
    void WriteOptionsFirstLayout();
    void PaperFromFirstLayout(PaperSettings& p, TapeRecord& t, DWORD fields, LONG lengthAsSet);
    void WriteChangesFirstLayout(DWORD bits, const PaperSettings& s, bool mediaMode);
    void ReadMediaSecondLayout();
    void ReadOptionsSecondLayout();
    void WriteOptionsSecondLayout();
    void PaperFromSecondLayout(PaperSettings& p, const TapeRecord& t, DWORD fields);
    void WriteChangesSecondLayout(DWORD bits, const PaperSettings& s);

    DWORD m_modelFlags = 0;
    std::string m_infoDll;
    PaperSettings m_paper;
    DWORD m_features = 0, m_chosen = 0, m_driverOptions = 0, m_libraryFlags = 0;
    std::vector<FeedRecord> m_feeds;
    LONG m_minMarginX = 0, m_minMarginY = 0, m_extraMarginX = 0, m_extraMarginY = 0;
    WORD m_answer276 = 1;
    WORD m_tableMode = 0;
    BOOL m_mediaIsPaper = FALSE;
    LONG m_savedLength = 0;
    BOOL m_dcWasReset = FALSE;
    PrinterModelInfo m_model;
};
