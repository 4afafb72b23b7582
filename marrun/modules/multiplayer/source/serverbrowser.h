// The server browser: the games that the matchmaking announces, filtered and sorted for the window that lists
// them; joining one of them. A refresh asks the matchmaking for a new list, whose games arrive through a callback
// in one incoming list of the program; each frame the browser takes that list over when it changed.
#pragma once

#include "containers/qel_array.h"
#include "marrun_server_entry.h"

#include <cstdint>
#include <functional>
#include <string>

struct SMatchmakingServerRecord;

// Filter bits: set means shown.
constexpr int32_t MARRUN_SERVER_FILTER_HAS_PASSWORD = 0x1;
constexpr int32_t MARRUN_SERVER_FILTER_FULL = 0x2;
constexpr int32_t MARRUN_SERVER_FILTER_EMPTY = 0x4;
constexpr int32_t MARRUN_SERVER_FILTER_SAME_VERSION = 0x8;
// Kept and shown, read by nothing.
constexpr int32_t MARRUN_SERVER_FILTER_SAME_MODS = 0x10;

// The idler event that joins the server of a listed entry.
constexpr int32_t MARRUN_EVENT_JOIN_SERVER_MESSAGE = 10862;

enum class EMarrunServerSortKey : int32_t
{
    Name = 0,
    Version = 1,
    Players = 2,
    Password = 3,
    Status = 4,
};

// Whether the text holds the part, letters compared without their case; false for an empty text.
bool ContainsIgnoringCase(const char* text, const char* part);
// The localised text of an announced status; empty for a value that names none.
std::string GetServerStatusText(int32_t status);

class CMarrunServerBrowser
{
public:
    CMarrunServerBrowser();
    // Removes its callbacks.
    virtual ~CMarrunServerBrowser();
    CMarrunServerBrowser(const CMarrunServerBrowser&) = delete;
    CMarrunServerBrowser& operator=(const CMarrunServerBrowser&) = delete;
    virtual void OnBrowserEvent() {}

    // Idempotent: the callbacks are installed once until removed.
    void SetCallbacks();
    void RemoveCallbacks();
    // Empties the lists and asks the matchmaking for the games that fit the filters.
    void Refresh();
    // Main thread, every frame: takes new results over, filters and sorts them, tells the change callback.
    void Update();
    void SortBy(EMarrunServerSortKey key, bool descending);
    // Sends the current idler "join_server_message" with the entry's address and no password.
    void Join(const SMarrunServerEntry& entry);

    // The window's toggles flip their bit and refresh.
    void ToggleFilter(int32_t bit);
    bool IsFilterSet(int32_t bit) const { return (m_Filters & bit) != 0; }
    void ToggleHasPasswordFilter() { ToggleFilter(MARRUN_SERVER_FILTER_HAS_PASSWORD); }
    void ToggleFullFilter() { ToggleFilter(MARRUN_SERVER_FILTER_FULL); }
    void ToggleEmptyFilter() { ToggleFilter(MARRUN_SERVER_FILTER_EMPTY); }
    void ToggleSameVersionFilter() { ToggleFilter(MARRUN_SERVER_FILTER_SAME_VERSION); }
    void ToggleSameModsFilter() { ToggleFilter(MARRUN_SERVER_FILTER_SAME_MODS); }
    bool IsHasPasswordFilterSet() const { return IsFilterSet(MARRUN_SERVER_FILTER_HAS_PASSWORD); }
    bool IsFullFilterSet() const { return IsFilterSet(MARRUN_SERVER_FILTER_FULL); }
    bool IsEmptyFilterSet() const { return IsFilterSet(MARRUN_SERVER_FILTER_EMPTY); }
    bool IsSameVersionFilterSet() const { return IsFilterSet(MARRUN_SERVER_FILTER_SAME_VERSION); }
    bool IsSameModsFilterSet() const { return IsFilterSet(MARRUN_SERVER_FILTER_SAME_MODS); }
    // Stores the text and refreshes.
    void SetFilterText(const std::string& text);
    void SetChangeCallback(std::function<void()> callback) { m_ChangeCallback = std::move(callback); }

    const CQelArray<SMarrunServerEntry>& GetEntries() const { return m_Entries; }
    int32_t GetFilters() const { return m_Filters; }
    EMarrunServerSortKey GetSortKey() const { return m_SortKey; }
    bool IsDescending() const { return m_Descending; }
    bool AreCallbacksRemoved() const { return m_CallbacksRemoved; }

    // The matchmaking's callbacks, with the browser as their user value.
    static void OnServerAdded(void* browser, const SMatchmakingServerRecord& record);
    static void OnRefreshDone(void* browser);
    static void OnLobbyJoinRequested(void* browser, uint64_t lobbyId);
    // A connect text of the platform: the server and its password, joined at once.
    static void OnConnectRequested(const std::string& connectText);

private:
    CQelArray<SMarrunServerEntry> m_Entries;
    int32_t m_Filters = -1;
    EMarrunServerSortKey m_SortKey = EMarrunServerSortKey::Name;
    bool m_Descending = false;
    std::string m_FilterText;
    std::function<void()> m_ChangeCallback;
    bool m_CallbacksRemoved = true;
};

// The incoming list of the program, for tests: the entries the matchmaking reported since the last refresh.
int32_t GetIncomingServerCount();
