// The exports of zvportmon.so: the monitor's entry point and its last error.
// Every port function is reached through the record the entry point answers.
#include "driver/portmon_monitor.h"

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

ZV_EXPORT MONITOREX* InitializePrintMonitor(LPWSTR registryRoot) {
    return zvportmon::InitializePrintMonitor(registryRoot);
}

ZV_EXPORT DWORD ZvPortMonLastError() {
    return zvportmon::LastError();
}
