// CDBProperty: the database property sheet. Its first page shows the
// database file (its path shortened to fit), the file format's version and
// the file's creation and last-write times; its second page the open
// table's or query's name, creation and last-update dates and number of
// records. It changes nothing.
#pragma once

#include "platform/core/cstring.h"
#include "platform/framework/propsheet.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <functional>

class CDBDocument;

// A path shortened until fits() accepts it: the head (up to the first
// separator, or past server and share for a network path), then "..." and
// as many trailing folders as fit, at worst only the file name. "/" and "\"
// both separate; a double-byte character's trail byte never does.
CString DBShortenPath(const CString& path, const std::function<bool(const CString&)>& fits);

class CDBPropertyPage1 : public CPropertyPage {
public:
    CDBPropertyPage1();
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strDatabase, m_strVersion, m_strCreated, m_strWritten;
};

class CDBPropertyPage2 : public CPropertyPage {
public:
    explicit CDBPropertyPage2(UINT caption);
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strName, m_strCreated, m_strUpdated, m_strRecords;
};

class CDBProperty : public CPropertySheet {
public:
    explicit CDBProperty(CWnd* parent = nullptr);
    ~CDBProperty() override;
    // Fills the pages from the document; the second only when a table or
    // query is open.
    void AddPages(CDBDocument* document);
    BOOL OnInitDialog() override;
    CDBPropertyPage1* GetPage1() const { return m_pPage1; }
    CDBPropertyPage2* GetPage2() const { return m_pPage2; }

private:
    CDBDocument* m_pDocument = nullptr;
    CDBPropertyPage1* m_pPage1 = nullptr;
    CDBPropertyPage2* m_pPage2 = nullptr;
};

// Runs the property sheet of the document (command 44002).
void DBRunPropertySheet(CDBDocument* document, CWnd* parent);
