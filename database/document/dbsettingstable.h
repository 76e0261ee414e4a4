// A table's settings table: one row per field of the table (its identity,
// found again by the field's stored name) and one per composite field (its
// template and identity). Which settings table belongs to which table is the
// joint manager's business (dbjoint.h).
#pragma once

#include "database/document/dbcomposite.h"
#include "platform/core/cstring.h"

#include <functional>
#include <vector>

class CDaoDatabase;
class COleVariant;

constexpr int kDBSettingsFieldCount = 14;

// Reads a settings table: a field row gives its identity to the model's field
// of that stored name (rows naming no field are passed over); every other row
// is a composite field's template with its identity, in row order. FALSE
// (nothing read) when the table has fewer than the 14 fields. Data-access
// failures reach the caller.
BOOL DBReadSettingsTable(CDaoDatabase* database, const CString& settingsTable, CDBFieldModel& model,
                         std::vector<CString>& templates, std::vector<GUID>& guids,
                         const std::function<CString(const COleVariant&)>& toText);

// Writes a settings table anew (dropping the old one first with dropOld) from
// the model's fields and the composite fields that hold a template, inside
// one transaction (the caller's, when one is open). Only names the joint
// manager makes are written. FALSE (a data-access failure reported, the old
// settings table as it was) when it cannot be written.
BOOL DBWriteSettingsTable(CDaoDatabase* database, const CString& settingsTable, BOOL dropOld,
                          CDBCompositeFields& composite, const CDBFieldModel& model);

// Loads the composite fields from a settings table's templates for the model,
// composite field i taking identity i.
void DBLoadSettings(CDBCompositeFields& composite, const CDBFieldModel* model,
                    const std::vector<CString>& templates, const std::vector<GUID>& guids);
