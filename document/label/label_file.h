// The label file: a compound file whose "Contents" stream holds the label
// body, beside the summary-information stream and one sub-storage per
// embedded object.
//
// Body of "Contents" (archive form): WORD magic 0x5A56, WORD version 0x0300,
// the layout record, WORD merge flag and the merge record when it is not 0,
// the background record, the object list (count and object references in
// drawing order), DWORD count and references of the embedded items.
//
// Saving writes a new compound file and renames it over the old one only
// when everything was written, so a failed save leaves the previous file as
// it was. Opening reads into fresh contents; the caller takes them over only
// when the whole file was read.
#pragma once

#include "document/label/layout_sheet.h"
#include "document/objects/dbmerge.h"
#include "platform/core/collections.h"
#include "platform/storage/storage.h"
#include "platform/storage/summaryinfo.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDocument;
class CZvItem;

// Label files (and the auto-format wizard's templates) carry this extension;
// the desktop knows them by this MIME type (resources/mime/zelvo-label.xml).
inline constexpr char kLabelFileExtension[] = ".lbl";
inline constexpr char kLabelMimeType[] = "application/x-zelvo-label";

constexpr WORD kLabelMagic = 0x5A56;
constexpr WORD kLabelVersion = 0x0300;

// The classes the body is read with: every list entry must be of the object
// class, the background is created from its class.
struct LabelClasses {
    const CRuntimeClass* object = nullptr;
    const CRuntimeClass* background = nullptr;
    // Tell an object just read from one read earlier in the same archive (a
    // back reference): objects carry a creation number that grows with every
    // object made in the process.
    std::uint64_t (*creationSerial)(const CObject* object) = nullptr;
    std::uint64_t (*nextSerial)() = nullptr;
};

// A new label's summary: its author is the user named in the profile's
// "Settings" "UserName" (the machine-wide value when the user's is empty).
std::unique_ptr<CDocSummaryInfo> NewLabelSummary();

// Everything a label file holds. Owns its objects, background and items.
struct LabelContents {
    explicit LabelContents(const LabelClasses& classes);
    ~LabelContents();
    LabelContents(const LabelContents&) = delete;
    LabelContents& operator=(const LabelContents&) = delete;

    void DeleteObjects();
    // Takes another's contents over, handing its own to the other.
    void Swap(LabelContents& other);

    LabelClasses classes;
    CLayoutSheet layout{nullptr};
    CDBMerge merge;
    std::unique_ptr<CObject> background;
    CObList objects{10};
    std::vector<CZvItem*> items;
    std::unique_ptr<CDocSummaryInfo> summary;
    // Sub-storages of the items, kept in memory so the opened file can be
    // replaced; null until an item exists.
    ComPtr<IStorage> itemStore;
    // Written in place of the object list when set (the one-picture export).
    CObList* writeObjects = nullptr;
    // The archive's document while reading and writing; objects take it.
    CDocument* document = nullptr;
};

// Reads or writes the body of "Contents". Reading refuses (CArchiveException)
// a wrong magic or version, classes other than the object class in the list,
// an object listed twice, items that are not items or listed twice.
void SerializeLabelBody(CArchive& ar, LabelContents& contents);

// Saves to path. FALSE on failure with the message id of the failure; the
// previous file is then untouched.
BOOL SaveLabelFile(LPCTSTR path, LabelContents& contents, UINT* messageId);
// Opens path into contents (which should be fresh). FALSE with the message
// id on failure; contents may then hold part of the file and are discarded
// by the caller.
BOOL OpenLabelFile(LPCTSTR path, LabelContents& contents, UINT* messageId);
