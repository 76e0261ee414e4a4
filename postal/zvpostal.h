// The postal library's interface: three entry points over one search context. The
// editor loads libzvpostal.so by name and resolves the entry points at run time, so
// this header is the whole contract: the context's layout (every offset the editor
// uses is asserted) and the entry records the library hands out.
//
// Pointers in the levels are native, so the levels are 12 bytes each; the context
// keeps its 549 bytes by a shorter private tail.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(ZVPOSTAL_BUILDING)
#define ZVPOSTAL_API extern "C" __attribute__((visibility("default")))
#else
#define ZVPOSTAL_API extern "C"
#endif

#pragma pack(push, 1)
struct ZipDBEntry {
    uint8_t reserved0;
    uint8_t kind;      // 0 ordinary; nonzero: adds no name to a composed address
    uint8_t orderFlag; // 1: written in front of the name of the level above
    uint8_t reserved3[11];
    uint8_t hasCode; // nonzero: the entry carries its own postal code
    uint8_t reserved15;
    char code[11];  // "NNN-NNNN", ended by a zero byte
    char name[101]; // CP932, ended by a zero byte
};
static_assert(sizeof(ZipDBEntry) == 128);
static_assert(offsetof(ZipDBEntry, kind) == 1 && offsetof(ZipDBEntry, orderFlag) == 2);
static_assert(offsetof(ZipDBEntry, hasCode) == 14 && offsetof(ZipDBEntry, code) == 16);
static_assert(offsetof(ZipDBEntry, name) == 27);

struct ZipDBLevel {
    ZipDBEntry* entries; // owned by the library, valid until the next search or the close
    uint16_t count;
    uint16_t selection; // set by the caller before a search by selection
};
static_assert(sizeof(ZipDBLevel) == 12);

enum : uint16_t {
    ZIPDB_FOUND = 0,
    ZIPDB_NOT_FOUND = 102,
    ZIPDB_BAD_KEY = 103, // a key whose length byte does not match it, or an unknown kind
    ZIPDB_NOT_OPEN = 104,
};

constexpr int kZipDBPathSize = 128; // with its zero byte
constexpr int kZipDBCodeKeySize = 10;
constexpr int kZipDBAddressKeySize = 100;

struct ZipDBContext {
    uint8_t pathLength;
    char path[kZipDBPathSize];
    uint16_t openStatus; // 0 open
    void* state;         // the library's own
    uint8_t reserved139[124];
    uint8_t option263;     // always 1
    uint8_t searchOption;  // 1 search by key; 2 search by the levels' selections
    uint8_t option265;     // always 1
    uint8_t codeKind;      // 2 seven digits, 1 three or five
    uint8_t codeKeyLength; // 0 none
    char codeKey[kZipDBCodeKeySize];
    uint8_t addressKeyLength; // 0 none
    char addressKey[kZipDBAddressKeySize];
    uint16_t result;
    ZipDBLevel levels[4];
    uint8_t reserved429[120];
};
#pragma pack(pop)
static_assert(sizeof(ZipDBContext) == 549);
static_assert(offsetof(ZipDBContext, path) == 1 && offsetof(ZipDBContext, openStatus) == 129);
static_assert(offsetof(ZipDBContext, option263) == 263 && offsetof(ZipDBContext, codeKind) == 266);
static_assert(offsetof(ZipDBContext, codeKeyLength) == 267);
static_assert(offsetof(ZipDBContext, codeKey) == 268);
static_assert(offsetof(ZipDBContext, addressKeyLength) == 278);
static_assert(offsetof(ZipDBContext, addressKey) == 279 && offsetof(ZipDBContext, result) == 379);
static_assert(offsetof(ZipDBContext, levels) == 381);

// Opens the data file named by `path` (its length in `pathLength`): openStatus 0 when
// it is there and passes every check, nonzero otherwise (nothing is kept open then).
ZVPOSTAL_API void ZipDB_Open(ZipDBContext* context);
// Searches by key (both keys empty: every entry) or by the levels' selections and fills
// the four levels; `result`.
ZVPOSTAL_API void ZipDB_Search(ZipDBContext* context);
// Frees what the open context holds; the levels are emptied.
ZVPOSTAL_API void ZipDB_Close(ZipDBContext* context);

using ZipDBEntryPoint = void (*)(ZipDBContext*);
