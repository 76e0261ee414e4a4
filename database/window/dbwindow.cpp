#include "database/window/dbwindow.h"

#include "database/document/dbdocument.h"
#include "database/window/dbframe.h"
#include "database/window/dboptions.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "platform/framework/doctemplate.h"

CDocTemplate* DBCreateDocTemplate(void (*imageHook)(unsigned)) {
    DBSetToolbarImageHook(imageHook);
    DBInstallPasswordPrompt();
    CDBRecordView::Register();
    CDBRecordEdit::Register();
    return new CMultiDocTemplate(IDR_DBTYPE, RUNTIME_CLASS(CDBDocument), RUNTIME_CLASS(CDBFrame),
                                 RUNTIME_CLASS(CDBTreeView));
}
