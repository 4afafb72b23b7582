// The engine's wrapper of the online-services library: one per process, made on first use, started once with the
// start record, pumped each frame and shut down with the program.
#pragma once

#include <cstdint>
#include <string>

struct SYundInitParams;

class CYundWrapper
{
public:
    // Opens the library with the record; a second start logs "Yund SDK Already Initialized!" and keeps the first
    // session. Returns the session's handle, 0 when the library refused.
    uint64_t Start(const SYundInitParams& params);
    // Ends the session; nothing without one.
    void Shutdown();
    void RunCallbacks();

    uint64_t GetHandle() const { return m_Handle; }
    const std::string& GetGameId() const { return m_GameId; }
    const std::string& GetVersion() const { return m_Version; }

private:
    uint64_t m_Handle = 0;
    bool m_Started = false;
    std::string m_GameId;
    std::string m_Version;
};

CYundWrapper& GetYundWrapper();
// The wrapper's start, made on first use.
uint64_t InitYundWrapper(const SYundInitParams& params);
