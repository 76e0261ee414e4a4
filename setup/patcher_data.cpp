/*
 * Fills an UpdateProfile from the INI data file, stopping at the first limit that is broken and
 * leaving the reason in problem. The single values are read first, then the [FILES] list, and last
 * the [DIVIDE] entries, because the "+" tokens collected from the list decide which of those are
 * looked up. After a failure the profile keeps what was read up to then, so a caller must not use
 * it.
 */
#include "setup/patcher_data.h"

#include "platform/registry/iniprofile.h"

#include <sys/stat.h>

namespace zv::patcher {

namespace {

// One text value. A value that does not fit is refused rather than cut: a cut name
// or key would name something else.
bool ReadText(const std::string& file, const char* section, const char* key, const char* def,
              std::string& out, std::string& problem) {
    // One character more than the longest allowed value and its zero byte need, so that a cut
    // shows: a value that was cut comes back as 260 characters, over the limit of 259, while one
    // of exactly 259 passes.
    char buf[kMaxText + 2] = {};
    const DWORD n = GetPrivateProfileString(section, key, def, buf, sizeof buf, file.c_str());
    if (n > kMaxText) {
        problem = std::string("[") + section + "] " + key + " is too long";
        return false;
    }
    out.assign(buf, n);
    return true;
}

// The parts of a joined file, read from its [DIVIDE] value.
bool ReadParts(const std::string& file, const std::string& name, std::vector<std::string>& parts,
               std::string& problem) {
    std::string buf(kMaxDivideText + 2, '\0');
    const DWORD n = GetPrivateProfileString("DIVIDE", name.c_str(), "", buf.data(),
                                            DWORD(buf.size()), file.c_str());
    if (n > kMaxDivideText) {
        problem = "[DIVIDE] " + name + " is too long";
        return false;
    }
    buf.resize(n);
    size_t start = 0;
    // For "a.bin, b.bin,0" the pieces are a.bin, b.bin and 0. The 0 ends the search with success,
    // and text after it is ignored; running out of text first is an error, so an empty value fails
    // too.
    while (start <= buf.size()) {
        size_t comma = buf.find(',', start);
        if (comma == std::string::npos)
            comma = buf.size();
        std::string part = buf.substr(start, comma - start);
        const size_t b = part.find_first_not_of(" \t");
        const size_t e = part.find_last_not_of(" \t");
        part = b == std::string::npos ? std::string() : part.substr(b, e - b + 1);
        if (IsNone(part))
            return true;
        // Tested after the 0, so nine parts followed by 0 pass. A different tenth piece is refused
        // even when it is empty, since empty pieces are dropped further down.
        if (parts.size() == kMaxParts) {
            problem = "[DIVIDE] " + name + " has more than 9 parts";
            return false;
        }
        if (!part.empty())
            parts.push_back(part);
        start = comma + 1;
    }
    problem = "[DIVIDE] " + name + " does not end with 0";
    return false;
}

} // namespace

// Tokens are never empty, so ReadUpdateProfile can look at token[0] without a check. "a.txt,
// +b.bin" gives a.txt and +b.bin; a line of separators gives nothing.
std::vector<std::string> SplitFileTokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        i = line.find_first_not_of(" ,\t", i);
        if (i == std::string::npos)
            break;
        size_t end = line.find_first_of(" ,\t", i);
        if (end == std::string::npos)
            end = line.size();
        tokens.push_back(line.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool ReadUpdateProfile(const std::string& dataFile, UpdateProfile& out, std::string& problem) {
    const std::string& f = dataFile;
    std::string hkcu, hkcuAdd;
    // The chain stops at the first value that is too long, so problem names that one. The write
    // settings default to "0", which makes an absent section mean that nothing is written.
    if (!ReadText(f, "UPDATE", "Module", "", out.module, problem) ||
        !ReadText(f, "UPDATE", "String", "", out.progressTitle, problem) ||
        !ReadText(f, "REGISTRY", "EditorPath",
                  "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo Editor\\Settings", out.editorPathKey,
                  problem) ||
        !ReadText(f, "REGISTRY", "RegKey", "Editor Path", out.editorPathValue, problem) ||
        !ReadText(f, "WRITEREG", "WritePath", "0", out.writeReg.path, problem) ||
        !ReadText(f, "WRITEREG", "WriteKey", "0", out.writeReg.key, problem) ||
        !ReadText(f, "WRITEREG", "WriteData", "0", out.writeReg.data, problem) ||
        !ReadText(f, "WRITEREGADD", "WritePath", "0", out.writeRegAdd.path, problem) ||
        !ReadText(f, "WRITEREGADD", "WriteKey", "0", out.writeRegAdd.key, problem) ||
        !ReadText(f, "WRITEREGADD", "WriteKey2", "0", out.writeRegAdd.key2, problem) ||
        !ReadText(f, "WRITEREGADD", "WriteDataAdd", "0", out.writeRegAdd.data, problem))
        return false;
    out.writeReg.alsoUser = GetPrivateProfileInt("WRITEREG", "WriteHKCU", 0, f.c_str()) != 0;
    out.writeRegAdd.alsoUser = GetPrivateProfileInt("WRITEREGADD", "WriteHKCU", 0, f.c_str()) != 0;

    // The whole [FILES] section; it cannot be longer than the file itself.
    struct stat st {};
    const size_t size = ::stat(f.c_str(), &st) == 0 ? size_t(st.st_size) + 100 : 100;
    std::string section(size, '\0');
    // The lines come back one after another, each ended by a zero byte. Cutting the buffer to the
    // returned length keeps its unused tail from being walked as empty lines.
    section.resize(GetPrivateProfileSection("FILES", section.data(), DWORD(size), f.c_str()));
    bool ended = false;
    size_t count = 0;
    for (size_t pos = 0; pos < section.size() && !ended;) {
        const size_t nul = section.find('\0', pos);
        const std::string line = section.substr(pos, nul - pos);
        pos = nul == std::string::npos ? section.size() : nul + 1;
        for (const std::string& token : SplitFileTokens(line)) {
            // The final 0 is counted as well: 999 names and the 0 pass, a thousandth name followed
            // by 0 does not.
            if (++count > kMaxTokens) {
                problem = "[FILES] has more than 1000 names";
                return false;
            }
            if (token.size() > kMaxText) {
                problem = "[FILES] names a file with a name that is too long";
                return false;
            }
            if (IsNone(token)) {
                ended = true;
                break;
            }
            out.files.push_back(token);
        }
    }
    if (!ended) {
        problem = "[FILES] does not end with 0";
        return false;
    }
    for (const std::string& token : out.files) {
        // A joined file listed twice has its parts read once.
        if (token[0] != '+' || out.divide.count(token.substr(1)))
            continue;
        std::vector<std::string> parts;
        if (!ReadParts(f, token.substr(1), parts, problem))
            return false;
        out.divide.emplace(token.substr(1), std::move(parts));
    }
    return true;
}

} // namespace zv::patcher
