/*
 * Holds the settings tree and turns it into text and back. Names are compared through FoldName, so
 * lookups ignore ASCII case while the spelling first stored is kept. FormatSettingsText writes the
 * root's own values and then walks the keys through FormatKey, FormatValue and the escaping
 * helpers. ParseSettingsText undoes this line by line with the matching readers. It does not stop
 * at a bad line but notes the first problem and keeps what it can read, which the store relies on
 * to repair a damaged file.
 */
#include "platform/registry/settingstree.h"

#include "platform/core/dbcs.h"
#include "platform/registry/winreg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zv::settings {

// ---------------------------------------------------------------------------
// Tree

KeyNode::KeyNode(const KeyNode& other) : m_name(other.m_name), m_values(other.m_values) {
    // Children are held by unique_ptr, so each is cloned in turn and the copy shares nothing with
    // the original.
    for (const auto& [folded, child] : other.m_children)
        m_children.emplace(folded, std::make_unique<KeyNode>(*child));
}

KeyNode* KeyNode::Child(std::string_view name) const {
    auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

// Returns the existing child when the folded name matches, with its old spelling. The node lives
// on the heap, so the reference stays valid when siblings are added, until this child is removed.
KeyNode& KeyNode::AddChild(std::string_view name, bool* created) {
    std::string folded = FoldName(name);
    auto it = m_children.find(folded);
    // Must be worked out before the insertion below.
    if (created)
        *created = it == m_children.end();
    if (it != m_children.end())
        return *it->second;
    auto node = std::make_unique<KeyNode>(std::string(name));
    KeyNode& ref = *node;
    m_children.emplace(std::move(folded), std::move(node));
    return ref;
}

bool KeyNode::RemoveChild(std::string_view name) {
    return m_children.erase(FoldName(name)) > 0;
}

// Walks from the start to the index, so a loop over all children by index takes quadratic time.
// Adding or removing a child can shift the indexes of others.
const KeyNode* KeyNode::ChildAt(size_t index) const {
    if (index >= m_children.size())
        return nullptr;
    auto it = m_children.begin();
    std::advance(it, std::ptrdiff_t(index));
    return it->second.get();
}

// Folding keeps the length, so names of different size can be rejected without building two
// strings.
static bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldName(a) == FoldName(b);
}

const Value* KeyNode::FindValue(std::string_view name) const {
    for (const Value& v : m_values)
        if (SameName(v.name, name))
            return &v;
    return nullptr;
}

// Returns whether anything changed. Writing the same type and bytes again gives false, which lets
// a caller skip rewriting the file. An existing value keeps its place and the spelling of its
// name.
bool KeyNode::SetValue(std::string_view name, DWORD type, std::string_view data) {
    for (Value& v : m_values) {
        if (SameName(v.name, name)) {
            if (v.type == type && v.data == data)
                return false;
            v.type = type;
            v.data = std::string(data);
            return true;
        }
    }
    m_values.push_back(Value{std::string(name), type, std::string(data)});
    return true;
}

bool KeyNode::DeleteValue(std::string_view name) {
    auto it = std::find_if(m_values.begin(), m_values.end(),
                           [&](const Value& v) { return SameName(v.name, name); });
    if (it == m_values.end())
        return false;
    m_values.erase(it);
    return true;
}

