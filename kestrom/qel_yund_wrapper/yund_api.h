// Our stand-in of the online-services library's start, per-frame callbacks and shutdown. Accounts, social and file
// storage answer from this machine and nothing leaves it; the library's own file access is the virtual file
// system's already, so there is no separate root path or file hook to set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The start record the library is opened with: 1,824 bytes, zero-filled before use.
struct SYundInitParams
{
    char m_GameId[256];
    char m_Version[768];
    char m_Platform[256];
    char m_PlatformUserId[264];
    // The library's own switches, passed as they are.
    uint64_t m_Reserved;
    uint8_t m_Option0;
    uint8_t m_Option1;
    uint8_t m_Padding[2];
    int32_t m_Option2;
    uint8_t m_Tail[264];
};
static_assert(sizeof(SYundInitParams) == 1824, "the library reads a 1,824-byte record");
static_assert(offsetof(SYundInitParams, m_Version) == 256 && offsetof(SYundInitParams, m_Platform) == 1024 &&
                  offsetof(SYundInitParams, m_PlatformUserId) == 1280 &&
                  offsetof(SYundInitParams, m_Reserved) == 1544 && offsetof(SYundInitParams, m_Option0) == 1552 &&
                  offsetof(SYundInitParams, m_Option1) == 1553 && offsetof(SYundInitParams, m_Option2) == 1556 &&
                  offsetof(SYundInitParams, m_Tail) == 1560,
              "field offsets of the start record");

// A handle other than 0, or 0 when the record has no game identifier (not NUL-terminated within its field counts
// as none).
uint64_t Yund_Initialize(const SYundInitParams* params);
void Yund_RunCallbacks(uint64_t handle);
// Only the live handle ends the session; another is ignored.
void Yund_Shutdown(uint64_t handle);
void Yund_SetSocialLogLevel(uint64_t handle, int32_t level);
void Yund_SetFileStorageIndex(uint64_t handle, const char* name);

// One language or country the account forms offer: a code and a name, each meant to end in a zero byte.
struct SYundCodeNameRecord
{
    char m_Code[3];
    char m_Name[128];
};
static_assert(sizeof(SYundCodeNameRecord) == 131, "the library hands out 131-byte records");

// The count of records, and the records in *records; they live as long as the process.
int32_t YUND_AccountGetLanguages(const SYundCodeNameRecord** records);
int32_t YUND_AccountGetCountries(const SYundCodeNameRecord** records);

// What the stand-in holds, for the engine's checks and tests.
struct SYundStandinState
{
    uint64_t m_Handle = 0;
    std::string m_GameId;
    std::string m_Version;
    std::string m_Platform;
    std::string m_PlatformUserId;
    int32_t m_SocialLogLevel = 0;
    std::string m_FileStorageIndex;
    uint64_t m_CallbackRuns = 0;
};
SYundStandinState GetYundStandinState();
