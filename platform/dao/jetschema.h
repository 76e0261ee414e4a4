// Relations and query definitions of a Jet database, rebuilt from the rows of
// its system tables MSysRelationships and MSysQueries (read through libmdb by
// the converter). Kept apart from the reading so that the rebuilding can be
// tested with rows of any shape.
#pragma once

#include "platform/dao/daoinfo.h"

#include <vector>

// One row of MSysRelationships: one field pair of a relation.
struct JetRelationRow {
    CString name;         // szRelationship
    long attributes = 0;  // grbit: the relation attributes (dbRelation...)
    int fieldIndex = 0;   // icolumn: position of the pair within the relation
    CString foreignTable; // szObject: the table that refers
    CString foreignField; // szColumn
    CString table;        // szReferencedObject: the table referred to
    CString field;        // szReferencedColumn
};

// The relations the rows describe, in the order of their first rows, each
// with its field pairs in field-index order.
std::vector<CDaoRelationInfo> JetRelationsFromRows(const std::vector<JetRelationRow>& rows);

// One row of MSysQueries belonging to one query.
struct JetQueryRow {
    int attribute = 0; // 0 type, 1 target, 2 parameter, 3 flags, 5 table, 6 column,
                       // 7 join, 8 where, 9 group by, 10 having, 11 order by
    int flag = 0;
    CString name1, name2, expression;
};

// The query's SQL in the engine's dialect, rebuilt from its rows: select,
// make-table, append, update and delete queries. Other kinds (crosstab,
// union, pass-through, data definition) and rows that do not fit together
// give "".
CString JetQuerySql(const std::vector<JetQueryRow>& rows);