// An empty path gives this node itself.
KeyNode* KeyNode::Find(const std::vector<std::string>& path) {
    KeyNode* node = this;
    for (const std::string& part : path) {
        node = node->Child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

// Only A to Z are folded, whatever the locale. In double-byte text a trail byte can equal a letter
// such as 0x41, and folding it would turn the character into another one, so pairs are skipped
// whole.
std::string FoldName(std::string_view name) {
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = (unsigned char)out[i];
        if (IsDBCSLeadByte(c) && i + 1 < out.size()) {
            ++i; // keep the trail byte as it is
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            out[i] = char(c - 'A' + 'a');
    }
    return out;
}

// "A\B" and "A\B\" both give A and B, while "\A" and an empty part in the middle are refused. An
// empty path gives no parts and is valid. After a false result, out may hold some parts and should
// not be used.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& out) {
    out.clear();
    if (path.empty())
        return true;
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = (unsigned char)path[i];
        // The trail byte of a double-byte character can be 0x5C, the backslash, so both bytes are
        // copied without looking for a separator.
        if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
            current += path[i];
            current += path[i + 1];
            ++i;
            continue;
        }
        if (c == '\\') {
            if (current.empty())
                return false; // leading separator or empty component
            out.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += char(c);
    }
    if (!current.empty())
        out.push_back(std::move(current));
    // (one trailing separator leaves nothing behind and is fine)
    for (const std::string& part : out)
        if (part.size() > 255)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Text form
//
// Quoted strings (value names and string data) escape '\\', '"' and every byte
// outside printable ASCII as \xHH. Key paths are written between brackets with
// '\' as the separator; inside a name, '%', '\' (a double-byte trail byte) and
// every byte outside printable ASCII are written as %HH. So every byte survives and
// the file itself is plain ASCII.

namespace {

const char kHex[] = "0123456789abcdef";

bool Printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

// A quote becomes a backslash and a quote, and a line feed becomes \x0a, so a string cannot break
// out of its line. Double-byte characters are escaped byte by byte, which ReadQuoted puts together
// again.
std::string QuoteString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (Printable(c)) {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
    return out;
}

// "a%b" becomes "a%25b" and a backslash becomes %5c, so a backslash in a key line is always a
// separator. A closing bracket needs no escape, because the parser looks only at the last
// character of the line.
std::string EscapeKeyName(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c == '\\' || !Printable(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The percent sign needs two hex digits after it: "%41" gives "A", while "%4" and "%zz" fail. An
// empty result fails too, which is how an empty part of a key line is found, and so does one over
// 255 bytes, the limit SplitKeyPath applies.
bool UnescapeKeyName(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size())
            return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return !out.empty() && out.size() <= 255;
}

// Reads a quoted string at s[pos] (which must be '"'); pos ends after the closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size())
            return false;
        char e = s[pos++];
        if (e == '\\' || e == '"') {
            out += e;
        } else if (e == 'x') {
            // Both digits must lie inside the text before they are read.
            if (pos + 1 >= s.size())
                return false;
            int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += char(hi * 16 + lo);
            pos += 2;
        } else {
            return false;
        }
    }
    return false; // no closing quote
}

// "01,02" gives two bytes and blanks around a pair are allowed. An empty list is valid and gives
// no data, but "1" and "01," are refused, so a list cut off after a comma is noticed.
bool ReadHexList(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            return out.empty() ? true : false; // a trailing comma is malformed
        if (i + 1 >= s.size())
            return false;
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
        i += 2;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i == s.size())
            return true;
        if (s[i] != ',')
            return false;
        ++i;
        if (i == s.size())
            return false;
    }
    return true;
}

// The start of the text selects the form: a quote, dword:, hex: or hex(type):. On failure type and
// data may already have been changed, so the caller must not use them.
bool ReadValueData(std::string_view s, DWORD& type, std::string& data) {
    if (!s.empty() && s[0] == '"') {
        size_t pos = 0;
        std::string text;
        // Text left over after the closing quote makes the value unreadable.
        if (!ReadQuoted(s, pos, text) || pos != s.size())
            return false;
        // A plain string is stored with its terminating NUL, as a string value
        // written by a caller normally is.
        if (text.find('\0') != std::string::npos)
            return false;
        type = REG_SZ;
        data = text;
        data += '\0';
        return true;
    }
    if (s.substr(0, 6) == "dword:") {
        std::string_view digits = s.substr(6);
        // Eight hex digits are the most that fit a DWORD; "dword:0000000a" gives 10, kept as the
        // bytes 0a 00 00 00.
        if (digits.empty() || digits.size() > 8)
            return false;
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v * 16 + DWORD(d);
        }
        type = REG_DWORD;
        data.assign(reinterpret_cast<const char*>(&v), 4); // little-endian host
        return true;
    }
    if (s.substr(0, 4) == "hex:") {
        type = REG_BINARY;
        return ReadHexList(s.substr(4), data);
    }
    if (s.substr(0, 4) == "hex(") {
        size_t close = s.find(')');
        // The type starts at index 4, so a bracket at 4 means no digits and one beyond 12 means
        // more than eight, which would overflow t.
        if (close == std::string_view::npos || close == 4 || close > 12 || close + 1 >= s.size() ||
            s[close + 1] != ':')
            return false;
        DWORD t = 0;
        for (size_t i = 4; i < close; ++i) {
            int d = HexDigit(s[i]);
            if (d < 0)
                return false;
            t = t * 16 + DWORD(d);
        }
        type = t;
        return ReadHexList(s.substr(close + 2), data);
    }
    return false;
}

