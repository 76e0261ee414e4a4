#include "shell/database_services.h"

#include "database/document/dbmergelink.h"
#include "document/label/label_view.h"

#include <memory>

namespace {
std::unique_ptr<CDBMergeService> g_mergeService;
}

void InstallDatabaseServices() {
    if (!g_mergeService)
        g_mergeService = std::make_unique<CDBMergeService>();
    SetLabelDatabaseService(g_mergeService.get());
}

void RemoveDatabaseServices() {
    if (GetLabelDatabaseService() == g_mergeService.get())
        SetLabelDatabaseService(nullptr);
    g_mergeService.reset();
}
