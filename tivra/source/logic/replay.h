// The owner and controller history of every province: the state at the start, the state as last recorded and one
// record per changed province and day, played forward and backward by a cursor.
#pragma once

#include "containers/qel_array.h"
#include "marrun_date.h"
#include "parser/persistent.h"

#include <cstdint>

class CGameState;

constexpr uint32_t kReplayOwners = 1u;
constexpr uint32_t kReplayControllers = 2u;
// Province ids of a change are 16-bit.
constexpr int32_t kReplayMaxProvinces = 32768;

struct SReplayDelta : public CPersistent
{
    CMarrunDate m_Date;
    uint32_t m_Forward = 0xFFFFFFFFu;
    uint32_t m_Backward = 0xFFFFFFFFu;
    int16_t m_Context = 0;
    // 0 owner, 1 controller, 255 not yet known.
    uint8_t m_Type = 255;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
};

struct SReplayState : public CPersistent
{
    SReplayState() = default;
    // The owners and controllers (as the flags choose) of the game state's provinces on its date.
    SReplayState(const CGameState& gameState, uint32_t flags);

    // Brings this state to the new one, appending a delta per change: owners first, then controllers, each from
    // the highest province id down. Only the provinces both states hold are compared.
    void RecordChanges(const SReplayState& next, CQelArray<SReplayDelta>& deltas);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    uint32_t m_Flags = 0;
    CMarrunDate m_Date;
    CQelArray<uint32_t> m_Owners;
    CQelArray<uint32_t> m_Controllers;
};

class CReplay : public CPersistent
{
public:
    CReplay() = default;
    explicit CReplay(const CGameState& gameState);

    // The first delta whose date is not before the date; the delta count when none.
    int32_t FindFirstDeltaAtOrAfter(const CMarrunDate& date) const;
    // The day's changes of the game state, as its replay-state request names them.
    void Record(const CGameState& gameState, uint32_t request);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    SReplayState m_Initial;
    SReplayState m_LastRecorded;
    CQelArray<SReplayDelta> m_Deltas;
    int32_t m_Version = 0;
};

// The play position of the replay controller.
struct SReplayCursor
{
    const CReplay* m_Replay = nullptr;
    SReplayState m_State;

    // Each answers the number of deltas in the stepped window.
    int32_t StepForward(const CMarrunDate& target);
    int32_t StepBackward(const CMarrunDate& target);
};
