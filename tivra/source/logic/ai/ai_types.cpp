#include "ai/ai_types.h"

#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/writer.h"
#include "tivra_tokens.h"

using namespace NTivraTokens;

void CAIStrikeTeam::WriteMembers(CWriter& writer) const
{
    writer.WriteIntList(kUnits, m_Units);
    writer.WriteKeyToken(kLeader);
    writer.WriteInt(m_Leader);
    writer.WriteKeyToken(kNominalStrength);
    writer.WriteFixedPoint(m_NominalStrength);
    writer.WriteKeyToken(kStrength);
    writer.WriteFixedPoint(m_Strength);
    writer.WriteKeyToken(kTarget);
    writer.WriteInt64(m_Target);
}

bool CAIStrikeTeam::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kUnits: m_Units.Clear(); return reader.ReadIntList(m_Units);
    case kLeader: return reader.GetIntValue(m_Leader);
    case kNominalStrength: return reader.GetInt64Value(m_NominalStrength);
    case kStrength: return reader.GetInt64Value(m_Strength);
    case kTarget:
        if (!NScriptNumbers::ScanInt64(reader.GetValue(), m_Target))
            return reader.ReportMalformedToken();
        return true;
    default: reader.ReportUnexpectedToken(); return false;
    }
}
