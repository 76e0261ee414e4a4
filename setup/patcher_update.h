// The update itself: checks that every listed file is there (building joined files
// from their parts), copies the files into the editor's folder and writes the
// settings the data file asks for.
//
// The installation is changed all at once or not at all: every file is first copied
// to a temporary file beside its target, and the temporary files are renamed into
// place only after all copies succeeded; on any failure they are removed. Every name
// from the data file must stay inside its folder (the update's own folder for
// sources and parts, the editor's folder for targets) and every settings key inside
// the editor's own keys; a data file that breaks this is refused before anything is
// built, copied or written.
#pragma once

#include "platform/core/wintypes.h"
#include "resources/zvpatcher/zvpatcher_ids.h"
#include "setup/patcher_data.h"

#include <string>
#include <vector>

namespace zv::patcher {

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
    // Copies every listed file into the editor's folder, all or nothing.
    bool CopyFiles();
    // Reads the editor's folder from the settings.
    bool ReadTargetDir();
    static bool CanWriteMachineKey();
    bool WriteReg();
    bool WriteRegAdd();

    const std::string& TargetFolder() const { return m_target; }
    const std::vector<std::string>& Files() const { return m_profile.files; }

private:
    struct Copy {
        std::string source, target, temp;
    };
    bool PlanCopies(std::vector<Copy>& copies);
    bool WriteValues(const RegWrite& w, const std::string& text, bool withSecond);

    std::string m_folder;
    UpdateProfile m_profile;
    IUpdateUi& m_ui;
    std::string m_target;
};

} // namespace zv::patcher
