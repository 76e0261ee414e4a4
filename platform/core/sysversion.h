// The system version query. Programs that choose per-system files (the setup
// launcher's driver installers, the installer's service-pack question) ask it.
//
// This system is none of the systems those tables were written for. It answers as
// the newest kind they know, an NT 5.1 system (platform VER_PLATFORM_WIN32_NT,
// version 5.1, build 2600), so that every table resolves to its newest entry. It
// has no service-pack text: szCSDVersion is empty.
#pragma once

#include "platform/core/wintypes.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The stored layout: 148 bytes, the size the caller must put in
// dwOSVersionInfoSize.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record; FALSE (record untouched) when info is null or its size field is
// not sizeof(OSVERSIONINFOA).
BOOL GetVersionExA(OSVERSIONINFOA* info);
