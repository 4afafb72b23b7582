#include "qel_gui_file_model.h"

#include "containers/qel_robin_hood_table.h"
#include "files/file.h"
#include "log/qel_log.h"
#include "parser/writer.h"
#include "qel_gui_context.h"
#include "qel_gui_factory.h"
#include "qel_gui_file_desc.h"
#include "qel_gui_values.h"
#include "qel_gui_writer.h"

#include <algorithm>
#include <vector>

namespace GuiFile
{
namespace
{
// Definition ids are handed out in order, so their low bits spread them over the table as well as any hash, and
// the nodes of one file land next to each other.
struct SDefinitionIdHash
{
    uint32_t operator()(uint64_t id) const { return static_cast<uint32_t>(id); }
};

using TNodeIndex = CQelUnorderedMap<uint64_t, SNode*, SDefinitionIdHash>;

// Nodes by definition id. It holds no reference: a node leaves it when it goes, so that files read again do not
// keep the nodes of every earlier read alive. Never destroyed: nodes may outlive the static objects.
TNodeIndex& GetNodeIndex()
{
    static TNodeIndex* s_Index = new TNodeIndex();
    return *s_Index;
}

std::string Tabs(int32_t depth)
{
    return std::string(depth > 0 ? static_cast<size_t>(depth) : 0, '\t');
}

std::string TrimLine(const std::string& text, size_t start, size_t end)
{
    while (start < end && std::string_view(" \t\r\n").find(text[start]) != std::string_view::npos)
        ++start;
    while (end > start && std::string_view(" \t\r\n").find(text[end - 1]) != std::string_view::npos)
        --end;
    return text.substr(start, end - start);
}

std::string QuotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A name in a header, quoted when it would not read back bare.
std::string HeaderName(const std::string& name)
{
    return IsBareGuiWord(name) ? name : QuotedName(name);
}

const SQelGuiProperty* FindPropertyById(const SQelGuiFileDesc& desc, uint64_t id)
{
    for (const SQelGuiProperty& property : desc.m_Properties)
    {
        if (property.m_DebugData && property.m_DebugData->m_Id == id)
            return &property;
    }
    return nullptr;
}

int32_t FindPropertyIndexById(const SQelGuiFileDesc& desc, uint64_t id)
{
    for (int32_t index = 0; index < desc.m_Properties.GetSize(); ++index)
    {
        const SQelGuiProperty& property = desc.m_Properties[index];
        if (property.m_DebugData && property.m_DebugData->m_Id == id)
            return index;
    }
    return -1;
}

// The nested description a group node stands for, by the kind of the property's value.
const SQelGuiFileDesc* GetNestedDesc(const SQelGuiProperty& property)
{
    if (const SQelGuiFileDesc* desc = property.m_Value.GetAs<SQelGuiFileDesc>())
        return desc;
    if (const SQelGuiBlockDesc* block = property.m_Value.GetAs<SQelGuiBlockDesc>())
        return block;
    if (const SQelGuiBlockOverrideDesc* blockOverride = property.m_Value.GetAs<SQelGuiBlockOverrideDesc>())
        return blockOverride;
    return nullptr;
}

bool IsGroupValue(const SQelGuiProperty& property)
{
    return GetNestedDesc(property) || property.m_Value.Holds<SQelGuiTemplateId>();
}

SGroup* MakeGroupNode(const SQelGuiProperty& property)
{
    const uint64_t id = property.m_DebugData->m_Id;
    if (property.m_Value.Holds<SQelGuiBlockDesc>())
        return new SBlock(id);
    if (property.m_Value.Holds<SQelGuiBlockOverrideDesc>())
        return new SBlockOverride(id);
    if (property.m_Value.Holds<SQelGuiTemplateId>())
        return new STemplate(id, false);
    return new SWidgetDescription(id, false);
}

bool HasChildWithId(const SGroup& group, uint64_t id)
{
    for (const CQelPtr<SNode>& child : group.m_Children)
    {
        if (child->m_DefinitionId == id)
            return true;
    }
    return false;
}

bool HasMatchingPropertyNode(const SGroup& group, const SQelGuiProperty& property, bool repeatable)
{
    for (const CQelPtr<SNode>& child : group.m_Children)
    {
        if (child->GetKind() != ENodeKind::Property)
            continue;
        const SProperty& node = static_cast<const SProperty&>(*child);
        if ((node.m_Token == property.m_Token && !repeatable) || node.m_DefinitionId == property.m_DebugData->m_Id)
            return true;
    }
    return false;
}

// Before the first child widget; else before the end-of-list node; at the front of an empty group.
int32_t FindPropertyInsertPosition(const SGroup& group)
{
    for (int32_t index = 0; index < group.m_Children.GetSize(); ++index)
    {
        if (group.m_Children[index]->GetKind() == ENodeKind::WidgetDescription)
            return index;
    }
    return std::max(group.m_Children.GetSize() - 1, 0);
}

// Right after the node of the nearest earlier property that holds a nested description, when it has one.
int32_t FindGroupInsertPosition(const SGroup& group, const SQelGuiFileDesc& desc, int32_t propertyIndex)
{
    for (int32_t index = propertyIndex - 1; index >= 0; --index)
    {
        const SQelGuiProperty& earlier = desc.m_Properties[index];
        if (!earlier.m_DebugData || !GetNestedDesc(earlier))
            continue;
        for (int32_t child = 0; child < group.m_Children.GetSize(); ++child)
        {
            if (group.m_Children[child]->m_DefinitionId == earlier.m_DebugData->m_Id)
                return child + 1;
        }
        break;
    }
    return FindPropertyInsertPosition(group);
}

std::string NewLeadingText()
{
    return "\r\n" + Tabs(GetWriteDepth());
}

void InsertNode(SGroup& group, int32_t position, SNode* node, int32_t token)
{
    group.m_Children.Insert(position, CQelPtr<SNode>(node));
    QEL_LOG_DEBUG("Added GuiFile node for: %s", GetGuiKeywordText(token));
}

void AddMissingNodes(CQelGuiContext* context, const SQelGuiFileDesc& desc, SGroup& group)
{
    CQelGuiFactory& factory = context->GetFactory();
    for (int32_t index = 0; index < desc.m_Properties.GetSize(); ++index)
    {
        const SQelGuiProperty& property = desc.m_Properties[index];
        if (!property.m_DebugData || property.m_DebugData->m_Id == kNoDefinition)
            continue;
        const uint64_t id = property.m_DebugData->m_Id;
        if (IsGroupValue(property))
        {
            if (HasChildWithId(group, id))
                continue;
            SNode* node = FindIndexedNode(id);
            if (!node)
            {
                SGroup* made = MakeGroupNode(property);
                made->m_LeadingText = NewLeadingText();
                SEndOfList* end = new SEndOfList(true);
                end->m_LeadingText = NewLeadingText();
                made->AddChild(end);
                node = made;
            }
            InsertNode(group, FindGroupInsertPosition(group, desc, index), node, property.m_Token);
            continue;
        }
        if (property.m_Value.Holds<SQelGuiUsing>())
            continue;
        const CQelGuiFactory::SPropertyEntry* entry = factory.FindPropertyEntry(property.m_Token);
        const bool repeatable = entry && entry->m_AllowMultiple;
        if (HasMatchingPropertyNode(group, property, repeatable))
            continue;
        SNode* node = FindIndexedNode(id);
        if (!node)
        {
            node = new SProperty(id, property.m_Token, !IsBareGuiTextKey(property.m_Token));
            node->m_LeadingText = NewLeadingText();
        }
        InsertNode(group, FindPropertyInsertPosition(group), node, property.m_Token);
    }
}

// Child widgets in the order of the description, so that widgets reordered in the editor are written so.
void ReorderWidgetNodes(const SQelGuiFileDesc& desc, SGroup& group)
{
    std::vector<int32_t> places;
    std::vector<std::pair<int32_t, CQelPtr<SNode>>> nodes;
    for (int32_t index = 0; index < group.m_Children.GetSize(); ++index)
    {
        const CQelPtr<SNode>& child = group.m_Children[index];
        if (child->GetKind() != ENodeKind::WidgetDescription)
            continue;
        places.push_back(index);
        const int32_t position = FindPropertyIndexById(desc, child->m_DefinitionId);
        nodes.emplace_back(position < 0 ? desc.m_Properties.GetSize() : position, child);
    }
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    for (size_t index = 0; index < places.size(); ++index)
        group.m_Children[places[index]] = nodes[index].second;
}

// A nested block of a group node whose source had none (a short-form child given content in the editor).
void CloseGroupWithoutEndNode(CWriter& writer)
{
    GuiWriteText(writer, "\r\n" + Tabs(writer.GetDepth()) + "}");
}
}  // namespace

int32_t& GetWriteDepth()
{
    static int32_t s_Depth = -1;
    return s_Depth;
}

SNode* FindIndexedNode(uint64_t definitionId)
{
    SNode* const* node = GetNodeIndex().FindValue(definitionId);
    return node ? *node : nullptr;
}

int32_t GetIndexedNodeCount()
{
    return GetNodeIndex().GetSize();
}

// ---------------------------------------------------------------------------------------------------------
// Nodes

SNode::SNode(uint64_t definitionId) : m_DefinitionId(definitionId)
{
    if (definitionId != kNoDefinition)
        GetNodeIndex().InsertOrAssign(definitionId, this);
}

SNode::~SNode()
{
    if (m_DefinitionId == kNoDefinition)
        return;
    TNodeIndex& index = GetNodeIndex();
    SNode* const* entry = index.FindValue(m_DefinitionId);
    if (entry && *entry == this)
        index.Erase(m_DefinitionId);
}

void SNode::ReindentLeadingText(int32_t depth)
{
    std::string result;
    size_t start = 0;
    for (;;)
    {
        const size_t lineEnd = m_LeadingText.find('\n', start);
        if (lineEnd == std::string::npos)
            break;
        result += TrimLine(m_LeadingText, start, lineEnd);
        result += "\r\n";
        result += Tabs(depth);
        start = lineEnd + 1;
    }
    // What follows the last line end is the old indentation, or a comment that ends the file.
    result += TrimLine(m_LeadingText, start, m_LeadingText.size());
    m_LeadingText = std::move(result);
}

void SNode::WriteLeadingText(CWriter& writer) const
{
    // Statements that shared a line stay apart; a comment at the end of the previous line keeps a space.
    const bool startsLine = !m_LeadingText.empty() && (m_LeadingText[0] == '\r' || m_LeadingText[0] == '\n');
    if (!startsLine && writer.GetFile()->Tell() > 0)
        GuiWriteText(writer, " ");
    GuiWriteText(writer, m_LeadingText);
}

void SGroup::SetDepth(int32_t depth)
{
    ReindentLeadingText(depth);
    for (CQelPtr<SNode>& child : m_Children)
        child->SetDepth(depth + 1);
}

bool SGroup::HasEndOfList() const
{
    return !m_Children.IsEmpty() && m_Children[m_Children.GetSize() - 1]->GetKind() == ENodeKind::EndOfList;
}

bool SFile::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    WriteChildren(context, writer, desc, *this, true);
    return true;
}

