/*
 * Keeps settings as sections of key and value lines, parsing the whole file anew on every call, so
 * nothing is cached and a read sees what was last saved. The reading functions search the parsed
 * list and pass the result through CopyOut or CopyList, which fit it to the caller's buffer.
 * WritePrivateProfileString parses again under a lock, changes one item in the list and turns the
 * list back into text. File names go through ResolveProfileFile first, and the win.ini functions
 * only supply a fixed name to the same code.
 */
#include "platform/registry/iniprofile.h"

#include "platform/core/dbcs.h"
#include "platform/registry/atomicfile.h"
#include "platform/registry/settingstree.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using zv::settings::FoldName;

// Both parts are trimmed. Within a section the keys are unique regardless of case, because ReadIni
// drops later duplicates.
struct IniEntry {
    std::string key, value;
};
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
    // Every line of the section as it stands (trimmed), with or without '=':
    // some sections are plain lists. Only read, never written back.
    std::vector<std::string> lines;
};

// Newline is not in the set because getline has already removed it; the carriage return of a CRLF
// ending is. For " a b \r" the kept range runs from 1 to 3, giving "a b".
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Reads the file leniently: unknown lines (comments, text before the first section)
// are skipped, the first of two equal keys wins.
std::vector<IniSection> ReadIni(const std::string& path) {
    std::vector<IniSection> sections;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened looks like an empty one, so readers fall back to their defaults
    // and a first write starts from an empty list.
    if (!in)
        return sections;
    std::string line;
    // Points into the vector, so it must be set again after each push_back, which may move the
    // elements.
    IniSection* current = nullptr;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            // The last bracket closes the name: ']' can be a double-byte trail byte.
            size_t close = t.rfind(']');
            std::string name = Trim(t.substr(1, close == std::string::npos ? t.npos : close - 1));
            // A repeated section header resumes the section already in the list, so its entries
            // are merged and FindSection needs to look for one match only.
            current = nullptr;
            for (IniSection& s : sections)
                if (FoldName(s.name) == FoldName(name))
                    current = &s;
            if (!current) {
                sections.push_back({name, {}, {}});
                current = &sections.back();
            }
            continue;
        }
        if (current)
            current->lines.push_back(t);
        // The first '=' splits the line, so a value may contain more of them: "a=b=c" gives key
        // "a" and value "b=c".
        size_t eq = t.find('=');
        if (!current || eq == std::string::npos)
            continue;
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        bool known = false;
        for (const IniEntry& e : current->entries)
            known = known || FoldName(e.key) == FoldName(key);
        if (!known)
            current->entries.push_back({key, value});
    }
    return sections;
}

std::string FormatIni(const std::vector<IniSection>& sections) {
    std::string out;
    for (const IniSection& s : sections) {
        out += "[" + s.name + "]\r\n";
        for (const IniEntry& e : s.entries)
            out += e.key + "=" + e.value + "\r\n";
        out += "\r\n";
    }
    return out;
}

// The result points into the given vector and is valid only until that vector grows or loses an
// element.
IniSection* FindSection(std::vector<IniSection>& sections, std::string_view name) {
    for (IniSection& s : sections)
        if (FoldName(s.name) == FoldName(Trim(name)))
            return &s;
    return nullptr;
}

// Size 0 is turned away first because size - 1 would wrap round to a huge unsigned number. The
// count returned leaves out the final NUL.
DWORD CopyOut(const std::string& text, LPTSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    int n = DbcsSafeLength(text.data(), int(text.size()), int(size - 1));
    std::memcpy(buffer, text.data(), size_t(n));
    buffer[n] = '\0';
    return DWORD(n);
}

// Builds a double-NUL list; the count returned includes each name's NUL but not the extra one.
DWORD CopyList(const std::vector<std::string>& names, LPTSTR buffer, DWORD size) {
    if (!buffer || size < 2) {
        if (buffer && size)
            buffer[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& n : names) {
        // One byte stays reserved for the extra NUL. With "ab" and "cdef" in 10 bytes, used
        // reaches 8 and 8 is returned; in 8 bytes the second name would need 8 of the 7 available,
        // so the list ends after "ab" and 6 is returned.
        if (used + n.size() + 1 > size - 1) {
            buffer[used] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + used, n.c_str(), n.size() + 1);
        used += DWORD(n.size() + 1);
    }
    buffer[used] = '\0';
    return used;
}

// Null counts as having no line break, since a null key or value is a valid request to delete.
bool HasLineBreak(LPCTSTR s) {
    return s && std::strpbrk(s, "\r\n");
}

} // namespace

