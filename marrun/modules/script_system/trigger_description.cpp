#include "trigger_description.h"

#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "saved_event_targets.h"

namespace NMarrunTriggerDescription
{
namespace
{
// The trigger of the root record: an AND of nothing, shared by every tree and never destroyed.
const CAndTrigger& GetEmptyAnd()
{
    static const CAndTrigger* s_Empty = new CAndTrigger();
    return *s_Empty;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Tree

CDefaultVisitor::CDefaultVisitor()
{
    m_Record.m_Trigger = &GetEmptyAnd();
    m_Record.m_NodeKind = ETriggerDescriptionNodeKind::And;
}

CDefaultVisitor::CDefaultVisitor(const STriggerDescriptionRecord& record, int32_t met) : m_Record(record), m_Met(met)
{
}

CDefaultVisitor::~CDefaultVisitor()
{
    for (CDefaultVisitor* child : m_Children)
        delete child;
}

void CDefaultVisitor::AddLeaf(const STriggerDescriptionRecord& record, bool met)
{
    m_Children.Add(new CDefaultVisitor(record, met ? 1 : 0));
}

CVisitorInterface* CDefaultVisitor::AddNode(const STriggerDescriptionRecord& record)
{
    auto* node = new CDefaultVisitor(record, 0);
    m_Children.Add(node);
    return node;
}

void CDefaultVisitor::SetResult(bool met)
{
    m_Met = met ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Merging

CAllTriggerVisitor::CAllTriggerVisitor(const STriggerDescriptionRecord& record, const std::string* location)
    : m_Record(record), m_Location(location)
{
}

CAllTriggerVisitor* CAllTriggerVisitor::FindOrAddChild(const STriggerDescriptionRecord& record)
{
    for (CAllTriggerVisitor& child : m_Children)
    {
        if (child.m_Record.m_Trigger != record.m_Trigger)
            continue;
        if (child.m_Record.m_SecondScope == record.m_SecondScope && child.m_Record.m_ThirdScope == record.m_ThirdScope)
            return &child;
        // One line shows the condition for every member, with the values of the first.
        const char* where = m_Location && !m_Location->empty() ? m_Location->c_str() : "???";
        const char* name = !record.m_CustomText.empty() ? record.m_CustomText.c_str()
                           : record.m_Trigger           ? record.m_Trigger->GetName()
                                                        : nullptr;
        if (name)
            QEL_LOG_ERROR("%s: Scope dependent values in localization inside an any trigger; consider using a "
                          "custom_tooltip; at %s",
                          name, where);
        else
            QEL_LOG_ERROR("Scope dependent values in localization inside an any trigger; consider using a "
                          "custom_tooltip; at %s",
                          where);
        return &child;
    }
    return &m_Children.Add(CAllTriggerVisitor(record, m_Location));
}

void CAllTriggerVisitor::Merge(bool met)
{
    m_Result = m_HasResult ? (m_Result && met) : met;
    m_HasResult = true;
}

void CAllTriggerVisitor::AddLeaf(const STriggerDescriptionRecord& record, bool met)
{
    FindOrAddChild(record)->Merge(met);
}

CVisitorInterface* CAllTriggerVisitor::AddNode(const STriggerDescriptionRecord& record)
{
    return FindOrAddChild(record);
}

void CAllTriggerVisitor::SetResult(bool met)
{
    Merge(met);
}

void CAllTriggerVisitor::Replay(CVisitorInterface& target) const
{
    CVisitorInterface* node = target.AddNode(m_Record);
    for (const CAllTriggerVisitor& child : m_Children)
        child.Replay(*node);
    node->SetResult(m_Result);
}
}  // namespace NMarrunTriggerDescription

bool DescribeInTopScope(const CMarrunTrigger& trigger, const CMarrunTopScope& top,
                        NMarrunTriggerDescription::CVisitorInterface& visitor)
{
    CSavedEventTargets saved(&top);
    return trigger.Describe(top.GetRoot(), nullptr, top, saved, false, visitor);
}
