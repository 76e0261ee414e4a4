// The update program's data file "zvpatcher.dat": an INI file beside the program
// that names the files to copy, the files to join from parts, and the settings to
// write. Reading checks the file's limits; whether the names stay inside their
// folders is checked by the update itself (patcher_update.h), which knows them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zv::patcher {

// Every text value is at most this long (a value that is longer is refused).
constexpr size_t kMaxText = 259;
// The file list holds at most this many tokens, its final "0" included.
constexpr size_t kMaxTokens = 1000;
// A joined file has at most this many parts before its final "0".
constexpr size_t kMaxParts = 9;
// A [DIVIDE] value is at most this long.
constexpr size_t kMaxDivideText = 2599;

// "0" stands for "none" in the data file's names and keys.
inline bool IsNone(const std::string& s) {
    return s == "0";
}

struct RegWrite {
    std::string path = "0"; // key below the root; "0" = nothing to write
    std::string key = "0";  // value name; "0" = none
    std::string key2 = "0"; // second value name (added-path writes only)
    std::string data = "0"; // value text, or the text appended to the editor's folder
    bool alsoUser = false;  // write under the per-user root as well
};

struct UpdateProfile {
    std::string module;             // [UPDATE] Module: shown in the dialog
    std::string progressTitle;      // [UPDATE] String: title of the copy progress
    std::string editorPathKey;      // [REGISTRY] EditorPath
    std::string editorPathValue;    // [REGISTRY] RegKey
    RegWrite writeReg;              // [WRITEREG]
    RegWrite writeRegAdd;           // [WRITEREGADD]
    std::vector<std::string> files; // [FILES] tokens before the final "0"
    // [DIVIDE]: the parts of every "+" token's file, in order, before their "0".
    std::map<std::string, std::vector<std::string>> divide;
};

// Splits one line of the file list at blanks, commas and tabs (runs count as one).
std::vector<std::string> SplitFileTokens(const std::string& line);

// Reads the data file. False with a short reason (naming the section and what is
// wrong) when the file breaks a limit: a text value longer than kMaxText, a file
// list without its final "0" or longer than kMaxTokens, a token longer than
// kMaxText, a [DIVIDE] value of a "+" token without its final "0", longer than
// kMaxDivideText or with more than kMaxParts parts.
bool ReadUpdateProfile(const std::string& dataFile, UpdateProfile& out, std::string& problem);

} // namespace zv::patcher
