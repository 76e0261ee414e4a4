// The one place where the label object model meets the running editor:
// the settings store, the resource library's bitmaps and the label document.
#pragma once

#include "platform/registry/profile_services.h"

// The running editor's services: settings over the application profile
// (AfxGetProfile()), texts from the string table, real message boxes. The
// editor installs them over the ones InstallLabelDocumentServices sets, which
// only record their message boxes.
class CAppEditorServices : public CProfileEditorServices {
public:
    // Shows the string as a message box (OK, the prompt's id as its help context).
    void MessageBox(UINT id) override;
};

// Wires the object model's seams, called once by the application at
// start-up after its profile and resource library are set:
//  - the editor services read and write the application profile;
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
