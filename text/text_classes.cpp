/*
 * Registers the runtime classes of the text objects, so that an archive can create them by name,
 * and installs CArtObj::ImportOldRecords as the importer for arranged text. It has to run before
 * label files are read.
 */
#include "text/text_classes.h"

#include "document/objects/legacy_factory.h"

#include "text/artobj.h"
#include "text/artpanel.h"
#include "text/datetimeobj.h"
#include "text/datetimepanel.h"
#include "text/fontobj.h"
#include "text/fontpanel.h"
#include "text/textobj.h"
#include "text/zvstring.h"

void RegisterTextClasses() {
    for (CRuntimeClass* cls :
         {RUNTIME_CLASS(CZvString), RUNTIME_CLASS(CFontPanel), RUNTIME_CLASS(CFontObj),
          RUNTIME_CLASS(CTextObj), RUNTIME_CLASS(CArtObj), RUNTIME_CLASS(CArtPanel),
          RUNTIME_CLASS(CDateTimePanel), RUNTIME_CLASS(CDateTimeObj)})
        CRuntimeClass::Register(cls);
    // Arranged text of older label files: one record makes one object per part.
    SetLegacyArtFactory(&CArtObj::ImportOldRecords);
}
