// A game application for the tests of the shared application layer: its switching operations record what they
// were asked and request a recording idler, whose parts record every call into one shared list.
#pragma once

#include "files/file.h"
#include "marrun_application.h"
#include "marrun_host_options.h"
#include "marrun_idler.h"
#include "marrun_server_entry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest
{
using TCalls = std::vector<std::string>;

class CRecordingLogic : public CIdlerLogicBase
{
public:
    CRecordingLogic(std::string name, TCalls& calls) : m_Name(std::move(name)), m_Calls(&calls) {}
    ~CRecordingLogic() override { Record("logic.destroyed"); }

    bool HandleEvent(SMarrunIdlerEvent& event) override
    {
        Record("logic.event " + std::to_string(event.m_Id));
        return true;
    }
    void OnIdlerEvent(int32_t id, int32_t argument, void*) override
    {
        Record("logic.idler_event " + std::to_string(id) + " " + std::to_string(argument));
    }
    void Update() override { Record("logic.update"); }
    void OnActivate() override { Record("logic.activate"); }
    void OnDeactivate() override { Record("logic.deactivate"); }
    bool WantsPause() override { return m_WantsPause; }

    bool m_WantsPause = false;

private:
    void Record(const std::string& what) { m_Calls->push_back(m_Name + "." + what); }

    std::string m_Name;
    TCalls* m_Calls;
};

class CRecordingGfx : public CIdlerGfxBase
{
public:
    CRecordingGfx(std::string name, TCalls& calls) : m_Name(std::move(name)), m_Calls(&calls) {}
    ~CRecordingGfx() override { Record("gfx.destroyed"); }

    void CreateInterfaceHandler() override {}
    bool HandleEvent(SMarrunIdlerEvent& event) override
    {
        Record("gfx.event " + std::to_string(event.m_Id));
        return false;
    }
    void OnIdlerEvent(int32_t id, int32_t argument, void*) override
    {
        Record("gfx.idler_event " + std::to_string(id) + " " + std::to_string(argument));
    }
    void Update() override { Record("gfx.update"); }
    void OnActivate() override { Record("gfx.activate"); }
    void OnDeactivate() override { Record("gfx.deactivate"); }
    int32_t HandleInput(const SQelInputEvent&) override
    {
        Record("gfx.input");
        return 0;
    }
    void SetContext(CMouse*, CKeyBoard*, CQelGameControllerGroup*) override { Record("gfx.context"); }
    void OnEnter() override { Record("gfx.enter"); }
    void OnExit() override { Record("gfx.exit"); }
    bool WantsPause() override { return m_WantsPause; }

    bool m_WantsPause = false;

private:
    void Record(const std::string& what) { m_Calls->push_back(m_Name + "." + what); }

    std::string m_Name;
    TCalls* m_Calls;
};

class CTestApplication : public CMarrunApplication
{
public:
    // The parts record into calls, which outlives the application so that its destructor can be watched.
    explicit CTestApplication(TCalls& calls) : CMarrunApplication("Test", SApplicationModeFlags{}), m_Calls(calls) {}

    // A recording idler with both parts, named after the request.
    CMarrunIdler* MakeIdler(const std::string& name)
    {
        return new CMarrunIdler(this, new CRecordingLogic(name, m_Calls), new CRecordingGfx(name, m_Calls));
    }
    // Requests the idler and runs the frame at whose end it becomes current.
    CMarrunIdler* Enter(const std::string& name, int32_t kind)
    {
        CMarrunIdler* idler = MakeIdler(name);
        SetIdlerKind(kind);
        SetPendingIdler(idler);
        Update();
        return idler;
    }

    void GoToFrontEnd() override { Switch("GoToFrontEnd", MARRUN_IDLER_FRONTEND); }
    void StartNewGame(std::unique_ptr<SMarrunHostOptions> options) override
    {
        std::string text = "StartNewGame";
        if (options)
            text += " host=" + options->m_ServerName + " players=" + std::to_string(options->m_NumPlayers) +
                    " delay=" + std::to_string(options->m_StartDelaySeconds);
        m_LastOptions = std::move(options);
        Switch(text, MARRUN_IDLER_NEW_GAME);
    }
    void LoadSavegame(std::unique_ptr<CFile> file, std::unique_ptr<SMarrunHostOptions> options) override
    {
        std::string text = "LoadSavegame " + (file ? file->GetName() : std::string("<none>"));
        if (options)
            text += " host=" + options->m_ServerName;
        m_LastOptions = std::move(options);
        Switch(text, MARRUN_IDLER_LOAD_SAVEGAME);
    }
    void JoinServer(const std::string& address, const std::string& password) override
    {
        m_LastPassword = password;
        Switch("JoinServer " + address, MARRUN_IDLER_JOIN_SERVER);
    }
    void JoinServerEntry(const SMarrunServerEntry& entry, const std::string& password) override
    {
        m_LastPassword = password;
        m_LastEntry = entry;
        Switch("JoinServerEntry", MARRUN_IDLER_JOIN_SERVER);
    }
    void StartGame(CQelGameSetup* setup) override
    {
        Switch(setup ? "StartGame setup" : "StartGame", MARRUN_IDLER_INGAME);
    }
    void GoToMapEditor() override { Switch("GoToMapEditor", MARRUN_IDLER_MAP_EDITOR); }
    CMarrunMapGraphics* GetMapGraphics() override { return nullptr; }
    CMarrunMainView* GetMainView() override { return nullptr; }

    using CMarrunApplication::SetIdlerKind;

    TCalls& m_Calls;
    TCalls m_Requests;
    std::unique_ptr<SMarrunHostOptions> m_LastOptions;
    std::string m_LastPassword;
    SMarrunServerEntry m_LastEntry;

private:
    void Switch(const std::string& request, int32_t kind)
    {
        m_Requests.push_back(request);
        SetIdlerKind(kind);
        SetPendingIdler(MakeIdler(request));
    }
};
}  // namespace apptest
