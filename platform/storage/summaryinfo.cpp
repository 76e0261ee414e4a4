/*
 * Keeps a document's summary properties in one property-set section and moves the whole set
 * between memory and a stream of the root storage. Setters and getters work through m_pSection,
 * which the constructor fills with defaults and a successful ReadStream points at the loaded
 * section. Editing time is the stored total plus the span since m_startEdit, so AddEditTime has to
 * run before WriteStream if the current span is to be saved. Times are computed as 64-bit counts
 * of 100-ns ticks, where 0 means that no time is known.
 */
#include "platform/storage/summaryinfo.h"

#include "platform/core/codepage.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ull;
constexpr ULONGLONG kTicksPerMinute = 600000000ull;
// A SHORT because Set receives its address together with VT_I2, a 16-bit type.
constexpr SHORT kAnsiCodePage = 932;

// True when the format holds exactly one conversion and it takes an unsigned
// long, so a resource text cannot make the formatting read what is not there.
bool IsNumberFormat(const CString& format) {
    // "%lu min" and "%5lu%%" count one conversion and pass. "%d", "%s", "%*lu" and a lone "%" at
    // the end fail the length test below.
    int conversions = 0;
    const char* p = format.c_str();
    while ((p = std::strchr(p, '%')) != nullptr) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        ++p;
        // strchr also finds the terminating zero, so *p is tested first to end the scan there.
        while (*p && std::strchr("-+ #0123456789", *p))
            ++p;
        if (!(p[0] == 'l' && (p[1] == 'u' || p[1] == 'd' || p[1] == 'i')))
            return false;
        p += 2;
        ++conversions;
    }
    return conversions == 1;
}

// Does no checking of its own: the arguments must match the format, so a loaded text has to pass
// IsNumberFormat first.
void FormatWith(CString& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    out.FormatV(format, args);
    va_end(args);
}

ULONGLONG Now() {
    FILETIME ft;
    CoFileTimeNow(&ft);
    return FileTimeToU64(ft);
}

} // namespace

CDocSummaryInfo::CDocSummaryInfo(LPCTSTR author) {
    SetClassID(FMTID_SummaryInformation);
    m_pSection = AddSection(FMTID_SummaryInformation);
    const FILETIME zero{};
    const DWORD none = 0;
    m_pSection->Set(PID_CODEPAGE, &kAnsiCodePage, VT_I2);
    m_pSection->Set(PID_TITLE, "", VT_LPSTR);
    m_pSection->Set(PID_SUBJECT, "", VT_LPSTR);
    m_pSection->Set(PID_AUTHOR, author ? author : "", VT_LPSTR);
    m_pSection->Set(PID_KEYWORDS, "", VT_LPSTR);
    m_pSection->Set(PID_COMMENTS, "", VT_LPSTR);
    m_pSection->Set(PID_TEMPLATE, "", VT_LPSTR);
    m_pSection->Set(PID_LASTAUTHOR, "", VT_LPSTR);
    // Starting from "0", the first BumpRevision gives "1".
    m_pSection->Set(PID_REVNUMBER, "0", VT_LPSTR);
    m_pSection->Set(PID_EDITTIME, &zero, VT_FILETIME);
    m_pSection->Set(PID_LASTPRINTED, &zero, VT_FILETIME);
    // Not sorted by id: the save time (13) is added before the creation time (12).
    m_pSection->Set(PID_LASTSAVE_DTM, &zero, VT_FILETIME);
    m_pSection->Set(PID_CREATE_DTM, &zero, VT_FILETIME);
    m_pSection->Set(PID_PAGECOUNT, &none, VT_I4);
    m_pSection->Set(PID_WORDCOUNT, &none, VT_I4);
    m_pSection->Set(PID_CHARCOUNT, &none, VT_I4);
    m_pSection->Set(PID_APPNAME, "", VT_LPSTR);
    m_pSection->Set(PID_PRIVATE, &none, VT_I4);
    BeginEditTimer();
}

void CDocSummaryInfo::SetText(DWORD id, LPCTSTR text) {
    m_pSection->Set(id, text ? text : "", VT_LPSTR);
}

CString CDocSummaryInfo::GetText(DWORD id) {
    CPropValue* p = m_pSection->GetProperty(id);
    if (!p || (p->GetType() != VT_LPSTR && p->GetType() != VT_BSTR))
        return CString();
    DWORD size = 0;
    auto* s = static_cast<const char*>(p->Get(&size));
    // The stored size limits the search for the terminating zero, so a value without one is not
    // read past its end.
    return s ? CString(s, int(strnlen(s, size))) : CString();
}

void CDocSummaryInfo::SetNumber(DWORD id, DWORD n) {
    m_pSection->Set(id, &n, VT_I4);
}