void AppendHex(std::string& out, size_t prefixLength, std::string_view data) {
    // Continuation lines keep long binary values readable, as REGEDIT does.
    size_t column = prefixLength;
    // A line is broken only after a comma, which is how the parser recognises a continuation. With
    // the prefix "A"=hex: the count starts at 8 and grows by 3 a byte, so the first line ends
    // after 23 bytes, at 77.
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char c = (unsigned char)data[i];
        out += kHex[c >> 4];
        out += kHex[c & 15];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

void FormatValue(std::string& out, const Value& v) {
    size_t lineStart = out.size();
    // The unnamed value is written as @. A value really named @ is quoted, so the two cannot be
    // confused.
    if (v.name.empty())
        out += '@';
    else
        out += QuoteString(v.name);
    out += '=';
    const std::string& d = v.data;
    // The quoted form is used only when the data has exactly one NUL, at its end, because the
    // reader adds one there. A string without a NUL, with several or with no data at all is
    // written as hex(1): so its bytes come back unchanged.
    bool plainString =
        v.type == REG_SZ && !d.empty() && d.back() == '\0' && d.find('\0') == d.size() - 1;
    if (plainString) {
        out += QuoteString(std::string_view(d).substr(0, d.size() - 1));
    } else if (v.type == REG_DWORD && d.size() == 4) {
        DWORD x;
        // Copied rather than cast, since the string's buffer is not an aligned DWORD as far as the
        // language knows.
        std::memcpy(&x, d.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", (unsigned)x);
        out += buf;
    } else {
        // A REG_DWORD whose data is not four bytes long also ends up here and keeps its type
        // number in the brackets.
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", (unsigned)v.type);
            out += buf;
        }
        // The length since the start of the line includes the name, so a long name makes the first
        // line break earlier.
        AppendHex(out, out.size() - lineStart, d);
    }
    out += '\n';
}

// path is already escaped, and only the child's name is escaped before it is added; doing the
// whole path again would turn each % into %25. A key without values still gets its line, otherwise
// it would be gone after the next load.
void FormatKey(std::string& out, const KeyNode& node, const std::string& path) {
    out += '[';
    out += path;
    out += "]\n";
    for (const Value& v : node.Values())
        FormatValue(out, v);
    out += '\n';
    node.ForEachChild([&](const KeyNode& child) {
        FormatKey(out, child, path + "\\" + EscapeKeyName(child.Name()));
    });
}

} // namespace

std::string FormatSettingsText(const KeyNode& root, std::string_view rootName) {
    std::string out = "REGEDIT4\n\n";
    std::string rootPath(rootName);
    // The root's section is left out when it has no values, because the parser makes the root in
    // any case. An empty tree gives just the header and a blank line.
    if (!root.Values().empty()) {
        out += '[' + rootPath + "]\n";
        for (const Value& v : root.Values())
            FormatValue(out, v);
        out += '\n';
    }
    root.ForEachChild([&](const KeyNode& child) {
        FormatKey(out, child, rootPath + "\\" + EscapeKeyName(child.Name()));
    });
    return out;
}

