#include "effect_description_visitor.h"

#include "log/qel_log.h"

SEffectDescriptionData& CMarrunEffectDescriptionVisitor::AppendLine()
{
    return m_Lines.Add(SEffectDescriptionData());
}

void CMarrunEffectDescriptionVisitor::AddLine(const void* first, const void* second, const void* third,
                                              const void* data, const char* key, const char* secondText)
{
    SEffectDescriptionData& line = AppendLine();
    line.m_Objects[0] = first;
    line.m_Objects[1] = second;
    line.m_Objects[2] = third;
    line.m_Data = data;
    if (key)
        line.m_Key = key;
    if (secondText)
        line.m_SecondText = secondText;
}

void CMarrunEffectDescriptionVisitor::AddLineVariant(const void* first, const void* second, const void* third,
                                                     const void* data, const char* key, const char* secondText)
{
    AddLine(first, second, third, data, key, secondText);
    m_Lines[m_Lines.GetSize() - 1].m_LineVariant = true;
}

void CMarrunEffectDescriptionVisitor::OpenBlock(const void* object, uint8_t value, const char* key)
{
    SEffectDescriptionData& line = AppendLine();
    line.m_BlockStart = true;
    line.m_BlockValue = value;
    if (key)
        line.m_Key = key;
    m_OpenBlocks.Add(SEffectDescriptionDataListStackItem{object, value});
}

void CMarrunEffectDescriptionVisitor::OpenBlockVariant(const void* object, uint8_t value, const char* key)
{
    OpenBlock(object, value, key);
    m_Lines[m_Lines.GetSize() - 1].m_BlockVariant = true;
}

void CMarrunEffectDescriptionVisitor::CloseBlock()
{
    AppendLine().m_BlockEnd = true;
    if (!m_OpenBlocks.IsEmpty())
        m_OpenBlocks.EraseAt(m_OpenBlocks.GetSize() - 1);
}

void CMarrunEffectDescriptionVisitor::CloseBlockVariant()
{
    CloseBlock();
    m_Lines[m_Lines.GetSize() - 1].m_BlockVariant = true;
}

void CMarrunEffectDescriptionVisitor::AddMarker(const void* object)
{
    SEffectDescriptionData& line = AppendLine();
    line.m_Marker = true;
    line.m_Objects[0] = object;
}

void CMarrunEffectDescriptionVisitor::RemoveLastLine()
{
    if (!m_Lines.IsEmpty())
        m_Lines.EraseAt(m_Lines.GetSize() - 1);
}

void CMarrunEffectDescriptionVisitor::AddValue(const char* operation, const char* name,
                                               CQelDataLocalizeKeyValuePair&& pair)
{
    if (m_Lines.IsEmpty())
    {
        QEL_LOG_ERROR("Effect description: %s '%s' without a line to add it to", operation, name ? name : "");
        return;
    }
    SEffectDescriptionData& line = m_Lines[m_Lines.GetSize() - 1];
    if (!line.m_Values)
        line.m_Values = std::make_unique<std::vector<CQelDataLocalizeKeyValuePair>>();
    line.m_Values->push_back(std::move(pair));
}

void CMarrunEffectDescriptionVisitor::AddIntValue(const char* name, int32_t value)
{
    AddValue("AddIntValue", name, CQelDataLocalizeKeyValuePair::MakeInt(name ? name : "", value));
}

void CMarrunEffectDescriptionVisitor::AddFixedPointValue(const char* name, CFixedPoint value)
{
    AddValue("AddFixedPointValue", name, CQelDataLocalizeKeyValuePair::MakeFixedPoint(name ? name : "", value));
}

void CMarrunEffectDescriptionVisitor::AddTextValue(const char* name, const std::string& text)
{
    AddValue("AddTextValue", name, CQelDataLocalizeKeyValuePair::MakeText(name ? name : "", text));
}
