// The one place where the label object model meets the running editor:
// the settings store, the resource library's bitmaps and the label document.
#pragma once

#include "document/objects/obj_profile.h"

// The object defaults holders' profile over the application profile
// (AfxGetProfile()): integers as numbers, strings as strings.
class CAppObjProfile : public IObjProfile {
public:
    int GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) override;
    void WriteInt(LPCTSTR section, LPCTSTR key, int value) override;
    CString GetString(LPCTSTR section, LPCTSTR key) override;
    void WriteString(LPCTSTR section, LPCTSTR key, const CString& value) override;
};

// Wires the object model's seams, called once by the application at
// start-up after its profile and resource library are set:
//  - the defaults holders read and write the application profile;
//  - object bitmaps (the pattern strip 503) come from the resource library
//    installed with AfxSetResourceHandle;
//  - objects read from a label file belong to the label document (CZvDoc);
//  - layout sheets read by a document that has a template link the printer
//    stored in the file.
void InstallLabelDocumentServices();
// Registers the serial classes of the label document and of the object model
// by name (see object_classes.h); InstallLabelDocumentServices calls it.
void RegisterLabelClasses();
// Undoes the wiring (tests, and the application's exit).
void RemoveLabelDocumentServices();
