#include "setup/patcher_update.h"

#include "platform/core/exceptions.h"
#include "platform/core/paths.h"
#include "platform/registry/regkey.h"
#include "platform/registry/settingsstore.h"
#include "platform/registry/winreg.h"
#include "setup/filecopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace zv::patcher {

namespace {

std::vector<std::string> SplitAt(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(sep, start);
        parts.push_back(
            s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The data file was written with '\' between folders.
std::string Native(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// TRUE when path, with every symbolic link resolved, lies inside the folder
// (itself resolved).
bool ResolvesInside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    const std::string b = base.string(), f = full.string();
    return f.size() > b.size() && f.compare(0, b.size(), b) == 0 &&
           (b.back() == '/' || f[b.size()] == '/');
}

// A regular file (symbolic links followed).
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The files of the program folder that a wildcard token stands for, in name order.
std::vector<std::string> Expand(const std::string& folder, const std::string& pattern) {
    const std::string native = Native(pattern);
    const size_t slash = native.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    const std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder + "/" + dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (::fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0 && IsFile(entry.path().string()))
            names.push_back(dir + name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool IsEditorSettingsKey(const std::string& key) {
    static const std::vector<std::vector<std::string>> kRoots = {
        {"SOFTWARE", "Vantrel Industries, Ltd.", "Zelvo Editor"},
        {"Software", "Vantrel", "Zelvo Editor"},
    };
    const std::vector<std::string> parts = SplitAt(key, '\\');
    for (const std::string& p : parts)
        if (p.empty())
            return false;
    for (const auto& root : kRoots) {
        if (parts.size() < root.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < root.size() && same; ++i)
            same = ::strcasecmp(parts[i].c_str(), root[i].c_str()) == 0;
        if (same)
            return true;
    }
    return false;
}

bool IsPlainRelativeName(const std::string& name) {
    const std::string native = Native(name);
    if (native.empty() || native[0] == '/')
        return false;
    for (const std::string& part : SplitAt(native, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

Updater::Updater(std::string programFolder, UpdateProfile profile, IUpdateUi& ui)
    : m_folder(std::move(programFolder)), m_profile(std::move(profile)), m_ui(ui) {}

bool Updater::RunUpdate() {
    if (!CheckNames())
        return false;
    std::string missing;
    if (!CheckFiles(missing)) {
        m_ui.ShowError(IDS_FILE_MISSING, missing);
        return false;
    }
    if (!CopyFiles()) {
        m_ui.ShowError(IDS_COPY_FAILED);
        return false;
    }
    // Settings that cannot be written take the copied files back with them.
    if (!WriteReg() || !WriteRegAdd()) {
        Rollback();
        m_ui.ShowError(IDS_SETTING_FAILED);
        return false;
    }
    Commit();
    return true;
}

bool Updater::CheckNames() {
    auto inside = [&](const std::string& name) {
        if (IsPlainRelativeName(name) && ResolvesInside(m_folder, m_folder + "/" + Native(name)))
            return true;
        m_ui.ShowError(IDS_NAME_OUTSIDE, name);
        return false;
    };
    for (const std::string& token : m_profile.files) {
        const bool joined = token[0] == '+';
        if (!inside(joined ? token.substr(1) : token))
            return false;
        if (joined)
            for (const std::string& part : m_profile.divide[token.substr(1)])
                if (!inside(part))
                    return false;
    }
    // The added text becomes a path below the editor's folder.
    const RegWrite& add = m_profile.writeRegAdd;
    if (!IsNone(add.path) && !IsNone(add.key) && !IsPlainRelativeName(add.data)) {
        m_ui.ShowError(IDS_NAME_OUTSIDE, add.data);
        return false;
    }
    for (const std::string* key :
         {&m_profile.editorPathKey, &m_profile.writeReg.path, &m_profile.writeRegAdd.path}) {
        if (key != &m_profile.editorPathKey && IsNone(*key))
            continue;
        if (!IsEditorSettingsKey(*key)) {
            m_ui.ShowError(IDS_KEY_FOREIGN, *key);
            return false;
        }
    }
    return true;
}

bool Updater::CheckFiles(std::string& errorName) {
    for (std::string& token : m_profile.files) {
        if (token[0] == '+') {
            token.erase(0, 1);
            if (!JoinDividedFile(token, errorName))
                return false;
        }
        if (token[0] != '*' && !IsFile(m_folder + "/" + Native(token))) {
            errorName = token;
            return false;
        }
    }
    return true;
}

bool Updater::JoinDividedFile(const std::string& name, std::string& errorName) {
    const std::vector<std::string>& parts = m_profile.divide[name];
    for (const std::string& part : parts) {
        if (!IsFile(m_folder + "/" + Native(part))) {
            errorName = part;
            return false;
        }
    }
    // Built under a temporary name and renamed when complete, so a failed join never
    // leaves a file that looks whole.
    try {
        CSafeSaveFile joined((m_folder + "/" + Native(name)).c_str());
        const int out = ::open(joined.NativeTempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out < 0) {
            errorName = name;
            return false;
        }
        bool ok = true;
        for (const std::string& part : parts)
            ok = ok && zv::setup::AppendFileTo(m_folder + "/" + Native(part), out);
        ok = ::close(out) == 0 && ok;
        if (ok && joined.Commit())
            return true;
    } catch (CFileException&) {
    }
    errorName = name;
    return false;
}

bool Updater::CanWriteMachineKey() {
    return zv::settings::Store::Get(zv::settings::Root::Machine).CanWrite();
}

bool Updater::ReadTargetDir() {
    m_target.clear();
    // An installation for every user is recorded machine-wide; one of a single user
    // (in a folder that user can change) only in that user's settings.
    std::string folder;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        CRegKey key;
        if (key.Open(root, m_profile.editorPathKey.c_str(), KEY_READ) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, size = 0;
        if (RegQueryValueEx(key, m_profile.editorPathValue.c_str(), nullptr, &type, nullptr,
                            &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        char buf[kMaxText + 2] = {};
        DWORD got = kMaxText + 1;
        if (size > kMaxText + 1 ||
            RegQueryValueEx(key, m_profile.editorPathValue.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(buf), &got) != ERROR_SUCCESS)
            return false; // a folder name that long is beyond what the update handles
        folder.assign(buf, strnlen(buf, got));
        break;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code ec;
    if (folder.empty() || folder[0] != '/' || !fs::is_directory(folder, ec))
        return false;
    m_target = folder;
    return true;
}

bool Updater::PlanCopies(std::vector<Copy>& copies) {
    for (const std::string& token : m_profile.files) {
        const std::vector<std::string> names = token.find_first_of("*?") != std::string::npos
                                                   ? Expand(m_folder, token)
                                                   : std::vector<std::string>{Native(token)};
        for (const std::string& name : names) {
            Copy c{m_folder + "/" + name, m_target + "/" + name, {}};
            if (!ResolvesInside(m_folder, c.source) || !ResolvesInside(m_target, c.target)) {
                m_ui.ShowError(IDS_NAME_OUTSIDE, name);
                return false;
            }
            copies.push_back(std::move(c));
        }
    }
    return true;
}

bool Updater::CopyFiles() {
    if (!CanWriteMachineKey()) {
        m_ui.ShowError(IDS_NO_MACHINE_ACCESS);
        return false;
    }
    if (!ReadTargetDir()) {
        m_ui.ShowError(IDS_TARGET_FAILED);
        return false;
    }
    std::vector<Copy> copies;
    if (!PlanCopies(copies))
        return false;

    auto undo = [&] {
        for (const Copy& c : copies)
            if (!c.temp.empty())
                ::unlink(c.temp.c_str());
        Rollback();
        m_ui.ShowError(IDS_TARGET_FAILED);
        return false;
    };
    for (size_t i = 0; i < copies.size(); ++i) {
        Copy& c = copies[i];
        if (m_ui.CancelPending())
            return undo();
        // A folder in a file's place could not be replaced by the rename at the end,
        // when other files would already be in place.
        std::error_code dirEc;
        if (fs::is_directory(c.target, dirEc))
            return undo();
        m_ui.CopyProgress(c.source.substr(m_folder.size() + 1), i, copies.size());
        // Folders below the editor's folder that the update brings along.
        const fs::path parent = fs::path(c.target).parent_path();
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path p = parent; !fs::exists(p, ec) && p.string().size() > m_target.size();
             p = p.parent_path())
            missing.push_back(p);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0755) != 0)
                return undo();
            m_madeFolders.push_back(it->string());
        }
        if (Fault(UpdateStep::StageFile))
            return undo();
        try {
            c.temp =
                CreateUniqueTempFile(".zvpatcher-", "tmp", (parent.string() + "/").c_str()).str();
        } catch (CFileException&) {
            return undo();
        }
        // Only the permission bits travel: a set-user-id or set-group-id bit on a file
        // of the update's folder must not become one on a file the administrator installs.
        struct stat st {};
        const int out = ::open(c.temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = out >= 0 && ::stat(c.source.c_str(), &st) == 0 &&
                  zv::setup::AppendFileTo(c.source, out) && ::fchmod(out, st.st_mode & 0777) == 0 &&
                  ::fsync(out) == 0;
        if (out >= 0)
            ok = ::close(out) == 0 && ok;
        if (!ok)
            return undo();
    }
    if (m_ui.CancelPending())
        return undo();
    // Every copy is complete: now they replace the installed files, each installed
    // file kept aside until the whole update is done.
    for (Copy& c : copies) {
        std::string kept;
        struct stat st {};
        if (::lstat(c.target.c_str(), &st) == 0) {
            kept = zv::setup::KeepAside(c.target);
            if (kept.empty())
                return undo();
        }
        if (Fault(UpdateStep::ReplaceFile) || ::rename(c.temp.c_str(), c.target.c_str()) != 0) {
            if (!kept.empty())
                m_replaced.push_back({c.target, kept}); // Rollback puts it back
            return undo();
        }
        c.temp.clear();
        m_replaced.push_back({c.target, kept});
    }
    // The new names are on disk before the settings point at them.
    for (const Copy& c : copies)
        zv::setup::SyncFolderOf(c.target);
    return true;
}

bool Updater::Fault(UpdateStep step) {
    const size_t index = m_faultCounts[size_t(step)]++;
    return m_faultProbe && m_faultProbe(step, index);
}

void Updater::Commit() {
    for (const Replaced& r : m_replaced)
        if (!r.kept.empty())
            ::unlink(r.kept.c_str());
    m_replaced.clear();
    m_madeFolders.clear();
    m_madeKeys.clear();
    m_oldValues.clear();
}

void Updater::Rollback() {
    // Settings first, newest change first: values back to what they were, then the
    // keys the update made.
    for (auto it = m_oldValues.rbegin(); it != m_oldValues.rend(); ++it) {
        CRegKey key;
        if (key.Open(it->root, it->key.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
            continue;
        if (it->existed)
            RegSetValueEx(key, it->name.c_str(), 0, it->type, it->data.data(),
                          DWORD(it->data.size()));
        else
            RegDeleteValue(key, it->name.c_str());
    }
    for (auto it = m_madeKeys.rbegin(); it != m_madeKeys.rend(); ++it)
        RegDeleteTree(it->first, it->second.c_str());
    // Files: each installed file back in its place, each new one removed.
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->kept.empty()) {
            ::unlink(it->target.c_str());
        } else if (::rename(it->kept.c_str(), it->target.c_str()) == 0) {
            // When the target still was the kept file (its replacement failed), the
            // rename changed nothing and the second link is left: it goes too.
            ::unlink(it->kept.c_str());
        }
    }
    for (const Replaced& r : m_replaced)
        zv::setup::SyncFolderOf(r.target);
    for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it)
        ::rmdir(it->c_str());
    m_replaced.clear();
    m_madeFolders.clear();
    m_madeKeys.clear();
    m_oldValues.clear();
}

Updater::~Updater() {
    Commit();
}

// Creates the key, remembering the first part of its path that did not exist yet,
// so that Rollback can take the whole new branch away again.
bool Updater::CreateKeyRemembered(HKEY root, const std::string& path) {
    const std::vector<std::string> parts = SplitAt(path, '\\');
    std::string prefix;
    for (const std::string& part : parts) {
        prefix += (prefix.empty() ? "" : "\\") + part;
        CRegKey probe;
        if (probe.Open(root, prefix.c_str(), KEY_READ) == ERROR_SUCCESS)
            continue;
        if (Fault(UpdateStep::WriteSetting))
            return false;
        m_madeKeys.emplace_back(root, prefix);
        break;
    }
    CRegKey key;
    return key.Create(root, path.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

bool Updater::SetValueRemembered(HKEY root, const std::string& keyPath, const std::string& name,
                                 const std::string& text) {
    CRegKey key;
    if (key.Open(root, keyPath.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return false;
    OldValue old{root, keyPath, name, false, 0, {}};
    DWORD size = 0;
    if (RegQueryValueEx(key, name.c_str(), nullptr, &old.type, nullptr, &size) == ERROR_SUCCESS) {
        old.data.resize(size);
        DWORD got = size;
        if (RegQueryValueEx(key, name.c_str(), nullptr, &old.type, size ? old.data.data() : nullptr,
                            &got) != ERROR_SUCCESS)
            return false;
        old.data.resize(got);
        old.existed = true;
    }
    if (Fault(UpdateStep::WriteSetting))
        return false;
    m_oldValues.push_back(std::move(old));
    // The value is the text and its final zero byte, nothing after it.
    const BYTE* data = reinterpret_cast<const BYTE*>(text.c_str());
    return RegSetValueEx(key, name.c_str(), 0, REG_SZ, data, DWORD(text.size() + 1)) ==
           ERROR_SUCCESS;
}

bool Updater::WriteValues(const RegWrite& w, const std::string& text, bool withSecond) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (root == HKEY_CURRENT_USER && (!w.alsoUser || IsNone(w.key)))
            break;
        if (!CreateKeyRemembered(root, w.path))
            return false;
        if (IsNone(w.key))
            continue;
        if (!SetValueRemembered(root, w.path, w.key, text))
            return false;
        if (withSecond && !IsNone(w.key2) && !SetValueRemembered(root, w.path, w.key2, text))
            return false;
    }
    return true;
}

bool Updater::WriteReg() {
    const RegWrite& w = m_profile.writeReg;
    return IsNone(w.path) || WriteValues(w, w.data, false);
}

bool Updater::WriteRegAdd() {
    const RegWrite& w = m_profile.writeRegAdd;
    return IsNone(w.path) || WriteValues(w, m_target + "/" + Native(w.data), true);
}

} // namespace zv::patcher
