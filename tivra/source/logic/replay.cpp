#include "replay.h"

#include "game_managers.h"
#include "gamestate.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "save_writing.h"

#include <algorithm>

namespace
{
constexpr int32_t kTypeKey = 225;
constexpr int32_t kFlagsKey = 10117;
constexpr int32_t kDateKey = 10025;
constexpr int32_t kOwnerKey = 10258;
constexpr int32_t kControllerKey = 11435;
constexpr int32_t kVersionKey = 238;
constexpr int32_t kLastRecordedKey = 13027;
constexpr int32_t kInitialKey = 13028;
constexpr int32_t kDeltasKey = 13029;
constexpr int32_t kContextKey = 13030;
constexpr int32_t kForwardKey = 13031;
constexpr int32_t kBackwardKey = 13032;
constexpr uint32_t kNoCountry = 0xFFFFFFFFu;
constexpr int32_t kHoursPerDay = 24;

void WriteKeyUnsigned(CWriter& writer, int32_t key, uint32_t value)
{
    writer.WriteKeyToken(key);
    writer.WriteUnsigned(value);
    writer.WriteLineEnd();
}

void WriteIds(CWriter& writer, int32_t key, const CQelArray<uint32_t>& ids)
{
    if (ids.IsEmpty())
        return;
    writer.WriteUnsignedList(key, ids);
}

// Changes of one kind, from the highest province id down; only ids both states hold.
void RecordKind(CQelArray<uint32_t>& current, const CQelArray<uint32_t>& next, uint8_t type, const CMarrunDate& date,
                CQelArray<SReplayDelta>& deltas)
{
    const int32_t count = std::min({current.GetSize(), next.GetSize(), kReplayMaxProvinces});
    for (int32_t id = count - 1; id >= 0; --id)
    {
        if (current[id] == next[id])
            continue;
        SReplayDelta delta;
        delta.m_Date = date;
        delta.m_Type = type;
        delta.m_Context = static_cast<int16_t>(id);
        delta.m_Forward = next[id];
        delta.m_Backward = current[id];
        deltas.Add(delta);
        current[id] = next[id];
    }
}

// Writes the value into the cursor's arrays when the delta's kind is shown and its province is in them.
void Apply(SReplayState& state, const SReplayDelta& delta, uint32_t value)
{
    CQelArray<uint32_t>& ids = delta.m_Type == 0 ? state.m_Owners : state.m_Controllers;
    if (delta.m_Context >= 0 && delta.m_Context < ids.GetSize())
        ids[delta.m_Context] = value;
}

bool Shows(const SReplayState& state, const SReplayDelta& delta)
{
    return delta.m_Type <= 1 && (state.m_Flags & (1u << delta.m_Type)) != 0;
}
}  // namespace

void SReplayDelta::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(kDateKey);
    m_Date.Write(writer);
    WriteKeyInt(writer, kTypeKey, m_Type);
    if (m_Type > 1)
        return;
    WriteKeyUnsigned(writer, kForwardKey, m_Forward);
    WriteKeyUnsigned(writer, kBackwardKey, m_Backward);
    WriteKeyInt(writer, kContextKey, m_Context);
}

bool SReplayDelta::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kDateKey: return m_Date.Read(reader);
    case kTypeKey:
    {
        std::string text;
        reader.GetStringValue(text);
        int32_t type = 0;
        if (text.size() == 3 && text.front() == '\'' && text.back() == '\'')
            type = static_cast<unsigned char>(text[1]);
        else if (!reader.GetIntValue(type))
            type = 0;
        m_Type = static_cast<uint8_t>(type);
        return true;
    }
    case kForwardKey:
    case kBackwardKey:
        if (m_Type > 1)
            break;
        return reader.GetUnsignedValue(key == kForwardKey ? m_Forward : m_Backward);
    case kContextKey:
    {
        if (m_Type > 1)
            break;
        int32_t context = 0;
        if (!reader.GetIntValue(context) || context < INT16_MIN || context > INT16_MAX)
        {
            m_Context = 0;
            return reader.ReportMalformedToken();
        }
        m_Context = static_cast<int16_t>(context);
        return true;
    }
    default: break;
    }
    reader.ReportUnexpectedToken();
    return false;
}

SReplayState::SReplayState(const CGameState& gameState, uint32_t flags) : m_Flags(flags), m_Date(gameState.GetDate())
{
    const int32_t slots = gameState.GetProvinceSlotCount();
    if (flags & kReplayOwners)
        for (int32_t id = 0; id < slots; ++id)
            m_Owners.Add(kNoCountry);
    if (flags & kReplayControllers)
        for (int32_t id = 0; id < slots; ++id)
            m_Controllers.Add(kNoCountry);
    for (int32_t id = 1; id < slots; ++id)
    {
        const CProvince* province = gameState.GetProvince(id);
        if (!province)
            continue;
        if (flags & kReplayOwners)
            m_Owners[id] = static_cast<uint32_t>(province->m_Owner);
        if (flags & kReplayControllers)
            m_Controllers[id] = static_cast<uint32_t>(province->m_Controller);
    }
}