bool STypeCategory::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    WriteLeadingText(writer);
    WriteGroup(context, writer, desc, *this, "types " + HeaderName(m_GroupName), true, false);
    return true;
}

bool SType::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    const CQelGuiFactory::STypeDesc* type = context->GetFactory().FindTypeByDefinitionId(m_DefinitionId);
    if (!type)
        return false;
    WriteLeadingText(writer);
    const std::string header = std::string(m_Local ? "local_type " : "type ") + HeaderName(type->m_Name) + " = " +
                               HeaderName(type->m_Desc.m_TypeName) + " ";
    WriteGroup(context, writer, type->m_Desc, *this, header, false, true);
    return true;
}

bool STemplate::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    const SQelGuiProperty* marker = FindPropertyById(desc, m_DefinitionId);
    const SQelGuiTemplateId* templateId = marker ? marker->m_Value.GetAs<SQelGuiTemplateId>() : nullptr;
    const CQelGuiFactory::STemplateDesc* found =
        templateId ? context->GetFactory().FindTemplateByDefinitionId(templateId->m_Id) : nullptr;
    if (!found)
        return false;
    WriteLeadingText(writer);
    const std::string header = std::string(m_Local ? "local_template " : "template ") + HeaderName(found->m_Name);
    WriteGroup(context, writer, found->m_Desc, *this, header, true, true);
    return true;
}

