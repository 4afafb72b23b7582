// The idler base of the shared library: every program mode (front end, new game, load, join, in game, map editor)
// is an idler split into a logic part and a graphics part; the idler forwards each event to both and to the
// listeners registered for the event's id.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "qel_event_handler.h"

#include <cstdint>
#include <functional>
#include <memory>

class CMarrunApplication;
class CMarrunPlayable;
class CMarrunPlayer;

// Idler events are keyword token ids.
constexpr int32_t MARRUN_EVENT_PLAYER_LEFT = 1441;
constexpr int32_t MARRUN_EVENT_QUIT_GAME = 10859;
constexpr int32_t MARRUN_EVENT_START_NEW_GAME = 10860;
constexpr int32_t MARRUN_EVENT_LOAD_SAVE_GAME = 10861;
constexpr int32_t MARRUN_EVENT_JOIN_SERVER = 10862;

// An event object; the fields after the id depend on the id.
struct SMarrunIdlerEvent
{
    explicit SMarrunIdlerEvent(int32_t id) : m_Id(id) {}
    virtual ~SMarrunIdlerEvent() = default;

    int32_t m_Id;
};

using TIdlerEventFunction = std::function<void(int32_t id, int32_t argument, void* data)>;
using TEventObjectFunction = std::function<void(SMarrunIdlerEvent& event)>;

class CIdlerLogicBase
{
public:
    CIdlerLogicBase() = default;
    CIdlerLogicBase(const CIdlerLogicBase&) = delete;
    CIdlerLogicBase& operator=(const CIdlerLogicBase&) = delete;
    virtual ~CIdlerLogicBase();

    // Writes the current game as a savegame into the array through the application's savegame manager.
    virtual bool SaveGameToMemory(CQelArray<uint8_t>& bytes);
    virtual bool HandleEvent(SMarrunIdlerEvent& event) { return false; }
    virtual void OnIdlerEvent(int32_t id, int32_t argument, void* data) = 0;
    // Every frame, from the application's UpdateApplication.
    virtual void Update() = 0;
    virtual void OnActivate() = 0;
    virtual void OnDeactivate() {}
    virtual bool WantsPause() { return false; }
};

class CIdlerGfxBase
{
public:
    CIdlerGfxBase() = default;
    CIdlerGfxBase(const CIdlerGfxBase&) = delete;
    CIdlerGfxBase& operator=(const CIdlerGfxBase&) = delete;
    virtual ~CIdlerGfxBase();

    // Makes the idler's interface handler, replacing an earlier one.
    virtual void CreateInterfaceHandler() = 0;
    virtual bool HandleEvent(SMarrunIdlerEvent& event) { return false; }
    virtual void OnIdlerEvent(int32_t id, int32_t argument, void* data) = 0;
    // Every frame, after the logic part's.
    virtual void Update() = 0;
    virtual void OnActivate() = 0;
    virtual void OnDeactivate() {}
    virtual int32_t HandleInput(const SQelInputEvent& event) = 0;
    virtual void SetContext(CMouse* mouse, CKeyBoard* keyboard, CQelGameControllerGroup* controllers) = 0;
    virtual void OnEnter() {}
    virtual void OnExit() {}
    virtual bool WantsPause() { return false; }
};

class CMarrunIdler : public CIdler
{
public:
    // Takes both parts; either may be null.
    CMarrunIdler(CMarrunApplication* application, CIdlerLogicBase* logic, CIdlerGfxBase* graphics);
    ~CMarrunIdler() override;

    void OnInputEvent(const SQelInputEvent& event) override;
    void SetContext(CMouse* mouse, CKeyBoard* keyboard, CQelGameControllerGroup* controllers) override;
    void OnEnter() override;
    void OnExit() override;
    void Activate() override;
    void Deactivate() override;

    // Both parts, then the event-object listeners of the event's id.
    virtual void HandleEvent(SMarrunIdlerEvent& event);
    // Both parts, then the idler-event listeners of the id.
    virtual void PostIdlerEvent(int32_t id, int32_t argument, void* data);

    void AddIdlerEventListener(int32_t id, const void* owner, TIdlerEventFunction function);
    void AddEventListener(int32_t id, const void* owner, TEventObjectFunction function);
    // Both lists of the id; nothing when the id has no entry.
    void RemoveEventListeners(int32_t id, const void* owner);

    // The local player under the player-list lock, or null.
    CMarrunPlayer* FindLocalPlayer() const;
    // The observed playable of an observing local player, else its playable; the null playable without one.
    const CMarrunPlayable& GetLocalPlayable() const;
    // The local player's own playable when it has one, else the null playable.
    const CMarrunPlayable& GetLocalPlayerPlayable() const;
    // Never with more than one player; otherwise as the parts ask.
    bool IsPausedByIdler() const;

    // Deletes the graphics part and then the logic part; the application does this before it goes.
    void DeleteParts();

    CIdlerLogicBase* GetLogic() const { return m_Logic; }
    CIdlerGfxBase* GetGraphics() const { return m_Graphics; }
    CMarrunApplication* GetMarrunApplication() const { return m_Application; }
    bool IsPaused() const { return m_Paused; }
    void SetPaused(bool paused) { m_Paused = paused; }

private:
    struct SListenerEntry
    {
        int32_t m_Id = 0;
        CQelCallbackList<void(int32_t, int32_t, void*)> m_IdlerEventFunctions;
        CQelCallbackList<void(SMarrunIdlerEvent&)> m_EventObjectFunctions;
    };

    SListenerEntry* FindEntry(int32_t id) const;
    SListenerEntry& FindOrAddEntry(int32_t id);

    CIdlerLogicBase* m_Logic;
    CIdlerGfxBase* m_Graphics;
    CMarrunApplication* m_Application;
    bool m_Paused = true;
    // Entries are held by pointer so that a listener adding another id's entry never moves a list being called.
    CQelArray<std::unique_ptr<SListenerEntry>> m_Listeners;
};

// The active idler, or null.
CMarrunIdler* GetCurrentMarrunIdler();
