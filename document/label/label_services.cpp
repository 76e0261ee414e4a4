/*
 * Connects the label object model to the running process by filling seams with functions and one
 * settings object. Installing registers the serial classes before it fills the four seams.
 * Removing sets the same four back to null and leaves the classes registered.
 */
#include "document/label/label_services.h"

#include "document/label/layout_sheet.h"
#include "document/label/ole_item.h"
#include "document/label/zvdoc.h"
#include "document/label/zvoleobj.h"
#include "document/objects/obj_seams.h"
#include "document/objects/object_classes.h"
#include "platform/core/services.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/registry/profile.h"

#include <QImage>

void CAppEditorServices::MessageBox(UINT id) {
    messages.push_back(id);
    AfxMessageBox(id, MB_OK | MB_ICONEXCLAMATION, id);
}

namespace {

// Without a library, out keeps its old content; a bitmap that does not load leaves a null image in
// it, so only the result tells whether out is usable.
bool LoadResourceBitmap(UINT id, QImage& out) {
    CResourceLibrary* library = AfxGetResourceHandle();
    if (!library)
        return false;
    out = library->LoadBitmap(id);
    return !out.isNull();
}

BOOL DocumentHasTemplate(CDocument* document) {
    return document && document->GetDocTemplate() != nullptr;
}

} // namespace

void RegisterLabelClasses() {
    RegisterObjectClasses();
    for (CRuntimeClass* cls : {RUNTIME_CLASS(CZvOleObj), RUNTIME_CLASS(CZvItem),
                               RUNTIME_CLASS(CLayoutSheet), RUNTIME_CLASS(CZvDoc)})
        CRuntimeClass::Register(cls);
}

void InstallLabelDocumentServices() {
    // Runs first so that the classes are known by name before a seam is in place.
    RegisterLabelClasses();
    // The editor's settings through its profile, owned by the services it serves.
    SetEditorServices(&zv::CurrentServices().Own<CProfileEditorServices>());
    SetObjBitmapLoader(&LoadResourceBitmap);
    SetObjDocumentResolver(&ResolveZvDoc);
    CLayoutSheet::SetDocumentTemplateProbe(&DocumentHasTemplate);
}

void RemoveLabelDocumentServices() {
    SetEditorServices(nullptr);
    SetObjBitmapLoader(nullptr);
    SetObjDocumentResolver(nullptr);
    CLayoutSheet::SetDocumentTemplateProbe(nullptr);
}
