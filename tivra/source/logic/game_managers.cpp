#include "game_managers.h"

#include "parser/reader.h"
#include "parser/writer.h"
#include "save_writing.h"

namespace
{
constexpr int32_t kOwnerKey = 10258;
constexpr int32_t kControllerKey = 11435;
constexpr int32_t kCultureKey = 10228;
constexpr int32_t kReligionKey = 10236;
constexpr int32_t kTradeGoodsKey = 11440;
constexpr int32_t kPopKey = 12436;
constexpr int32_t kTypeKey = 225;
constexpr int32_t kSizeKey = 47;
constexpr int32_t kCivilizationKey = 11814;
constexpr int32_t kBarbarianKey = 11815;
constexpr int32_t kGarrisonKey = 11280;

// One pop entry of a province: its type name and count.
class CPopEntry : public CPersistent
{
public:
    explicit CPopEntry(std::pair<std::string, int32_t>& pop) : m_Pop(pop) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        switch (key)
        {
        case kTypeKey: return reader.GetStringValue(m_Pop.first);
        case kSizeKey: return reader.GetIntValue(m_Pop.second);
        default: reader.ReportUnexpectedToken(); return false;
        }
    }

private:
    std::pair<std::string, int32_t>& m_Pop;
};
}  // namespace

bool CStandInGameManager::ReadMember(CReader& reader, int32_t key)
{
    reader.SkipIfBlock();
    return true;
}

void CProvince::WriteMembers(CWriter& writer) const
{
    if (m_Owner != -1)
        WriteKeyInt(writer, kOwnerKey, m_Owner);
    if (m_Controller != -1)
        WriteKeyInt(writer, kControllerKey, m_Controller);
    WriteKeyText(writer, kCultureKey, m_Culture);
    WriteKeyText(writer, kReligionKey, m_Religion);
    WriteKeyText(writer, kTradeGoodsKey, m_TradeGoods);
    if (m_Civilization != 0)
        WriteKeyInt(writer, kCivilizationKey, m_Civilization);
    if (m_Barbarian != 0)
        WriteKeyInt(writer, kBarbarianKey, m_Barbarian);
    if (m_Garrison != CFixedPoint())
    {
        writer.WriteKeyToken(kGarrisonKey);
        writer.WriteFixedPoint(m_Garrison);
        writer.WriteLineEnd();
    }
    for (const std::pair<std::string, int32_t>& pop : m_Pops)
    {
        writer.WriteKeyToken(kPopKey);
        writer.OpenBlock();
        WriteKeyText(writer, kTypeKey, pop.first);
        WriteKeyInt(writer, kSizeKey, pop.second);
        writer.CloseBlock();
    }
}

bool CProvince::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kOwnerKey: return reader.GetIntValue(m_Owner);
    case kControllerKey: return reader.GetIntValue(m_Controller);
    case kCultureKey: return reader.GetStringValue(m_Culture);
    case kReligionKey: return reader.GetStringValue(m_Religion);
    case kTradeGoodsKey: return reader.GetStringValue(m_TradeGoods);
    case kCivilizationKey: return reader.GetIntValue(m_Civilization);
    case kBarbarianKey: return reader.GetIntValue(m_Barbarian);
    case kGarrisonKey: return reader.GetInt64Value(m_Garrison);
    case kPopKey:
    {
        m_Pops.emplace_back();
        CPopEntry entry(m_Pops.back());
        return entry.Read(reader);
    }
    default: reader.SkipIfBlock(); return true;
    }
}