bool SBlock::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    const SQelGuiProperty* property = FindPropertyById(desc, m_DefinitionId);
    const SQelGuiBlockDesc* block = property ? property->m_Value.GetAs<SQelGuiBlockDesc>() : nullptr;
    if (!block)
        return false;
    WriteLeadingText(writer);
    // A block without a name reads back the same without the empty quotes.
    const std::string header = block->m_Name.empty() ? "block" : "block " + QuotedName(block->m_Name);
    WriteGroup(context, writer, *block, *this, header, true, true);
    return true;
}

bool SBlockOverride::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    const SQelGuiProperty* property = FindPropertyById(desc, m_DefinitionId);
    const SQelGuiBlockOverrideDesc* blockOverride =
        property ? property->m_Value.GetAs<SQelGuiBlockOverrideDesc>() : nullptr;
    if (!blockOverride)
        return false;
    WriteLeadingText(writer);
    WriteGroup(context, writer, *blockOverride, *this, "blockoverride " + QuotedName(blockOverride->m_Name), true,
               true);
    return true;
}

bool SWidgetDescription::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    const SQelGuiProperty* property = FindPropertyById(desc, m_DefinitionId);
    const SQelGuiFileDesc* nested = property ? property->m_Value.GetAs<SQelGuiFileDesc>() : nullptr;
    if (!nested)
        return false;
    WriteLeadingText(writer);
    const std::string header = HeaderName(nested->m_TypeName) + " = ";
    if (m_ShortForm && nested->m_Properties.IsEmpty() && nested->m_UsingNames.GetSize() == 1)
    {
        GuiWriteText(writer, header + HeaderName(nested->m_UsingNames[0]));
        return true;
    }
    if (HasEndOfList())
    {
        WriteGroup(context, writer, *nested, *this, header, false, true);
        return true;
    }
    // A short-form child that gained content: its using name becomes a statement of the block.
    GuiWriteText(writer, header + "{");
    writer.SetDepth(writer.GetDepth() + 1);
    for (const std::string& name : nested->m_UsingNames)
        GuiWriteText(writer, "\r\n" + Tabs(GetWriteDepth() + 1) + "using = " + HeaderName(name));
    WriteChildren(context, writer, *nested, *this, true);
    writer.SetDepth(writer.GetDepth() - 1);
    CloseGroupWithoutEndNode(writer);
    return true;
}

