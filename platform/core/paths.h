// Where things are: the running program's file and folder, the temporary
// folder with unique temporary files, and the user's documents folder. All
// paths are code-page strings (see codepage.h); folders end with a '/'.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"

#include <string>
#include <sys/types.h>

// Splitting code-page paths. "/" and "\" both separate folders (names stored
// by older files carry "\"); the walk steps over double-byte characters, so a
// trail byte equal to "\" never counts as a separator.
// The offset just past the last separator (0 when there is none).
int PathNameStart(const char* path);
// The folder part with its separator ("" when there is none), and the name.
CString PathFolderPart(const CString& path);
CString PathNamePart(const CString& path);
// Whether a code-page path names an existing entry of any kind, or a regular file.
bool PathExists(const char* path);
bool IsExistingFile(const char* path);

// The full path of the running executable (from /proc/self/exe).
CString AfxGetModuleFileName();
// The folder of the running executable, with a trailing '/'. Resource
// libraries, private fonts, the holidays file and the shared libraries the
// system loads are looked up here.
CString GetProgramFolder();
// Overrides the program folder (tests, and programs that load on behalf of
// another); empty restores the running executable's folder.
void SetProgramFolder(LPCTSTR folder);
// $TMPDIR when it names a folder, else /tmp; with a trailing '/'.
CString GetTempFolder();
// Creates a new empty file "<folder><prefix><random>.<ext>" that did not exist
// before (exclusive creation, mode 0600) and returns its path. The random part
// comes from the system's random source, so the name cannot be predicted.
// folder empty: the temporary folder. Raises CFileException on failure.
CString CreateUniqueTempFile(LPCTSTR prefix = "zv", LPCTSTR extension = "tmp",
                             LPCTSTR folder = nullptr);
// Replacing a whole file atomically, on file-system (native) paths: the one
// way the system replaces a file, so that readers see the old or the new
// content and never a part. A replacement is a private file beside the target
// (".<name>.<random>.tmp": same folder, so the rename cannot cross file
// systems; hidden; unpredictable name; exclusive creation, mode 0600).
struct FileReplacement {
    int fd = -1;      // open for writing until committed or discarded
    std::string path; // the temporary file
};
// Creates the replacement of `nativeTarget`. Returns 0, or an errno.
int CreateFileReplacement(const std::string& nativeTarget, FileReplacement& out);
// Gives the written replacement `mode`, flushes it, closes it, renames it over
// the target and flushes the folder so the rename holds. Returns 0, or an
// errno after removing the replacement (the target is then untouched).
int CommitFileReplacement(FileReplacement& r, const std::string& nativeTarget, mode_t mode);
// Closes and removes an uncommitted replacement (harmless when there is none).
void DiscardFileReplacement(FileReplacement& r);
// The permissions a replacement keeps: the existing target's, else those of
// a new file under the process's umask.
mode_t ReplacementMode(const std::string& nativeTarget);

// Saving a whole file without ever losing the previous one: the caller writes a
// private temporary file beside the target (unpredictable name, see
// CreateUniqueTempFile) and Commit gives it the permissions of the file it
// replaces (or those of a new file under the umask), flushes it to disk and
// renames it over the target. Until Commit succeeds the target is untouched; an
// uncommitted temporary file is removed when the object goes away.
class CSafeSaveFile {
public:
    // target: code-page path. Raises CFileException when no temporary file can be made.
    explicit CSafeSaveFile(const char* target);
    ~CSafeSaveFile();
    CSafeSaveFile(const CSafeSaveFile&) = delete;
    CSafeSaveFile& operator=(const CSafeSaveFile&) = delete;

    // Where to write: as a code-page path (for CFile) and as a file-system path.
    const CString& TempPath() const { return m_temp; }
    const std::string& NativeTempPath() const { return m_replacement.path; }
    // False (temporary file removed, target untouched) when any step fails.
    bool Commit();

private:
    std::string m_nativeTarget;
    FileReplacement m_replacement;
    CString m_temp;
};

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents when it
// exists, else the home folder), with a trailing '/'.
CString GetDocumentsFolder();

// Kernel-style forms used by code written against the original interfaces.
// GetModuleFileName (module ignored: always the program) and GetTempPath copy
// into the buffer and return the length, or the needed size when it is too small.
DWORD GetModuleFileName(void* module, LPSTR buffer, DWORD size);
DWORD GetTempPath(DWORD size, LPSTR buffer);
// Always creates a new file with an unpredictable name (the "unique" number is
// not used: a caller-chosen number would make the name predictable). Returns
// 0 on failure, else a non-zero number; buffer receives the path (needs room
// for the folder plus 20 bytes).
UINT GetTempFileName(LPCTSTR folder, LPCTSTR prefix, UINT unique, LPSTR buffer);
