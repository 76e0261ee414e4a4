// In-memory form of one settings file (one root: the per-user or the machine-wide
// settings) and its text form in the REGEDIT4 style.
//
// Names and data are code-page bytes. Key and value names compare without regard
// to the case of single-byte ASCII letters (double-byte characters compare by their
// bytes), and keep the case they were created with. Subkeys enumerate in
// case-insensitive name order, values in the order they were first written.
#pragma once

#include "platform/core/wintypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::settings {

struct Value {
    std::string name; // "" is the key's default value
    DWORD type = 0;   // REG_SZ, REG_DWORD, ... (any number is kept as it is)
    std::string data; // raw bytes as written by the caller
};

class KeyNode {
public:
    explicit KeyNode(std::string name = {}) : m_name(std::move(name)) {}
    KeyNode(const KeyNode& other);
    KeyNode& operator=(const KeyNode&) = delete;

    const std::string& Name() const { return m_name; }

    KeyNode* Child(std::string_view name) const;
    // Returns the existing child of that name or a new one.
    KeyNode& AddChild(std::string_view name, bool* created = nullptr);
    bool RemoveChild(std::string_view name);
    size_t ChildCount() const { return m_children.size(); }
    // The index-th child in enumeration order, or null past the end.
    const KeyNode* ChildAt(size_t index) const;
    template <class F> void ForEachChild(F&& f) const {
        for (const auto& [folded, child] : m_children)
            f(*child);
    }
    void ClearChildren() { m_children.clear(); }

    const std::vector<Value>& Values() const { return m_values; }
    const Value* FindValue(std::string_view name) const;
    // Sets or replaces a value; returns false when the value was already exactly that.
    bool SetValue(std::string_view name, DWORD type, std::string_view data);
    bool DeleteValue(std::string_view name);
    void ClearValues() { m_values.clear(); }

    // Walks a path of components (already split); null when a component is missing.
    KeyNode* Find(const std::vector<std::string>& path);

private:
    std::string m_name;
    std::vector<Value> m_values;
    std::map<std::string, std::unique_ptr<KeyNode>> m_children; // by folded name
};

// Folds ASCII letters to lower case, leaving double-byte characters untouched (a
// trail byte may look like a letter).
std::string FoldName(std::string_view name);

// Splits "a\b\c" into components. Backslashes are separators only outside double-byte
// characters (0x5C is a valid trail byte). One trailing separator is accepted; a
// leading separator, an empty component or a component longer than 255 bytes makes
// the path invalid (returns false). An empty path gives no components.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& out);

struct ParseResult {
    std::unique_ptr<KeyNode> root;
    bool damaged = false;
    std::string problem; // the first problem found, with its line number
};

// Reads the text form. Never throws and never gives up: whatever can be read is in
// the result, and anything unexpected marks the result damaged.
ParseResult ParseSettingsText(std::string_view text, std::string_view rootName);

// Writes the text form: "REGEDIT4", then one section per key in depth-first order.
std::string FormatSettingsText(const KeyNode& root, std::string_view rootName);

} // namespace zv::settings
