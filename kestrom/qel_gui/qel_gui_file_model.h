// The file model of a .gui file: one node per statement with the white space and comments that stood before it,
// written back against the current descriptions so that comments and layout survive an editor's save.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>

class CQelGuiContext;
class CWriter;
struct SQelGuiFileDesc;

namespace GuiFile
{
// The definition id of nodes that stand for no definition.
constexpr uint64_t kNoDefinition = ~0ull;

enum class ENodeKind : int32_t
{
    File,
    TypeCategory,
    Type,
    Template,
    Block,
    BlockOverride,
    WidgetDescription,
    TextIcon,
    TextFormatting,
    WidgetSettings,
    Property,
    Using,
    EndOfList,
};

struct SNode : public CQelRefCounted
{
    // A node with a definition id is found again by it in the node index while it lives.
    explicit SNode(uint64_t definitionId);
    ~SNode() override;
    SNode(const SNode&) = delete;
    SNode& operator=(const SNode&) = delete;

    virtual ENodeKind GetKind() const = 0;
    // Writes the statement against the description it stands in; false, writing nothing at all, when its
    // definition is gone.
    virtual bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) = 0;
    virtual void SetDepth(int32_t depth) { ReindentLeadingText(depth); }

    // Each line of the leading text trimmed and ended with CR LF and one tab per level; the old indentation
    // after the last line end is dropped.
    void ReindentLeadingText(int32_t depth);
    // The leading text, with a space in front when the statement shares the line of what was written before.
    void WriteLeadingText(CWriter& writer) const;

    uint64_t m_DefinitionId;
    std::string m_LeadingText;
};

struct SGroup : public SNode
{
    using SNode::SNode;

    void SetDepth(int32_t depth) override;
    void AddChild(SNode* child) { m_Children.Add(CQelPtr<SNode>(child)); }
    bool HasEndOfList() const;

    CQelArray<CQelPtr<SNode>> m_Children;
};

struct SFile : public SGroup
{
    explicit SFile(std::string path) : SGroup(kNoDefinition), m_Path(std::move(path)) {}
    ENodeKind GetKind() const override { return ENodeKind::File; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    std::string m_Path;
};

struct STypeCategory : public SGroup
{
    explicit STypeCategory(std::string groupName) : SGroup(kNoDefinition), m_GroupName(std::move(groupName)) {}
    ENodeKind GetKind() const override { return ENodeKind::TypeCategory; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    // As written after "types": the inner name only for nested sections.
    std::string m_GroupName;
};

struct SType : public SGroup
{
    SType(uint64_t definitionId, bool local) : SGroup(definitionId), m_Local(local) {}
    ENodeKind GetKind() const override { return ENodeKind::Type; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    // Written back with "local_type".
    bool m_Local;
};

struct STemplate : public SGroup
{
    STemplate(uint64_t definitionId, bool local) : SGroup(definitionId), m_Local(local) {}
    ENodeKind GetKind() const override { return ENodeKind::Template; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    bool m_Local;
};

struct SBlock : public SGroup
{
    using SGroup::SGroup;
    ENodeKind GetKind() const override { return ENodeKind::Block; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;
};

struct SBlockOverride : public SGroup
{
    using SGroup::SGroup;
    ENodeKind GetKind() const override { return ENodeKind::BlockOverride; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;
};

// A child widget or a block property.
struct SWidgetDescription : public SGroup
{
    SWidgetDescription(uint64_t definitionId, bool shortForm) : SGroup(definitionId), m_ShortForm(shortForm) {}
    ENodeKind GetKind() const override { return ENodeKind::WidgetDescription; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    // Written as a kind, "=" and one template name: no block and no end-of-list node.
    bool m_ShortForm;
};

// A "texticon", "textformatting" or "widgetsettings" section, written back as it was read: its statements
// belong to other registries and have no nodes of their own.
struct SSection : public SGroup
{
    SSection() : SGroup(kNoDefinition) {}
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;
    virtual const char* GetKeyword() const = 0;

    // The text between the section's braces, up to the white space before its closing brace.
    std::string m_Body;
    bool m_HasEquals = true;
};

struct STextIcon : public SSection
{
    ENodeKind GetKind() const override { return ENodeKind::TextIcon; }
    const char* GetKeyword() const override { return "texticon"; }
};

struct STextFormatting : public SSection
{
    ENodeKind GetKind() const override { return ENodeKind::TextFormatting; }
    const char* GetKeyword() const override { return "textformatting"; }
};

struct SWidgetSettings : public SSection
{
    ENodeKind GetKind() const override { return ENodeKind::WidgetSettings; }
    const char* GetKeyword() const override { return "widgetsettings"; }
};

struct SProperty : public SNode
{
    SProperty(uint64_t definitionId, int32_t token, bool quoted)
        : SNode(definitionId), m_Token(token), m_Quoted(quoted ? 1 : 0)
    {
    }
    ENodeKind GetKind() const override { return ENodeKind::Property; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    int32_t m_Token;
    // The value was a quoted string.
    uint8_t m_Quoted;
};

struct SUsing : public SNode
{
    explicit SUsing(std::string name) : SNode(kNoDefinition), m_Name(std::move(name)) {}
    ENodeKind GetKind() const override { return ENodeKind::Using; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;

    std::string m_Name;
};

struct SEndOfList : public SNode
{
    explicit SEndOfList(bool closingBrace) : SNode(kNoDefinition), m_ClosingBrace(closingBrace ? 1 : 0) {}
    ENodeKind GetKind() const override { return ENodeKind::EndOfList; }
    bool Write(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc) override;
    void SetDepth(int32_t depth) override { ReindentLeadingText(depth - 1); }

    // False at the end of the file.
    uint8_t m_ClosingBrace;
};

// Raises the write depth, adds nodes for properties that have none (when asked), puts the child widgets into
// the description's order and writes every child.
void WriteChildren(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc, SGroup& group,
                   bool addMissing);
// The header, "{" (on a line of its own when asked) and the children; the end-of-list child closes it.
void WriteGroup(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc, SGroup& group,
                const std::string& header, bool newLineBeforeBrace, bool addMissing);

// The process-wide depth of the group being written: -1 before a file, 0 for the file's own statements.
int32_t& GetWriteDepth();
// The living node of a definition id, or null.
SNode* FindIndexedNode(uint64_t definitionId);
int32_t GetIndexedNodeCount();
}  // namespace GuiFile
