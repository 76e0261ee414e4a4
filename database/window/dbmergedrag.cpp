/*
 * Packs columns of the document's current source as merge fields into mime data and runs the drag
 * that carries them. DBMakeMergeDragData builds the data, or gives null when no column qualifies,
 * and DBRunDrag accepts that null and does nothing. A runner installed with DBSetDragRunner takes
 * the place of the Qt drag.
 */
#include "database/window/dbmergedrag.h"

#include "database/document/dbcomposite.h"
#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/engine/dbfieldtypes.h"
#include "document/objects/dbmerge.h"
#include "platform/core/services.h"
#include "platform/dao/daoinfo.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

BOOL DBIsMergeableColumn(CDBDocument& document, int column) {
    CDBCompositeFields* columns = document.GetCompositeFields();
    CDaoFieldInfo info;
    if (!columns || column < 0 || !columns->GetColumnFieldInfo(column, info))
        return FALSE;
    // The field type becomes a bit that is tested against the mask of allowed types, so one
    // comparison covers them all.
    return (DBFieldTypeBit(info.m_nType) & DB_MERGEABLE_TYPES) != 0;
}

QMimeData* DBMakeMergeDragData(CDBDocument& document, const std::vector<int>& columns) {
    CDBCompositeFields* composite = document.GetCompositeFields();
    if (!composite)
        return nullptr;
    CDBMergeList source;
    source.SetDatabasePath(document.GetDatabasePath());
    source.SetTableName(document.GetSourceName());
    for (int column : columns) {
        if (!DBIsMergeableColumn(document, column))
            continue;
        auto* field = new CDBMergeField;
        if (!composite->FillMergeField(column, field)) {
            // This field never reached the list, so it is released here; after AddField this
            // function does not release it.
            field->Release();
            continue;
        }
        field->NewLinkIdentity();
        source.AddField(field);
    }
    if (source.GetFields().empty())
        return nullptr;
    const std::vector<BYTE> bytes = DBWriteMergePayload(document, source);
    auto* data = new QMimeData;
    data->setData(DB_MERGE_FORMAT,
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return data;
}

void DBSetDragRunner(DBDragRunner runner) {
    zv::CurrentServices().Set<DBDragRunnerSlot>(runner);
}

void DBRunDrag(QWidget* source, QMimeData* data) {
    if (!data)
        return;
    // The runner receives the data pointer, and this function does not touch it afterwards.
    if (DBDragRunner runner = zv::Service<DBDragRunnerSlot>()) {
        runner(source, data);
        return;
    }
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Returns when the drag has ended, with copying as the default action. The QDrag owns the mime
    // data, so deleteLater frees both.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    drag->deleteLater();
}