CString ResolveProfileFile(LPCTSTR fileName) {
    std::string name = fileName ? fileName : "";
    if (name.find('/') != std::string::npos)
        return CString(name);
    // An environment variable that is set but empty is treated like an unset one.
    const char* dir = std::getenv("ZV_MACHINE_SETTINGS_DIR");
    std::string base = (dir && *dir) ? dir : "/etc/zelvo";
    return CString(base + "/" + name);
}

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer,
                              DWORD size, LPCTSTR fileName) {
    std::vector<IniSection> sections = ReadIni(ResolveProfileFile(fileName).str());
    // The null section is tested before the key, so the key is ignored when section names are
    // asked for.
    if (!section) {
        std::vector<std::string> names;
        for (const IniSection& s : sections)
            names.push_back(s.name);
        return CopyList(names, buffer, size);
    }
    IniSection* s = FindSection(sections, section);
    if (!key) {
        std::vector<std::string> names;
        // A missing section gives an empty list, not an error.
        if (s)
            for (const IniEntry& e : s->entries)
                names.push_back(e.key);
        return CopyList(names, buffer, size);
    }
    if (s)
        for (const IniEntry& e : s->entries)
            if (FoldName(e.key) == FoldName(Trim(key)))
                return CopyOut(e.value, buffer, size);
    // The default is trimmed just like a stored value, and is cut to the buffer in the same way.
    return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
}

DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buffer, DWORD size, LPCTSTR fileName) {
    std::vector<IniSection> sections = ReadIni(ResolveProfileFile(fileName).str());
    IniSection* s = section ? FindSection(sections, section) : nullptr;
    return CopyList(s ? s->lines : std::vector<std::string>{}, buffer, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName) {
    if (!section || !key)
        return UINT(defaultValue);
    // This marker is passed as the default to tell a missing key from an empty value. It must not
    // consist of characters that Trim strips, or it would come back as "" and the key would read
    // as 0.
    const char kMissing[] = "\x01";
    char buf[64];
    GetPrivateProfileString(section, key, kMissing, buf, sizeof buf, fileName);
    if (std::strcmp(buf, kMissing) == 0)
        return UINT(defaultValue);
    return UINT(std::atoi(buf));
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName) {
    // A key with '=' would be split at the wrong place when read back, and a blank key could not
    // be told from none.
    if (!section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        (key && (std::strchr(key, '=') || Trim(key).empty())))
        return FALSE;
    const std::string path = ResolveProfileFile(fileName).str();
    const mode_t mode = 0644;
    // The folder has to exist before the lock, because the lock file is created inside it.
    if (zv::settings::EnsureDir(zv::settings::ParentDir(path), 0755) != 0)
        return FALSE;
    zv::settings::FileLock lock;
    if (lock.Acquire(path + ".lock", mode) != 0)
        return FALSE;
    // Reading must come after the lock is taken; a list read earlier could lack another process's
    // change, and writing it back would undo that change. The lock is held until the function
    // returns.
    std::vector<IniSection> sections = ReadIni(path);
    IniSection* s = FindSection(sections, section);
    if (!key) {
        // Deleting something that is not there succeeds without rewriting the file; the same holds
        // for a missing key below.
        if (!s)
            return TRUE;
        // The pointer difference is the section's index, which gives the iterator that erase
        // needs.
        sections.erase(sections.begin() + (s - sections.data()));
    } else {
        if (!s) {
            if (!value)
                return TRUE;
            sections.push_back({Trim(section), {}, {}});
            s = &sections.back();
        }
        auto& entries = s->entries;
        auto it = entries.begin();
        while (it != entries.end() && FoldName(it->key) != FoldName(Trim(key)))
            ++it;
        if (!value) {
            if (it == entries.end())
                return TRUE;
            entries.erase(it);
        } else if (it == entries.end()) {
            entries.push_back({Trim(key), Trim(value)});
        } else {
            // An existing entry keeps its place and the spelling of its key; only the value
            // changes.
            it->value = Trim(value);
        }
    }
    return zv::settings::WriteAtomically(path, FormatIni(sections), mode) == 0 ? TRUE : FALSE;
}

DWORD GetProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer,
                       DWORD size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, "win.ini");
}

UINT GetProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, "win.ini");
}

BOOL WriteProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value) {
    return WritePrivateProfileString(section, key, value, "win.ini");
}
