/*
 * Passes nine runtime class objects, one after another, to CRuntimeClass::Register. A serial class
 * added to the object model also needs an entry in this list, besides its own IMPLEMENT_SERIAL.
 */
#include "document/objects/object_classes.h"

#include "document/objects/bkgrobj.h"
#include "document/objects/dbmerge.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"

void RegisterObjectClasses() {
    for (CRuntimeClass* cls :
         {RUNTIME_CLASS(CZvObj), RUNTIME_CLASS(CRectObj), RUNTIME_CLASS(CPolyObj),
          RUNTIME_CLASS(CGrpObj), RUNTIME_CLASS(CBkgrObj), RUNTIME_CLASS(CZvPanel),
          RUNTIME_CLASS(CDBMergeField), RUNTIME_CLASS(CDBMergeList), RUNTIME_CLASS(CDBMerge)})
        CRuntimeClass::Register(cls);
}