bool SSection::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    WriteLeadingText(writer);
    GuiWriteText(writer, std::string(GetKeyword()) + (m_HasEquals ? " = {" : " {"));
    std::string body;
    body.reserve(m_Body.size());
    for (size_t index = 0; index < m_Body.size(); ++index)
    {
        if (m_Body[index] == '\r' && index + 1 < m_Body.size() && m_Body[index + 1] == '\n')
            continue;
        if (m_Body[index] == '\n')
            body += '\r';
        body += m_Body[index];
    }
    GuiWriteText(writer, body);
    if (HasEndOfList())
        m_Children[m_Children.GetSize() - 1]->Write(context, writer, desc);
    else
        CloseGroupWithoutEndNode(writer);
    return true;
}

bool SProperty::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    const CQelGuiFactory::SPropertyEntry* entry = context->GetFactory().FindPropertyEntry(m_Token);
    if (!entry)
        return false;
    const SQelGuiProperty* found = nullptr;
    for (const SQelGuiProperty& property : desc.m_Properties)
    {
        if ((property.m_Token == m_Token && !entry->m_AllowMultiple) ||
            (property.m_DebugData && property.m_DebugData->m_Id == m_DefinitionId))
        {
            found = &property;
            break;
        }
    }
    if (!found)
        return false;
    WriteLeadingText(writer);
    if (const std::string* text = found->m_Value.GetAs<std::string>())
    {
        GuiWriteKeyString(writer, m_Token, *text, m_Quoted != 0);
        return true;
    }
    if (const SQelGuiDataPropertyValue* data = found->m_Value.GetAs<SQelGuiDataPropertyValue>())
    {
        GuiWriteKeyString(writer, m_Token, "[" + data->m_Statement + "]", m_Quoted != 0);
        return true;
    }
    if (entry->m_Write)
        entry->m_Write(context, writer, *found);
    return true;
}

bool SUsing::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    for (const std::string& name : desc.m_UsingNames)
    {
        if (name != m_Name)
            continue;
        WriteLeadingText(writer);
        GuiWriteText(writer, "using = " + HeaderName(m_Name));
        return true;
    }
    return false;
}

bool SEndOfList::Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    if (!m_ClosingBrace)
    {
        // The end of the file: only what stood after the last statement, never a separator of its own.
        if (!m_LeadingText.empty())
            WriteLeadingText(writer);
        return true;
    }
    WriteLeadingText(writer);
    GuiWriteText(writer, "}");
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

void WriteChildren(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc, SGroup& group,
                   bool addMissing)
{
    int32_t& depth = GetWriteDepth();
    ++depth;
    if (addMissing)
        AddMissingNodes(context, desc, group);
    ReorderWidgetNodes(desc, group);
    // Copies: a node may sit in two groups, and writing never changes this list.
    for (int32_t index = 0; index < group.m_Children.GetSize(); ++index)
    {
        const CQelPtr<SNode> child = group.m_Children[index];
        child->SetDepth(depth);
        child->Write(context, writer, desc);
    }
    --depth;
}

void WriteGroup(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc, SGroup& group,
                const std::string& header, bool newLineBeforeBrace, bool addMissing)
{
    GuiWriteText(writer, header);
    if (newLineBeforeBrace)
        GuiWriteText(writer, "\r\n" + Tabs(writer.GetDepth()));
    GuiWriteText(writer, "{");
    writer.SetDepth(writer.GetDepth() + 1);
    WriteChildren(context, writer, desc, group, addMissing);
    writer.SetDepth(writer.GetDepth() - 1);
}
}  // namespace GuiFile
