// The settings the object defaults holders read and write. The holders see
// only this interface; the application wires it to the settings store in one
// place (SetObjProfile). Until then an in-memory profile stands in, so nothing
// is read from or written to disk.
#pragma once

#include "platform/core/cstring.h"

#include <vector>

class IObjProfile {
public:
    virtual ~IObjProfile() = default;
    virtual int GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) = 0;
    virtual void WriteInt(LPCTSTR section, LPCTSTR key, int value) = 0;
    // An absent value reads as the empty string.
    virtual CString GetString(LPCTSTR section, LPCTSTR key) = 0;
    virtual void WriteString(LPCTSTR section, LPCTSTR key, const CString& value) = 0;
};

// A profile held in memory: the stand-in until the settings store is wired,
// and the profile of tests.
class CObjMemoryProfile : public IObjProfile {
public:
    int GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) override;
    void WriteInt(LPCTSTR section, LPCTSTR key, int value) override;
    CString GetString(LPCTSTR section, LPCTSTR key) override;
    void WriteString(LPCTSTR section, LPCTSTR key, const CString& value) override;
    void Clear();
    bool Has(LPCTSTR section, LPCTSTR key) const;

private:
    struct Entry {
        CString section, key, value;
    };
    Entry* Find(LPCTSTR section, LPCTSTR key);
    const Entry* Find(LPCTSTR section, LPCTSTR key) const;
    std::vector<Entry> m_entries;
};

// The profile the holders use; never null (the in-memory one by default).
IObjProfile* GetObjProfile();
// nullptr restores the in-memory profile.
void SetObjProfile(IObjProfile* profile);

// Colours as "r,g,b" text: an empty value gives the default; missing numbers
// count as 0 and each number keeps its low 8 bits.
COLORREF ReadObjProfileColor(IObjProfile* profile, LPCTSTR section, LPCTSTR key,
                             COLORREF defaultColor);
void WriteObjProfileColor(IObjProfile* profile, LPCTSTR section, LPCTSTR key, COLORREF color);