void SReplayState::RecordChanges(const SReplayState& next, CQelArray<SReplayDelta>& deltas)
{
    const uint32_t flags = m_Flags & next.m_Flags;
    m_Date = next.m_Date;
    if (flags & kReplayOwners)
        RecordKind(m_Owners, next.m_Owners, 0, next.m_Date, deltas);
    if (flags & kReplayControllers)
        RecordKind(m_Controllers, next.m_Controllers, 1, next.m_Date, deltas);
}

void SReplayState::WriteMembers(CWriter& writer) const
{
    WriteKeyUnsigned(writer, kFlagsKey, m_Flags);
    writer.WriteKeyToken(kDateKey);
    m_Date.Write(writer);
    if (m_Flags & kReplayOwners)
        WriteIds(writer, kOwnerKey, m_Owners);
    if (m_Flags & kReplayControllers)
        WriteIds(writer, kControllerKey, m_Controllers);
}

bool SReplayState::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kFlagsKey:
        if (reader.GetUnsignedValue(m_Flags))
            return true;
        m_Flags = 0;
        return false;
    case kDateKey: return m_Date.Read(reader);
    case kOwnerKey: return reader.ReadUnsignedList(m_Owners);
    case kControllerKey: return reader.ReadUnsignedList(m_Controllers);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

CReplay::CReplay(const CGameState& gameState)
    : m_Initial(gameState, 0xFFFFFFFFu), m_LastRecorded(gameState, 0xFFFFFFFFu)
{
}

int32_t CReplay::FindFirstDeltaAtOrAfter(const CMarrunDate& date) const
{
    int32_t low = 0;
    int32_t high = m_Deltas.GetSize();
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (m_Deltas[middle].m_Date.GetHourCount() < date.GetHourCount())
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CReplay::Record(const CGameState& gameState, uint32_t request)
{
    if (request == 0)
        return;
    m_LastRecorded.RecordChanges(SReplayState(gameState, request), m_Deltas);
}

void CReplay::WriteMembers(CWriter& writer) const
{
    WriteKeyInt(writer, kVersionKey, m_Version);
    writer.WriteKeyToken(kInitialKey);
    m_Initial.Write(writer);
    writer.WriteKeyToken(kLastRecordedKey);
    m_LastRecorded.Write(writer);
    if (m_Deltas.IsEmpty())
        return;
    writer.WriteKeyToken(kDeltasKey);
    writer.OpenBlock();
    for (int32_t index = 0; index < m_Deltas.GetSize(); ++index)
    {
        writer.WriteIndent();
        m_Deltas[index].Write(writer);
    }
    writer.CloseBlock();
}

bool CReplay::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kVersionKey: return reader.GetIntValue(m_Version);
    case kInitialKey: return m_Initial.Read(reader);
    case kLastRecordedKey: return m_LastRecorded.Read(reader);
    case kDeltasKey:
    {
        bool good = true;
        SScriptToken item;
        while (reader.NextListItem(item))
        {
            SReplayDelta delta;
            good = delta.Read(reader) && good;
            m_Deltas.Add(delta);
        }
        return good;
    }
    default: reader.ReportUnexpectedToken(); return false;
    }
}

int32_t SReplayCursor::StepForward(const CMarrunDate& target)
{
    if (!m_Replay || m_State.m_Date.GetHourCount() >= target.GetHourCount())
        return 0;
    const int32_t first = m_Replay->FindFirstDeltaAtOrAfter(m_State.m_Date);
    const int32_t last = m_Replay->FindFirstDeltaAtOrAfter(target);
    for (int32_t index = first; index < last; ++index)
    {
        const SReplayDelta& delta = m_Replay->m_Deltas[index];
        if (!Shows(m_State, delta))
            continue;
        m_State.m_Date = delta.m_Date;
        Apply(m_State, delta, delta.m_Forward);
    }
    CMarrunDate end = m_Replay->m_LastRecorded.m_Date;
    end.SetHourCount(end.GetHourCount() + kHoursPerDay);
    const int32_t stop = std::min(target.GetHourCount(), end.GetHourCount());
    if (stop > m_State.m_Date.GetHourCount())
        m_State.m_Date.SetHourCount(stop);
    return last - first;
}

int32_t SReplayCursor::StepBackward(const CMarrunDate& target)
{
    if (!m_Replay || target.GetHourCount() >= m_State.m_Date.GetHourCount())
        return 0;
    const int32_t first = m_Replay->FindFirstDeltaAtOrAfter(m_State.m_Date);
    const int32_t last = m_Replay->FindFirstDeltaAtOrAfter(target);
    for (int32_t index = first - 1; index >= last; --index)
    {
        const SReplayDelta& delta = m_Replay->m_Deltas[index];
        if (!Shows(m_State, delta))
            continue;
        m_State.m_Date = delta.m_Date;
        Apply(m_State, delta, delta.m_Backward);
    }
    const int32_t stop = std::max(target.GetHourCount(), m_Replay->m_Initial.m_Date.GetHourCount());
    if (stop < m_State.m_Date.GetHourCount())
        m_State.m_Date.SetHourCount(stop);
    return first - last;
}
