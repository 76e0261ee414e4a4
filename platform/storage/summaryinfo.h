// CDocSummaryInfo: the summary-information property set of a label file
// (title, author, revision, times, counts, application name), kept in the
// stream "\005SummaryInformation" of the file's root storage, with the timer
// that measures editing time.
#pragma once

#include "platform/storage/propset.h"

class CDocSummaryInfo : public CPropSetData {
public:
    // Property ids of the summary section.
    enum : DWORD {
        PID_CODEPAGE = 1,
        PID_TITLE = 2,
        PID_SUBJECT = 3,
        PID_AUTHOR = 4,
        PID_KEYWORDS = 5,
        PID_COMMENTS = 6,
        PID_TEMPLATE = 7,
        PID_LASTAUTHOR = 8,
        PID_REVNUMBER = 9,
        PID_EDITTIME = 10,
        PID_LASTPRINTED = 11,
        PID_CREATE_DTM = 12,
        PID_LASTSAVE_DTM = 13,
        PID_PAGECOUNT = 14,
        PID_WORDCOUNT = 15,
        PID_CHARCOUNT = 16,
        PID_APPNAME = 18,
        PID_PRIVATE = 0x80000002,
    };
    // The string id of the edit-time format ("%lu" and a unit).
    static constexpr UINT kEditTimeFormatId = 1323;

    // Builds the summary section with its 18 properties in their stored order;
    // `author` is the user the caller's application knows by name.
    explicit CDocSummaryInfo(LPCTSTR author = "");

    CPropSection* GetSummarySection() { return m_pSection; }

    void SetTitle(LPCTSTR text) { SetText(PID_TITLE, text); }
    void SetSubject(LPCTSTR text) { SetText(PID_SUBJECT, text); }
    void SetAuthor(LPCTSTR text) { SetText(PID_AUTHOR, text); }
    void SetKeywords(LPCTSTR text) { SetText(PID_KEYWORDS, text); }
    void SetComments(LPCTSTR text) { SetText(PID_COMMENTS, text); }
    void SetTemplate(LPCTSTR text) { SetText(PID_TEMPLATE, text); }
    void SetLastAuthor(LPCTSTR text) { SetText(PID_LASTAUTHOR, text); }
    void SetAppName(LPCTSTR text) { SetText(PID_APPNAME, text); }
    // Each gives "" for a missing property.
    CString GetTitle() { return GetText(PID_TITLE); }
    CString GetSubject() { return GetText(PID_SUBJECT); }
    CString GetAuthor() { return GetText(PID_AUTHOR); }
    CString GetKeywords() { return GetText(PID_KEYWORDS); }
    CString GetComments() { return GetText(PID_COMMENTS); }
    CString GetTemplate() { return GetText(PID_TEMPLATE); }
    CString GetLastAuthor() { return GetText(PID_LASTAUTHOR); }
    CString GetAppName() { return GetText(PID_APPNAME); }
    CString GetRevNumber() { return GetText(PID_REVNUMBER); }

    // The revision text read as an unsigned number plus one (32-bit, as
    // stored by the system); a text without a leading number counts as 0.
    void BumpRevision();

    void BeginEditTimer();
    // Adds the time since BeginEditTimer to the total editing time.
    void AddEditTime();
    // (Total + time since the start) in whole minutes, in the format of string 1323.
    CString GetEditTimeText();
    FILETIME GetEditTime();

    void StampPrinted() { StampNow(PID_LASTPRINTED); }
    void StampCreated() { StampNow(PID_CREATE_DTM); }
    void StampSaved() { StampNow(PID_LASTSAVE_DTM); }
    // "" when the time is missing or zero, else local date and time in the user's format.
    CString GetPrintedText() { return GetTimeText(PID_LASTPRINTED); }
    CString GetCreatedText() { return GetTimeText(PID_CREATE_DTM); }
    CString GetSavedText() { return GetTimeText(PID_LASTSAVE_DTM); }

    void SetPageCount(DWORD n) { SetNumber(PID_PAGECOUNT, n); }
    void SetWordCount(DWORD n) { SetNumber(PID_WORDCOUNT, n); }
    void SetCharCount(DWORD n) { SetNumber(PID_CHARCOUNT, n); }
    void SetPrivateValue(DWORD n) { SetNumber(PID_PRIVATE, n); }
    // The number as text ("%lu"), "" when missing.
    CString GetPageCountText() { return GetNumberText(PID_PAGECOUNT); }
    CString GetWordCountText() { return GetNumberText(PID_WORDCOUNT); }
    CString GetCharCountText() { return GetNumberText(PID_CHARCOUNT); }
    CString GetPrivateValueText() { return GetNumberText(PID_PRIVATE); }

    // Writes the set into a new stream "\005SummaryInformation" of the root
    // storage. FALSE without a storage or when any write falls short.
    BOOL WriteStream(IStorage* root);
    // Reads the stream. The summary is replaced only when the stream is sound
    // and holds a summary section; otherwise (FALSE) it stays as it was.
    BOOL ReadStream(IStorage* root);

private:
    void SetText(DWORD id, LPCTSTR text);
    CString GetText(DWORD id);
    void SetNumber(DWORD id, DWORD n);
    CString GetNumberText(DWORD id);
    void StampNow(DWORD id);
    CString GetTimeText(DWORD id);
    ULONGLONG GetTime(DWORD id);

    CPropSection* m_pSection = nullptr;
    FILETIME m_startEdit;
};

// The summary stream's name: the character of code 5, then "SummaryInformation".
inline constexpr char16_t kSummaryStreamName[] = u"\x05SummaryInformation";
