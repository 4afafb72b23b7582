#include "diplomacy_status.h"

#include "containers/qel_null_object.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "tivra_tokens.h"

using namespace NTivraTokens;

namespace
{
constexpr int64_t kNoOpinionRaw = -5000;
constexpr int32_t kFirstDayOfYearOne = CMarrunDate::HOURS_AT_YEAR_ZERO + 365 * 24;

// Written only when its year is after 1.
void WriteDateAfterYearOne(CWriter& writer, int32_t key, const CMarrunDate& date)
{
    if (date.GetYear() <= 1)
        return;
    writer.WriteKeyToken(key);
    date.Write(writer);
}

void WriteIfSet(CWriter& writer, int32_t key, int32_t value)
{
    if (value == 0)
        return;
    writer.WriteKeyToken(key);
    writer.WriteInt(value);
}

void WriteIfSet(CWriter& writer, int32_t key, bool value)
{
    if (!value)
        return;
    writer.WriteKeyToken(key);
    writer.WriteBool(value);
}
}  // namespace

CMarrunDate MakeFirstDayOfYearOne()
{
    CMarrunDate date;
    date.SetHourCount(kFirstDayOfYearOne);
    return date;
}

bool CDiplomacyOpinion::ReadMember(CReader& reader, int32_t key)
{
    reader.SkipIfBlock();
    return true;
}

CDiplomacyStatus::CDiplomacyStatus() : m_LastDiplomatSent(MakeFirstDayOfYearOne()), m_LastWar(MakeFirstDayOfYearOne())
{
}

CDiplomacyStatus::CDiplomacyStatus(int32_t firstCountry, int32_t secondCountry) : CDiplomacyStatus()
{
    m_FirstCountry = firstCountry;
    m_SecondCountry = secondCountry;
    m_CachedOpinion = CFixedPoint::FromRaw(kNoOpinionRaw);
}

const CDiplomacyStatus* CDiplomacyStatus::GetNullStatus()
{
    return TQelNullObject<CDiplomacyStatus>::Get();
}

void CDiplomacyStatus::Reset()
{
    for (std::shared_ptr<CDiplomaticRelation>& relation : m_Relations)
        relation.reset();
    m_Opinions.Clear();
    m_Counter = 0;
    m_SmallCounter = 0;
    m_WarScore = 0;
    m_Import = 0;
    m_Export = 0;
    m_Neighbour = false;
    m_MilitaryAccess = false;
    m_LastDiplomatSent = MakeFirstDayOfYearOne();
    m_LastWar = MakeFirstDayOfYearOne();
    m_Cache = nullptr;
    m_CachedOpinion = CFixedPoint::FromRaw(kNoOpinionRaw);
}

void CDiplomacyStatus::WriteMembers(CWriter& writer) const
{
    for (const CDiplomacyOpinion& opinion : m_Opinions)
    {
        writer.WriteKeyToken(kOpinion);
        opinion.Write(writer);
    }
    WriteDateAfterYearOne(writer, kLastSendDiplomat, m_LastDiplomatSent);
    WriteDateAfterYearOne(writer, kLastWar, m_LastWar);
    WriteIfSet(writer, kWarScore, m_WarScore);
    WriteIfSet(writer, kImport, m_Import);
    WriteIfSet(writer, kExport, m_Export);
    WriteIfSet(writer, kNeighbour, m_Neighbour);
    WriteIfSet(writer, kMilitaryAccess, m_MilitaryAccess);
}

bool CDiplomacyStatus::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kOpinion: m_Opinions.Add(CDiplomacyOpinion()); return m_Opinions[m_Opinions.GetSize() - 1].Read(reader);
    case kLastSendDiplomat: return m_LastDiplomatSent.Read(reader);
    case kLastWar: return m_LastWar.Read(reader);
    case kWarScore: return reader.GetIntValue(m_WarScore);
    case kImport: return reader.GetIntValue(m_Import);
    case kExport: return reader.GetIntValue(m_Export);
    case kNeighbour: return reader.GetBoolValue(m_Neighbour);
    case kMilitaryAccess: return reader.GetBoolValue(m_MilitaryAccess);
    default: reader.ReportUnexpectedToken(); return false;
    }
}
