// The update itself: checks that every listed file is there (building joined files
// from their parts), copies the files into the editor's folder and writes the
// settings the data file asks for.
//
// The installation is changed all at once or not at all: every file is first copied
// to a temporary file beside its target; only when all copies succeeded are they
// renamed into place, each installed file kept aside under a hidden name; then the
// settings are written, with the values and keys they replace remembered. A failure
// at any step (or Cancel) puts back every file and every settings value as it was
// and removes the folders the update made; only a complete update lets go of what
// was kept. Copies never carry the set-user-id, set-group-id or sticky bits. Every name
// from the data file must stay inside its folder (the update's own folder for
// sources and parts, the editor's folder for targets) and every settings key inside
// the editor's own keys; a data file that breaks this is refused before anything is
// built, copied or written.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/registry/winreg.h"
#include "resources/zvpatcher/zvpatcher_ids.h"
#include "setup/patcher_data.h"

#include <functional>
#include <string>
#include <vector>

namespace zv::patcher {

// The steps that change the installation, for the fault probe (Updater::SetFaultProbe).
enum class UpdateStep {
    StageFile,    // copying a file to its temporary file beside the target
    ReplaceFile,  // renaming a staged file over its target (the installed one kept aside)
    WriteSetting, // writing one settings value (or creating a key)
};

// What the update shows and asks while it runs.
class IUpdateUi {
public:
    virtual ~IUpdateUi() = default;
    // Shows message `id` as an error; a "%s" in its text stands for arg.
    virtual void ShowError(UINT id, const std::string& arg = {}) = 0;
    // True when the user asked to stop the update.
    virtual bool CancelPending() = 0;
    // Before each file is copied: its name, how many went before, how many in all.
    virtual void CopyProgress(const std::string&, size_t, size_t) {}
};

// Settings keys that belong to the editor: the product key the installer writes
// (with the editor's folder) and the editor's per-user application key, each with
// everything below it. Compared without regard to the case of ASCII letters.
bool IsEditorSettingsKey(const std::string& key);
// A name relative to a folder that cannot leave it by its spelling: not empty, not
// absolute, no empty, "." or ".." parts ('\' counts as a separator).
bool IsPlainRelativeName(const std::string& name);

class Updater {
public:
    // programFolder: the update's own folder (without a final '/').
    Updater(std::string programFolder, UpdateProfile profile, IUpdateUi& ui);
    // Keeps what the steps did (see Commit).
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The whole update, with its messages. TRUE when everything was done.
    bool RunUpdate();

    // Steps, in the order RunUpdate takes them.
    // Names and keys stay inside their folders and the editor's keys, else its
    // message and FALSE.
    bool CheckNames();
    // Every listed file is there ("+" files are built first); errorName receives the
    // first that is missing.
    bool CheckFiles(std::string& errorName);
    // Builds <program folder>/name from its parts; errorName receives the first
    // missing part. Nothing is created when a part is missing.
    bool JoinDividedFile(const std::string& name, std::string& errorName);
    // Copies every listed file into the editor's folder, all or nothing. The replaced
    // files are kept aside until Commit or Rollback.
    bool CopyFiles();
    // Reads the editor's folder from the settings: the machine-wide key, else (a
    // single user's installation) the same key of the user's settings.
    bool ReadTargetDir();
    static bool CanWriteMachineKey();
    // Each remembers what it replaces; a failed write leaves its own changes undone
    // only through Rollback.
    bool WriteReg();
    bool WriteRegAdd();
    // Lets go of the files kept aside and the remembered settings: the changes stay.
    void Commit();
    // Puts back every file and settings value the steps changed since the last Commit
    // and removes the folders they made.
    void Rollback();

    // Test seam: asked before every step that changes the installation; a true
    // answer makes that step fail as a refusing system would. `index` counts the
    // steps of that kind from 0.
    using FaultProbe = std::function<bool(UpdateStep step, size_t index)>;
    void SetFaultProbe(FaultProbe probe) { m_faultProbe = std::move(probe); }

    const std::string& TargetFolder() const { return m_target; }
    const std::vector<std::string>& Files() const { return m_profile.files; }

private:
    struct Copy {
        std::string source, target, temp;
    };
    // A file put in place: the installed file it replaced, kept aside (empty when
    // the target was new).
    struct Replaced {
        std::string target, kept;
    };
    // A settings value as it was before the update wrote it.
    struct OldValue {
        HKEY root;
        std::string key, name;
        bool existed = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    bool PlanCopies(std::vector<Copy>& copies);
    bool WriteValues(const RegWrite& w, const std::string& text, bool withSecond);
    bool CreateKeyRemembered(HKEY root, const std::string& path);
    bool SetValueRemembered(HKEY root, const std::string& key, const std::string& name,
                            const std::string& text);
    bool Fault(UpdateStep step);

    std::string m_folder;
    UpdateProfile m_profile;
    IUpdateUi& m_ui;
    std::string m_target;
    // What Rollback puts back, in the order it was done.
    std::vector<Replaced> m_replaced;
    std::vector<std::string> m_madeFolders;
    std::vector<std::pair<HKEY, std::string>> m_madeKeys;
    std::vector<OldValue> m_oldValues;
    FaultProbe m_faultProbe;
    size_t m_faultCounts[3] = {};
};

} // namespace zv::patcher
