// The postal address search and the customer barcode's conversion: CBcdAddressSearch
// binds the postal library's three entry points (libzvpostal.so, string 9518), owns its
// search context over the data file (string 9519), searches by postal code or address,
// composes an address from the four levels, turns a written address into customer
// barcode data and encodes that data into its 67 bars. The editor's address dialog
// (shell/bcdaddressdlg.*) shows the levels; the generator uses this object unseen.
// Texts are CP932.
#pragma once

#include "platform/core/cstring.h"
#include "postal/zvpostal.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <memory>

namespace zv::ipc {
class SharedLibrary;
}

// The address search's refusal when the postal data knows no prefix of an address.
constexpr UINT IDS_BCD_ADDRESS_NOT_FOUND = IDS_BCD_NOTHING_TO_ENCODE;

struct CustomerBarcodeJob {
    char* data = nullptr;
    int length = 0;
    BYTE* out = nullptr; // MakeCustomerData: text of >= 100 bytes; EncodeCustomerBars: >= 34 bytes
    int count = 0;
};

class CBcdAddressSearch {
public:
    CBcdAddressSearch() = default;
    virtual ~CBcdAddressSearch();
    CBcdAddressSearch(const CBcdAddressSearch&) = delete;
    CBcdAddressSearch& operator=(const CBcdAddressSearch&) = delete;

    // Binds the entry points and opens the data file (program folder + string 9519);
    // nothing when the module is null or an entry point is missing, and a data file
    // that is missing, damaged or whose path does not fit the context stays closed.
    void Attach(zv::ipc::SharedLibrary* module);
    // Same, with the data file given (tests).
    void Attach(zv::ipc::SharedLibrary* module, const CString& dataPath);
    void Detach();
    BOOL IsOpen() const { return module && context; }

    BOOL Search(const CString& key, BOOL showMessages);
    static int ClassifyKey(const CString& key);
    BOOL RetryWithStreetDirections();

    // The four levels of the last search.
    int LevelCount(int level) const;
    const ZipDBEntry* LevelEntry(int level, int index) const;
    int LevelSelection(int level) const;
    // Selects an entry of a level and searches again for the levels below it.
    BOOL SelectLevel(int level, int index, BOOL force);

    // Composes `address` and `postalCode` from the chosen entries (`chosen` per level,
    // null: the first entry of each).
    void ComposeAddress(const int* chosen);
    const CString& GetAddress() const { return address; }
    const CString& GetPostalCode() const { return postalCode; }

    // The customer barcode's conversion.
    BOOL HasPostalCodeForm(const CString& data);
    int FindPostalCode(CString* address, CString* postalCode);
    static BOOL MatchesCondition(const CString& full, const CString& condition);
    static BOOL IsNumberInRange(const CString& full, const CString& condition, const CString& word);
    static void ParseNumberPair(const CString& text, int* major, int* minor);
    static CString CutBeforeNumerals(const CString& text, int position);
    BOOL MakeCustomerData(CustomerBarcodeJob* job, CString* postalCode, int* matchedLength);
    // The address number of the text behind the matched address; the kanji numerals
    // before an address word become digits. Both work on a copy, so a numeral that
    // grows ("百" to "100") never writes past the text.
    static CString ExtractAddressNumber(const CString& text);
    static CString ConvertKanjiNumerals(const CString& text);
    // Encodes customer barcode data (ASCII letters, digits and "-") into bars; false for
    // any other byte. Data beyond twenty characters is not encoded.
    static BOOL EncodeCustomerBars(CustomerBarcodeJob* job);

protected:
    // Shows a message (a string id) to the user; nothing by default.
    virtual void ShowMessage(UINT) {}

    CString address, postalCode;

private:
    BOOL SearchContext();

    zv::ipc::SharedLibrary* module = nullptr;
    std::unique_ptr<ZipDBContext> context;
    ZipDBEntryPoint open = nullptr, search = nullptr, close = nullptr;
};

// The program folder's postal library file name (string 9518, "zvpostal.dll" when the
// resources lack it).
CString PostalLibraryName();