CString CDocSummaryInfo::GetNumberText(DWORD id) {
    CPropValue* p = m_pSection->GetProperty(id);
    if (!p || p->GetType() != VT_I4 || !p->Get())
        return CString();
    DWORD n = 0;
    std::memcpy(&n, p->Get(), 4);
    CString text;
    text.Format("%lu", static_cast<unsigned long>(n));
    return text;
}

// Parses by hand: " +7a" gives "8", and "abc" or "-3" gives "1". The arithmetic wraps at 32 bits,
// so "4294967295" gives "0".
void CDocSummaryInfo::BumpRevision() {
    CString rev = GetRevNumber();
    const char* p = rev.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    if (*p == '+')
        ++p;
    DWORD n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n * 10 + DWORD(*p - '0');
    CString text;
    text.Format("%lu", static_cast<unsigned long>(DWORD(n + 1)));
    SetText(PID_REVNUMBER, text);
}

void CDocSummaryInfo::BeginEditTimer() {
    CoFileTimeNow(&m_startEdit);
}

// A missing property, another type or a size other than 8 bytes gives 0, so an edit total then
// starts from nothing and a time text comes out empty.
ULONGLONG CDocSummaryInfo::GetTime(DWORD id) {
    CPropValue* p = m_pSection->GetProperty(id);
    DWORD size = 0;
    if (!p || p->GetType() != VT_FILETIME || !p->Get(&size) || size != 8)
        return 0;
    FILETIME ft;
    std::memcpy(&ft, p->Get(), 8);
    return FileTimeToU64(ft);
}

FILETIME CDocSummaryInfo::GetEditTime() {
    return U64ToFileTime(GetTime(PID_EDITTIME));
}

// Leaves m_startEdit alone. Call BeginEditTimer afterwards, or the next AddEditTime or
// GetEditTimeText counts the same span again.
void CDocSummaryInfo::AddEditTime() {
    ULONGLONG now = Now(), start = FileTimeToU64(m_startEdit);
    // A clock set back must not make the total jump by centuries.
    ULONGLONG elapsed = now > start ? now - start : 0;
    FILETIME total = U64ToFileTime(GetTime(PID_EDITTIME) + elapsed);
    m_pSection->Set(PID_EDITTIME, &total, VT_FILETIME);
}

CString CDocSummaryInfo::GetEditTimeText() {
    ULONGLONG now = Now(), start = FileTimeToU64(m_startEdit);
    ULONGLONG elapsed = now > start ? now - start : 0;
    // The running span is added for display only and nothing is stored. Division drops part
    // minutes: 90 seconds are 900000000 ticks and show as 1.
    auto minutes =
        static_cast<unsigned long>(DWORD((GetTime(PID_EDITTIME) + elapsed) / kTicksPerMinute));
    CString format;
    // A missing string or one with an unsuitable conversion falls back to the bare number.
    if (!format.LoadString(kEditTimeFormatId) || !IsNumberFormat(format))
        format = "%lu";
    CString text;
    FormatWith(text, format, minutes);
    return text;
}

void CDocSummaryInfo::StampNow(DWORD id) {
    FILETIME now;
    CoFileTimeNow(&now);
    m_pSection->Set(id, &now, VT_FILETIME);
}

CString CDocSummaryInfo::GetTimeText(DWORD id) {
    ULONGLONG t = GetTime(id);
    if (t == 0)
        return CString();
    // Larger values would turn negative in the signed subtraction below.
    if (t > ULONGLONG(INT64_MAX))
        return CString();
    // Signed, so times before 1970 give negative milliseconds; 10000 ticks make one millisecond.
    qint64 ms = (qint64(t) - qint64(kUnixEpochAsFileTime)) / 10000;
    QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
    return FromQString(QLocale().toString(local, QLocale::ShortFormat));
}

BOOL CDocSummaryInfo::WriteStream(IStorage* root) {
    if (!root)
        return FALSE;
    ComPtr<IStream> stream;
    // STGM_CREATE replaces an earlier summary stream. The new one reaches the disk only when the
    // root storage is committed, which is left to the caller.
    if (FAILED(root->CreateStream(
            kSummaryStreamName, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream.Out())))
        return FALSE;
    if (!WriteToStream(stream.Get()))
        return FALSE;
    return SUCCEEDED(stream->Commit(STGC_DEFAULT));
}

BOOL CDocSummaryInfo::ReadStream(IStorage* root) {
    if (!root)
        return FALSE;
    ComPtr<IStream> stream;
    if (FAILED(
            root->OpenStream(kSummaryStreamName, STGM_SHARE_EXCLUSIVE | STGM_READ, stream.Out())))
        return FALSE;
    // Read into a separate set so that a damaged stream leaves this summary intact.
    CPropSetData read;
    if (!read.ReadFromStream(stream.Get()) || !read.GetSection(FMTID_SummaryInformation))
        return FALSE;
    Swap(read);
    // The section now in use came from the stream, so the pointer has to be looked up again before
    // any getter or setter runs.
    m_pSection = GetSection(FMTID_SummaryInformation);
    return TRUE;
}
