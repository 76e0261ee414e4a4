#include "document/label/label_services.h"

#include "document/label/layout_sheet.h"
#include "document/label/ole_item.h"
#include "document/label/zvdoc.h"
#include "document/label/zvoleobj.h"
#include "document/objects/obj_seams.h"
#include "document/objects/object_classes.h"
#include "platform/framework/resources.h"
#include "platform/registry/profile.h"

#include <QImage>

int CAppObjProfile::GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) {
    return int(AfxGetProfile().GetProfileInt(section, key, defaultValue));
}
void CAppObjProfile::WriteInt(LPCTSTR section, LPCTSTR key, int value) {
    AfxGetProfile().WriteProfileInt(section, key, value);
}
CString CAppObjProfile::GetString(LPCTSTR section, LPCTSTR key) {
    return AfxGetProfile().GetProfileString(section, key);
}
void CAppObjProfile::WriteString(LPCTSTR section, LPCTSTR key, const CString& value) {
    AfxGetProfile().WriteProfileString(section, key, value);
}

namespace {

CAppObjProfile g_profile;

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
    RegisterLabelClasses();
    SetObjProfile(&g_profile);
    SetObjBitmapLoader(&LoadResourceBitmap);
    SetObjDocumentResolver(&ResolveZvDoc);
    CLayoutSheet::SetDocumentTemplateProbe(&DocumentHasTemplate);
}

void RemoveLabelDocumentServices() {
    SetObjProfile(nullptr);
    SetObjBitmapLoader(nullptr);
    SetObjDocumentResolver(nullptr);
    CLayoutSheet::SetDocumentTemplateProbe(nullptr);
}
