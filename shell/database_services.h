// The database side of the label documents' merge links, installed by the
// application at start-up (its own unit: the data layer's headers and the
// label document's cannot share one).
#pragma once

// Installs one merge-link service (CDBMergeService) as the label documents'
// ILabelDatabaseService; RemoveDatabaseServices takes it out and frees it.
void InstallDatabaseServices();
void RemoveDatabaseServices();