// result.root is always set, and an empty text counts as an undamaged file without settings. When
// the same value occurs twice, the later one wins.
ParseResult ParseSettingsText(std::string_view text, std::string_view rootName) {
    ParseResult result;
    result.root = std::make_unique<KeyNode>(std::string(rootName));
    auto fail = [&](size_t line, const char* what) {
        if (!result.damaged) {
            result.damaged = true;
            result.problem = "line " + std::to_string(line) + ": " + what;
        }
    };
    if (text.empty())
        return result;
    if (text.find('\0') != std::string_view::npos)
        fail(0, "the file contains NUL bytes");
    if (text.back() != '\n')
        fail(0, "the file ends in the middle of a line");

    bool sawHeader = false;
    KeyNode* current = nullptr; // null: no section yet, or a section that was unreadable
    size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        // Gather one logical line (a trailing backslash continues it).
        std::string line;
        // A joined line is reported by the number of its first physical line.
        size_t firstLine = lineNo + 1;
        for (;;) {
            size_t end = text.find('\n', pos);
            std::string_view raw =
                text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
            pos = end == std::string_view::npos ? text.size() : end + 1;
            ++lineNo;
            if (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
            // Blanks are removed only from continuation lines: "01,\" followed by "  02" is joined
            // to "01,02".
            if (!line.empty()) {
                size_t skip = raw.find_first_not_of(" \t");
                raw = skip == std::string_view::npos ? std::string_view() : raw.substr(skip);
            }
            line += raw;
            // Only hex lists continue; a quoted string may legitimately end in "\\\"".
            bool continues = !line.empty() && line.back() == '\\' && line.size() >= 2 &&
                             line[line.size() - 2] == ',' && line.find("=hex") != std::string::npos;
            // At the end of the text the backslash stays in the line, so the hex reader refuses it
            // and the cut-off value is not taken for a complete one.
            if (!continues || pos >= text.size())
                break;
            line.pop_back();
        }
        if (line.empty() || line[0] == ';')
            continue;
        // Blank lines and comments may come before the header. When the header is missing, the
        // line goes on to be read as content, so its setting is not lost.
        if (!sawHeader) {
            sawHeader = true;
            if (line == "REGEDIT4")
                continue;
            fail(firstLine, "the file does not start with REGEDIT4");
        }
        if (line[0] == '[') {
            // Cleared before the line is checked. If the key turns out unreadable, the values
            // below it are skipped instead of landing in the key before it.
            current = nullptr;
            if (line.back() != ']') {
                fail(firstLine, "unreadable key line");
                continue;
            }
            std::vector<std::string> parts;
            std::string_view inner = std::string_view(line).substr(1, line.size() - 2);
            size_t start = 0;
            bool ok = true;
            for (;;) {
                // Splitting at every backslash is right here, because one inside a name was
                // written as %5c.
                size_t sep = inner.find('\\', start);
                std::string_view piece =
                    inner.substr(start, sep == inner.npos ? inner.npos : sep - start);
                parts.emplace_back(piece);
                if (sep == inner.npos)
                    break;
                start = sep + 1;
            }
            // The first part must be this file's root name in any ASCII case; it names the root
            // itself, so the walk below starts at part 1.
            if (parts.empty() || FoldName(parts[0]) != FoldName(rootName)) {
                fail(firstLine, "key outside this file's root");
                continue;
            }
            KeyNode* node = result.root.get();
            for (size_t i = 1; i < parts.size() && ok; ++i) {
                std::string name;
                if (!UnescapeKeyName(parts[i], name)) {
                    ok = false;
                    break;
                }
                // Missing parents are made on the way, so a key line need not follow its parent's.
                // Those made before an unreadable part remain in the tree.
                node = &node->AddChild(name);
            }
            if (!ok) {
                fail(firstLine, "unreadable key name");
                continue;
            }
            current = node;
            continue;
        }
        if (line[0] == '"' || line[0] == '@') {
            std::string name;
            size_t p = 0;
            if (line[0] == '@') {
                p = 1;
            } else if (!ReadQuoted(line, p, name) || name.empty()) {
                fail(firstLine, "unreadable value name");
                continue;
            }
            DWORD type = 0;
            std::string data;
            if (p >= line.size() || line[p] != '=' ||
                !ReadValueData(std::string_view(line).substr(p + 1), type, data)) {
                fail(firstLine, "unreadable value");
                continue;
            }
            // The value was readable but has no key to go to, so it is dropped and the file counts
            // as damaged.
            if (!current) {
                fail(firstLine, "value outside a readable key");
                continue;
            }
            current->SetValue(name, type, data);
            continue;
        }
        fail(firstLine, "unexpected line");
    }
    return result;
}

} // namespace zv::settings
