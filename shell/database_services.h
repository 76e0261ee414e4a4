// The database side of the label documents' merge links, installed by the
// application at start-up (its own unit: the data layer's headers and the
// label document's cannot share one).
#pragma once

// Installs one merge-link service (CDBMergeService) as the label documents'
// ILabelDatabaseService; RemoveDatabaseServices takes it out and frees it.
void InstallDatabaseServices();
void RemoveDatabaseServices();

class CDBMerge;
class CDBMergeList;
class CWnd;

// The data source for inserting database fields into a label: the database
// document of the label's merge link, else the one open database document,
// else one the user picks (dialog 350); its table is the link's table, the
// database's only table or query, or the one the user picks in the table
// picker (17219). FALSE when there is none or the user cancels.
bool PrepareMergeSource(const CDBMerge& merge, CDBMergeList& source, CWnd* parent);
// Whether a label with this merge link can insert database fields: it has a
// link, or a database document is open.
bool CanInsertMergeFields(const CDBMerge& merge);
