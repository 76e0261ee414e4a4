// Loading one picture file, chosen by its extension: bitmaps, TIFF, icons, JPEG and
// PNG through the picture import library (as packed pictures), placeable Windows
// metafiles and enhanced metafiles as the bytes of the file.
#pragma once

#include "graphics/picture/progress_dlg.h"
#include "platform/core/cstring.h"

#include <functional>
#include <memory>

enum ImageFileType : int {
    kImageFileNone = -1,
    kImageFileBmp = 0,
    kImageFileTif = 1,
    kImageFileIco = 2,
    kImageFileGif = 3,
    kImageFileJpg = 4,
    kImageFileDib = 5,
    kImageFileWmf = 6,
    kImageFileEmf = 7,
    kImageFileJpeg = 8,
    kImageFilePng = 9,
};

// By the last extension, ignoring case; -1 for any other name.
int GetImageFileType(const char* path);

// The entries of the picture import library, loaded once from the program folder.
struct PictureLibrary {
    int (*compress)(const void*, unsigned, void**, unsigned*) = nullptr;
    int (*expand)(const void*, unsigned, void**, unsigned*) = nullptr;
    void (*release)(void*) = nullptr;
    int (*canImport)(const char*, int) = nullptr;
    void* (*import)(const char*, const char*, void*, void (*)(int, void*), int*) = nullptr;
    bool IsComplete() const { return compress && expand && release && canImport && import; }
};
// Null when the library or one of its entries is missing.
const PictureLibrary* GetPictureLibrary();

class CImageImporter {
public:
    CImageImporter(const char* path, BOOL showMessages);
    ~CImageImporter();

    // A new block (caller owns it): a checked packed picture, or the file's bytes for
    // metafiles; null after the failure was reported.
    BYTE* Import();
    // Only while a JPEG file is imported.
    void SetProgress(int percent);
    // With messages on, a message box with the string.
    void ReportError(UINT stringId);
    int GetType() const { return m_type; }
    // Bytes in the block the last Import returned.
    std::size_t GetResultSize() const { return m_resultSize; }

    // Where message boxes and log lines go (tests replace them).
    using MessageSink = std::function<void(UINT stringId, bool modal)>;
    static void SetMessageSink(MessageSink sink);

private:
    BYTE* LoadByType();
    const char* m_path;
    int m_type = kImageFileNone;
    std::unique_ptr<CProgressDlg> m_progress;
    BOOL m_bShowMessages;
    std::size_t m_resultSize = 0;
};

void ImportProgressCallback(int percent, void* context);

// An enhanced metafile's bytes checked for the header record and its own length.
bool IsEnhancedMetafile(const BYTE* data, std::size_t size);
