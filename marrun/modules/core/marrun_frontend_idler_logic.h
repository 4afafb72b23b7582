// The logic part of the front-end idler: the main menu's requests (quit, new game, load, join) and the automatic
// start-up paths the command line asks for (continue or load a savegame, the daily save, hosting or joining a
// server, starts for tests and hands-off runs, the server named by the connect arguments).
#pragma once

#include "marrun_idler.h"

#include <memory>
#include <string>

class CMarrunSaveGameDescriptorBase;
struct SMarrunHostOptions;

// The load-savegame event object: the savegame's descriptor (not owned) and host options, or none.
struct SMarrunLoadSaveGameEvent : public SMarrunIdlerEvent
{
    SMarrunLoadSaveGameEvent() : SMarrunIdlerEvent(MARRUN_EVENT_LOAD_SAVE_GAME) {}

    const CMarrunSaveGameDescriptorBase* m_Descriptor = nullptr;
    std::unique_ptr<SMarrunHostOptions> m_Options;
};

class CMarrunFrontendIdlerLogic : public CIdlerLogicBase
{
public:
    // The event's host options are taken out of a load-savegame event.
    bool HandleEvent(SMarrunIdlerEvent& event) override;
    // "start_new_game_message" takes the host options passed as data (or none).
    void OnIdlerEvent(int32_t id, int32_t argument, void* data) override;
    void Update() override;
    // Entering the front end always ends with no players.
    void OnActivate() override;

    void QuitFromInsideGame();
    void LoadFromDescriptor(const CMarrunSaveGameDescriptorBase& descriptor,
                            std::unique_ptr<SMarrunHostOptions> options);
    void LoadSavegameFile(const std::string& path, std::unique_ptr<SMarrunHostOptions> options);
    void LoadDailySave();

    // To the standard output and the dedicated-server log.
    static void ReportSaveFileNotFound(const std::string& path);
    static void PrintServerMessage(const std::string& text);

private:
    void AutoRun();
};

// The leading decimal number of the text as the C function atoi reads it, clamped to the 32-bit range.
int32_t ParseLeadingInt(const std::string& text);
