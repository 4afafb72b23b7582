#include "qel_gui_reader.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_factory.h"
#include "qel_gui_file_model.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"

#include <cstring>
#include <limits>

namespace
{
bool IsOpenBrace(const SScriptToken& token)
{
    return token.m_Type == SCRIPT_TOKEN_OPEN_BRACE && !token.m_Quoted;
}

bool IsCloseBrace(const SScriptToken& token)
{
    return token.m_Type == SCRIPT_TOKEN_CLOSE_BRACE && !token.m_Quoted;
}

bool IsSameToken(const SScriptToken& left, const SScriptToken& right)
{
    return left.m_Type == right.m_Type && left.m_Quoted == right.m_Quoted &&
           std::strcmp(left.GetText(), right.GetText()) == 0;
}

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

int64_t GetPosition(const SQelGuiReadState& state)
{
    return state.m_Lexer->GetSource() ? state.m_Lexer->GetSource()->Tell() : 0;
}

void LogReaderErrors(CReader& reader, const SQelGuiReadState& state)
{
    QEL_LOG_ERROR("Error: \"%s\" in file: \"%s\" near line: %d", reader.GetErrorText().c_str(), state.m_Path.c_str(),
                  reader.GetLine());
    reader.ClearErrors();
}

// After a key that no operator followed: the token that came after it, out of the lexer (also when a reader
// keeps it as look-ahead). False at the end of input. When the key's own word came twice the look-ahead already
// holds the token after that, and the token cannot be handed back (canPushBack false).
bool TakeTokenAfterKey(CReader& reader, SScriptToken& token, bool& canPushBack)
{
    CLexer* lexer = reader.GetLexer();
    canPushBack = true;
    if (lexer->HasLookAhead() && lexer->NextToken() == 0)
        return false;
    const SScriptToken& current = lexer->GetCurrentToken();
    if (current.m_Type == SCRIPT_TOKEN_END)
        return false;
    if (IsSameToken(current, reader.GetKey()))
    {
        // The end of input leaves the key as the current token: only a look at what follows tells.
        token = current;
        canPushBack = false;
        return reader.PeekType() != SCRIPT_TOKEN_END;
    }
    token = current;
    return true;
}

// The current token goes back to be read again as the next statement.
void PushBack(CReader& reader)
{
    CLexer* lexer = reader.GetLexer();
    if (!lexer->HasLookAhead())
        lexer->SetLookAhead(1);
}

// A statement whose key needs "=" but has none is reported and skipped: the token after the key is its value
// when it stands on the key's line (a block is skipped whole), else it starts the next statement. A "}" always
// closes the enclosing block. Nothing is taken from another statement.
void SkipStatementWithoutOperator(CReader& reader, const SQelGuiReadState& state, const char* message, bool report)
{
    SScriptToken next;
    bool canPushBack = true;
    const bool hasNext = TakeTokenAfterKey(reader, next, canPushBack);
    if (hasNext && canPushBack && IsCloseBrace(next))
        PushBack(reader);
    else if (hasNext && canPushBack && !IsOpenBrace(next) && reader.GetLine() != state.m_KeyLine)
        PushBack(reader);
    if (report && !canPushBack)
    {
        // The look-ahead holds the next statement, which must not be skipped.
        reader.ReportError(message);
    }
    else if (report)
    {
        // Records the key and skips the block when the lexer stands on its "{".
        reader.ReportErrorAndSkip(message);
    }
    else if (hasNext && canPushBack && IsOpenBrace(next))
    {
        reader.SkipBlock();
    }
}

// Properties, children and "using" need "=" and a value.
bool CheckAssignment(CReader& reader, const SQelGuiReadState& state)
{
    if (!reader.HasOperator())
    {
        SkipStatementWithoutOperator(reader, state, "Statement without '=' skipped", true);
        return false;
    }
    if (reader.GetOperator().m_Type != SCRIPT_TOKEN_EQUALS)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    const SScriptToken& value = reader.GetValue();
    if (IsCloseBrace(value) || value.m_Type == SCRIPT_TOKEN_END)
    {
        reader.ReportErrorAndSkip("Missing value");
        return false;
    }
    return true;
}

// A key a reader does not take: reported and skipped with its value.
void SkipUnexpectedStatement(CReader& reader, const SQelGuiReadState& state, bool report)
{
    if (!reader.HasOperator())
    {
        SkipStatementWithoutOperator(reader, state, "Unexpected token", report);
        return;
    }
    if (report)
        reader.ReportUnexpectedToken();
    else if (IsOpenBrace(reader.GetValue()))
        reader.SkipBlock();
}

// "key name {", "key = name {" or, where the name may be missing, "key {" and "key = {". True with the lexer just
// after the "{"; otherwise reported, with a block that was given skipped.
bool ReadNameAndBrace(CReader& reader, const SQelGuiReadState& state, bool nameRequired, std::string& name)
{
    SScriptToken token;
    if (reader.HasOperator())
    {
        if (reader.GetOperator().m_Type != SCRIPT_TOKEN_EQUALS || reader.GetValue().m_Type == SCRIPT_TOKEN_END)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        token = reader.GetValue();
    }
    else
    {
        bool canPushBack = true;
        if (!TakeTokenAfterKey(reader, token, canPushBack))
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        if (IsCloseBrace(token) && canPushBack)
            PushBack(reader);
    }
    if (IsCloseBrace(token))
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    if (IsOpenBrace(token))
    {
        if (!nameRequired)
        {
            name.clear();
            return true;
        }
        reader.ReportUnexpectedToken();
        return false;
    }
    name = TokenText(token);
    // What follows the name stays to be read again when it is no "{".
    if (reader.PeekType() != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    reader.GetLexer()->NextToken();
    return true;
}

// After a definition header that could not be read: the block that belongs to it goes with it.
void SkipFollowingBlock(CReader& reader)
{
    if (reader.PeekType() != SCRIPT_TOKEN_OPEN_BRACE)
        return;
    reader.GetLexer()->NextToken();
    reader.SkipBlock();
}

// A nested description opens one level deeper; past the limit it is refused and its block skipped.
bool EnterNesting(CReader& reader, SQelGuiReadState& state, SQelGuiDebugData* debugData)
{
    if (state.m_Depth + 1 > GUI_MAX_NESTING)
    {
        QEL_GUI_DEFINITION_ERROR(debugData, "Description nested deeper than %d levels, skipped", GUI_MAX_NESTING);
        reader.SkipBlock();
        return false;
    }
    return true;
}

void ReadNestedDesc(CReader& reader, SQelGuiReadState& state, SQelGuiFileDesc& desc, GuiFile::SGroup* node)
{
    ++state.m_Depth;
    // Room for the first few statements at once: most blocks hold several.
    desc.m_Properties.Reserve(4);
    node->m_Children.Reserve(4);
    SQelGuiFileDescPersistent nested(state, desc, node);
    SQelGuiReadBlock(reader, nested, state, node, true);
    --state.m_Depth;
}

// The node takes the leading text gathered so far and joins the group.
template <typename TNode>
TNode* AddNode(SQelGuiReadState& state, GuiFile::SGroup* group, TNode* node)
{
    node->m_LeadingText = std::move(state.m_LeadingText);
    state.m_LeadingText.clear();
    group->AddChild(node);
    return node;
}

// A refused statement leaves no node; what stood before it goes on to the next one.
void RemoveLastNode(SQelGuiReadState& state, GuiFile::SGroup* group)
{
    if (!group || group->m_Children.IsEmpty())
        return;
    CQelPtr<GuiFile::SNode> node = group->m_Children[group->m_Children.GetSize() - 1];
    group->m_Children.EraseAt(group->m_Children.GetSize() - 1);
    state.m_LeadingText = node->m_LeadingText + state.m_LeadingText;
}

// Scripted variables: defined for the rest of the file, and kept as written in the leading text of the next node.
void ReadScriptedVariable(CReader& reader, SQelGuiReadState& state)
{
    const SScriptToken& name = reader.GetLexer()->GetCurrentToken();
    const int64_t start = GetPosition(state) - name.GetTextLength() - (name.m_Quoted ? 2 : 0);
    reader.GetLexer()->NextToken();
    reader.DefineScriptedVariable();
    const int64_t end = GetPosition(state);
    if (!state.m_InSection && state.m_Data && start >= 0 && end >= start && end <= state.m_Size)
        state.m_LeadingText.append(state.m_Data + start, static_cast<size_t>(end - start));
}

// ---------------------------------------------------------------------------------------------------------
// Sections

// Keys of the sections' own statements.
struct SSectionKeys
{
    int32_t m_Icon = LookupKeywordToken("icon");
    int32_t m_IconSize = LookupKeywordToken("iconsize");
    int32_t m_Texture = LookupKeywordToken("texture");
    int32_t m_FontSize = LookupKeywordToken("fontsize");
    int32_t m_Size = LookupKeywordToken("size");
    int32_t m_Offset = LookupKeywordToken("offset");
    int32_t m_Uv = LookupKeywordToken("uv");
    int32_t m_Format = LookupKeywordToken("format");
    int32_t m_Name = LookupKeywordToken("name");
    int32_t m_Target = LookupKeywordToken("target");
};

const SSectionKeys& GetSectionKeys()
{
    static const SSectionKeys s_Keys;
    return s_Keys;
}

// One "iconsize" block.
class CIconSizeReader : public CPersistent
{
public:
    CIconSizeReader(const SQelGuiReadState& state) : m_State(state) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const SSectionKeys& keys = GetSectionKeys();
        const bool known = key == keys.m_Texture || key == keys.m_FontSize || key == keys.m_Size ||
                           key == keys.m_Offset || key == keys.m_Uv;
        if (!known)
        {
            SkipUnexpectedStatement(reader, m_State, true);
            return false;
        }
        if (!CheckAssignment(reader, m_State))
            return false;
        if (key == keys.m_Texture)
        {
            if (IsGuiScalarValue(reader))
                reader.GetStringValue(m_TexturePath);
        }
        else if (key == keys.m_FontSize)
        {
            if (IsGuiScalarValue(reader))
                reader.GetIntValue(m_Size.m_FontSize);
        }
        else if (key == keys.m_Size)
        {
            ReadGuiIntBlock(reader, m_Size.m_Size, 2, false);
        }
        else if (key == keys.m_Offset)
        {
            ReadGuiIntBlock(reader, m_Size.m_Offset, 2, false);
        }
        else
        {
            // Left, top, right and bottom in the file; left, top, width and height in the icon.
            float corners[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            ReadGuiFloatBlock(reader, corners, 4, true);
            m_Size.m_UvRect[0] = corners[0];
            m_Size.m_UvRect[1] = corners[1];
            m_Size.m_UvRect[2] = corners[2] - corners[0];
            m_Size.m_UvRect[3] = corners[3] - corners[1];
        }
        return true;
    }

    std::string m_TexturePath;
    CQelTextFormatter::SIconSize m_Size;

private:
    const SQelGuiReadState& m_State;
};

// One "format" block.
class CFormatReader : public CPersistent
{
public:
    CFormatReader(const SQelGuiReadState& state) : m_State(state) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const SSectionKeys& keys = GetSectionKeys();
        if (key != keys.m_Name && key != keys.m_Format)
        {
            SkipUnexpectedStatement(reader, m_State, true);
            return false;
        }
        if (!CheckAssignment(reader, m_State) || !IsGuiScalarValue(reader))
            return false;
        reader.GetStringValue(key == keys.m_Name ? m_Name : m_Format);
        return true;
    }

    std::string m_Name;
    std::string m_Format;

private:
    const SQelGuiReadState& m_State;
};

// Reads the brace block of a value into the object, with no nodes: errors in it are logged and cleared there.
bool ReadValueBlock(CReader& reader, SQelGuiReadState& state, CPersistent& object)
{
    if (!IsOpenBrace(reader.GetValue()))
    {
        reader.ReportMalformedToken();
        return false;
    }
    SQelGuiReadBlock(reader, object, state, nullptr, true);
    return true;
}

class SQelGuiTextIconReader : public CPersistent
{
public:
    SQelGuiTextIconReader(SQelGuiReadState& state) : m_State(state) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const SSectionKeys& keys = GetSectionKeys();
        if (key != keys.m_Icon && key != keys.m_IconSize)
        {
            SkipUnexpectedStatement(reader, m_State, true);
            return false;
        }
        if (!CheckAssignment(reader, m_State))
            return false;
        if (key == keys.m_Icon)
        {
            if (IsGuiScalarValue(reader))
                reader.GetStringValue(m_Name);
            return true;
        }
        CIconSizeReader size(m_State);
        if (ReadValueBlock(reader, m_State, size))
            m_Sizes.Add({size.m_TexturePath, size.m_Size});
        return true;
    }

    void AfterRead() override
    {
        CQelTextFormatter& formatter = m_State.m_Context->GetTextFormatter();
        formatter.RemoveIcon(m_Name);
        for (const SSize& size : m_Sizes)
            formatter.AddIconSize(m_Name, size.m_TexturePath, size.m_Size);
    }

private:
    struct SSize
    {
        std::string m_TexturePath;
        CQelTextFormatter::SIconSize m_Size;
    };

    SQelGuiReadState& m_State;
    std::string m_Name;
    CQelArray<SSize> m_Sizes;
};

class SQelGuiTextFormattingReader : public CPersistent
{
public:
    SQelGuiTextFormattingReader(SQelGuiReadState& state) : m_State(state) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key != GetSectionKeys().m_Format)
        {
            // Anything else in the section is passed over silently.
            SkipUnexpectedStatement(reader, m_State, false);
            return true;
        }
        if (!CheckAssignment(reader, m_State))
            return false;
        CFormatReader format(m_State);
        if (ReadValueBlock(reader, m_State, format))
            m_Formats.Add({format.m_Name, format.m_Format});
        return true;
    }

    void AfterRead() override
    {
        CQelTextFormatter& formatter = m_State.m_Context->GetTextFormatter();
        for (const SFormat& format : m_Formats)
        {
            formatter.RemoveFormat(format.m_Name);
            formatter.AddFormat(format.m_Name, format.m_Format);
        }
    }

private:
    struct SFormat
    {
        std::string m_Name;
        std::string m_Format;
    };

    SQelGuiReadState& m_State;
    CQelArray<SFormat> m_Formats;
};

class SQelGuiWidgetSettingsReader : public CPersistent
{
public:
    SQelGuiWidgetSettingsReader(SQelGuiReadState& state, GuiFile::SGroup* node) : m_State(state), m_Node(node) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const SSectionKeys& keys = GetSectionKeys();
        if (key != keys.m_Name && key != keys.m_Target)
        {
            SkipUnexpectedStatement(reader, m_State, true);
            return false;
        }
        if (!CheckAssignment(reader, m_State))
            return false;
        if (key == keys.m_Name)
        {
            if (IsGuiScalarValue(reader))
                reader.GetStringValue(m_Name);
            return true;
        }
        if (!IsOpenBrace(reader.GetValue()))
        {
            reader.ReportMalformedToken();
            return false;
        }
        CQelPtr<SQelGuiDebugData> debugData(new SQelGuiDebugData(m_State.m_KeyLine, m_State.m_File));
        if (!EnterNesting(reader, m_State, debugData.Get()))
            return false;
        CQelGuiWidgetSettingsRegistry::STarget target;
        target.m_Desc.m_DebugData = debugData;
        GuiFile::SWidgetDescription* node =
            AddNode(m_State, m_Node, new GuiFile::SWidgetDescription(debugData->m_Id, false));
        ReadNestedDesc(reader, m_State, target.m_Desc, node);
        target.m_Name = target.m_Desc.GetName();
        m_Targets.Add(std::move(target));
        return true;
    }

    void AfterRead() override
    {
        m_State.m_Context->GetWidgetSettingsRegistry().Register(m_Name, std::move(m_Targets), m_State.m_Reload);
    }

private:
    SQelGuiReadState& m_State;
    GuiFile::SGroup* m_Node;
    std::string m_Name;
    CQelArray<CQelGuiWidgetSettingsRegistry::STarget> m_Targets;
};

// A "types" section with its name: nested sections join their group names with ":".
void ReadTypesSection(CReader& reader, SQelGuiReadState& state, const std::string& outerGroup, GuiFile::SGroup* parent)
{
    std::string name;
    if (!ReadNameAndBrace(reader, state, true, name))
        return;
    CQelPtr<SQelGuiDebugData> debugData(new SQelGuiDebugData(state.m_KeyLine, state.m_File));
    if (!EnterNesting(reader, state, debugData.Get()))
        return;
    GuiFile::STypeCategory* node = AddNode(state, parent, new GuiFile::STypeCategory(name));
    SQelGuiTypesReader types(state, outerGroup.empty() ? name : outerGroup + ":" + name, node);
    ++state.m_Depth;
    SQelGuiReadBlock(reader, types, state, node, true);
    --state.m_Depth;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The block loop

bool SQelGuiReadBlock(CReader& reader, CPersistent& object, SQelGuiReadState& state, GuiFile::SGroup* node, bool braced)
{
    CLexer* lexer = reader.GetLexer();
    bool hadError = false;
    for (;;)
    {
        const int32_t type = reader.PeekType();
        static const std::string kNoRow;
        const CTextLexer::SRowData* row = state.m_Lexer->FindRowData();
        const std::string& rowText = row ? row->m_Text : kNoRow;
        if (node)
        {
            if (state.m_InSection)
                state.m_LeadingText = rowText;
            else
                state.m_LeadingText += rowText;
        }
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            state.m_ClosingRowSize = rowText.size();
            if (node)
            {
                GuiFile::SEndOfList* end =
                    AddNode(state, node, new GuiFile::SEndOfList(type == SCRIPT_TOKEN_CLOSE_BRACE));
                (void)end;
            }
            lexer->NextToken();
            if (braced && type == SCRIPT_TOKEN_END && !state.m_ReportedCutOff)
            {
                // Once per file: every block still open ends here.
                state.m_ReportedCutOff = true;
                reader.ReportError("Block not closed before the end of the file");
            }
            if (!reader.GetErrors().empty())
            {
                LogReaderErrors(reader, state);
                hadError = true;
            }
            if (!hadError)
                object.AfterRead();
            return !hadError;
        }
        const SScriptToken& peeked = lexer->GetCurrentToken();
        if (IsOpenBrace(peeked) || peeked.m_Type == SCRIPT_TOKEN_EQUALS)
        {
            // No statement starts with these: a stray block is skipped whole.
            lexer->NextToken();
            reader.ReportError("Unexpected token");
            reader.SkipBlock();
        }
        else if (peeked.GetText()[0] == '@')
        {
            ReadScriptedVariable(reader, state);
        }
        else
        {
            state.m_KeyLine = reader.GetLine();
            reader.ReadNext();
            object.ReadMember(reader, reader.GetKey().m_Type);
        }
        if (!reader.GetErrors().empty())
        {
            LogReaderErrors(reader, state);
            hadError = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Descriptions

SQelGuiFileDescPersistent::SQelGuiFileDescPersistent(SQelGuiReadState& state, SQelGuiFileDesc& desc,
                                                     GuiFile::SGroup* node)
    : m_State(state), m_Desc(desc), m_Node(node)
{
}

bool SQelGuiFileDescPersistent::Read(CReader& reader)
{
    return SQelGuiReadBlock(reader, *this, m_State, m_Node, true);
}

void SQelGuiFileDescPersistent::Write(CWriter& writer) const
{
    m_State.m_Factory->WriteChildDesc(m_State.m_Context, writer, m_Desc, false);
}

bool SQelGuiFileDescPersistent::ReadMember(CReader& reader, int32_t key)
{
    CQelPtr<SQelGuiDebugData> debugData(new SQelGuiDebugData(m_State.m_KeyLine, m_State.m_File));
    switch (key)
    {
    case GUI_TOKEN_TEMPLATE:
    case GUI_TOKEN_LOCAL_TEMPLATE: ReadTemplate(reader, key == GUI_TOKEN_LOCAL_TEMPLATE, debugData.Get()); break;
    case GUI_TOKEN_USING: ReadUsing(reader, debugData.Get()); break;
    case GUI_TOKEN_BLOCK: ReadBlock(reader, false, debugData.Get()); break;
    case GUI_TOKEN_BLOCKOVERRIDE: ReadBlock(reader, true, debugData.Get()); break;
    default: ReadPropertyOrChild(reader, key, debugData.Get()); break;
    }
    return true;
}

void SQelGuiFileDescPersistent::ReadTemplate(CReader& reader, bool local, SQelGuiDebugData* debugData)
{
    std::string name;
    if (!ReadNameAndBrace(reader, m_State, true, name) || !EnterNesting(reader, m_State, debugData))
        return;
    SQelGuiNamedFileDesc definition;
    definition.m_TypeName = "template";
    definition.m_Name = name;
    definition.m_DebugData = debugData;
    GuiFile::STemplate* node = AddNode(m_State, m_Node, new GuiFile::STemplate(debugData->m_Id, local));
    ReadNestedDesc(reader, m_State, definition, node);
    m_State.m_Factory->RegisterTemplate(definition, name, m_State.m_Reload, local);
    // The marker shares the definition's place, so the file model finds the template through it.
    m_Desc.AddTypedProperty(GUI_TOKEN_TEMPLATE, SQelGuiTemplateId{debugData->m_Id}, true, debugData);
}

void SQelGuiFileDescPersistent::ReadUsing(CReader& reader, SQelGuiDebugData* debugData)
{
    if (!CheckAssignment(reader, m_State) || !IsGuiScalarValue(reader))
        return;
    std::string name;
    reader.GetStringValue(name);
    m_Desc.m_UsingNames.Add(name);
    m_Desc.AddTypedProperty(GUI_TOKEN_USING, SQelGuiUsing{name}, true, debugData);
    AddNode(m_State, m_Node, new GuiFile::SUsing(name));
}

void SQelGuiFileDescPersistent::ReadBlock(CReader& reader, bool isOverride, SQelGuiDebugData* debugData)
{
    std::string name;
    if (!ReadNameAndBrace(reader, m_State, isOverride, name) || !EnterNesting(reader, m_State, debugData))
        return;
    if (isOverride)
    {
        SQelGuiBlockOverrideDesc blockOverride;
        blockOverride.m_TypeName = "blockoverride";
        blockOverride.m_Name = name;
        blockOverride.m_DebugData = debugData;
        GuiFile::SBlockOverride* node = AddNode(m_State, m_Node, new GuiFile::SBlockOverride(debugData->m_Id));
        ReadNestedDesc(reader, m_State, blockOverride, node);
        m_Desc.AddTypedProperty(GUI_TOKEN_BLOCKOVERRIDE, std::move(blockOverride), true, debugData);
        return;
    }
    SQelGuiBlockDesc block;
    block.m_TypeName = "block";
    block.m_Name = name;
    block.m_DebugData = debugData;
    GuiFile::SBlock* node = AddNode(m_State, m_Node, new GuiFile::SBlock(debugData->m_Id));
    ReadNestedDesc(reader, m_State, block, node);
    m_Desc.AddTypedProperty(GUI_TOKEN_BLOCK, std::move(block), true, debugData);
}

void SQelGuiFileDescPersistent::ReadPropertyOrChild(CReader& reader, int32_t key, SQelGuiDebugData* debugData)
{
    if (!CheckAssignment(reader, m_State))
        return;
    bool isWidget = false;
    bool allowMultiple = false;
    const int32_t before = m_Desc.m_Properties.GetSize();
    const bool quoted = reader.GetValue().m_Quoted != 0;
    if (m_State.m_Factory->ReadProperty(m_State.m_Context, reader, key, m_Desc, isWidget, allowMultiple, debugData))
    {
        if (isWidget)
            ReadChild(reader, GetGuiKeywordText(key), key, allowMultiple, debugData);
        else if (m_Desc.m_Properties.GetSize() > before)
            AddNode(m_State, m_Node, new GuiFile::SProperty(debugData->m_Id, key, quoted));
        return;
    }
    // Any other key is a child whose kind or type the factory checks when it resolves it.
    ReadChild(reader, TokenText(reader.GetKey()), GUI_TOKEN_WIDGET, true, debugData);
}

void SQelGuiFileDescPersistent::ReadChild(CReader& reader, const std::string& typeName, int32_t token,
                                          bool allowMultiple, SQelGuiDebugData* debugData)
{
    SQelGuiFileDesc child;
    child.m_TypeName = typeName;
    child.m_DebugData = debugData;
    if (!IsOpenBrace(reader.GetValue()))
    {
        // The short form: a child that only applies the one template named.
        std::string name;
        reader.GetStringValue(name);
        child.m_UsingNames.Add(name);
        if (m_Desc.AddTypedProperty(token, std::move(child), allowMultiple, debugData))
            AddNode(m_State, m_Node, new GuiFile::SWidgetDescription(debugData->m_Id, true));
        return;
    }
    if (!EnterNesting(reader, m_State, debugData))
        return;
    GuiFile::SWidgetDescription* node =
        AddNode(m_State, m_Node, new GuiFile::SWidgetDescription(debugData->m_Id, false));
    ReadNestedDesc(reader, m_State, child, node);
    if (!m_Desc.AddTypedProperty(token, std::move(child), allowMultiple, debugData))
        RemoveLastNode(m_State, m_Node);
}

// ---------------------------------------------------------------------------------------------------------
// Types sections

SQelGuiTypesReader::SQelGuiTypesReader(SQelGuiReadState& state, std::string groupName, GuiFile::SGroup* node)
    : m_State(state), m_GroupName(std::move(groupName)), m_Node(node)
{
}

bool SQelGuiTypesReader::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case GUI_TOKEN_TYPE: ReadType(reader, false); return true;
    case GUI_TOKEN_LOCAL_TYPE: ReadType(reader, true); return true;
    case GUI_TOKEN_TYPES: ReadTypesSection(reader, m_State, m_GroupName, m_Node); return true;
    default: SkipUnexpectedStatement(reader, m_State, true); return false;
    }
}

void SQelGuiTypesReader::ReadType(CReader& reader, bool local)
{
    // "type", the name, an optional "=", the base and a block.
    SScriptToken nameToken;
    bool canPushBack = true;
    if (reader.HasOperator() || !TakeTokenAfterKey(reader, nameToken, canPushBack))
    {
        reader.ReportUnexpectedToken();
        SkipFollowingBlock(reader);
        return;
    }
    if (IsOpenBrace(nameToken) || IsCloseBrace(nameToken))
    {
        if (IsCloseBrace(nameToken) && canPushBack)
            PushBack(reader);
        reader.ReportUnexpectedToken();
        return;
    }
    CLexer* lexer = reader.GetLexer();
    if (reader.PeekType() == SCRIPT_TOKEN_EQUALS)
        lexer->NextToken();
    const int32_t baseType = reader.PeekType();
    if (baseType == SCRIPT_TOKEN_OPEN_BRACE || baseType == SCRIPT_TOKEN_CLOSE_BRACE || baseType == SCRIPT_TOKEN_END ||
        baseType == SCRIPT_TOKEN_EQUALS)
    {
        // Reported at the token that stands where the base belongs, then its block goes.
        reader.ReportError("Unexpected token");
        SkipFollowingBlock(reader);
        return;
    }
    lexer->NextToken();
    const std::string baseName = TokenText(lexer->GetCurrentToken());
    if (reader.PeekType() != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return;
    }
    lexer->NextToken();
    CQelPtr<SQelGuiDebugData> debugData(new SQelGuiDebugData(m_State.m_KeyLine, m_State.m_File));
    if (!EnterNesting(reader, m_State, debugData.Get()))
        return;
    SQelGuiFileDesc desc;
    desc.m_TypeName = baseName;
    desc.m_DebugData = debugData;
    GuiFile::SType* node = AddNode(m_State, m_Node, new GuiFile::SType(debugData->m_Id, local));
    ReadNestedDesc(reader, m_State, desc, node);
    m_State.m_Factory->RegisterType(desc, TokenText(nameToken), baseName, m_GroupName, m_State.m_Path, m_State.m_Reload,
                                    local);
}

// ---------------------------------------------------------------------------------------------------------
// The file

CAssetFactoryGUI::CAssetFactoryGUI(SQelGuiReadState& state, GuiFile::SFile* model)
    : m_State(state), m_Model(model), m_TopReader(state, m_TopDesc, model)
{
    m_TopDesc.m_DebugData = new SQelGuiDebugData(1, state.m_File);
}

bool CAssetFactoryGUI::Read(CReader& reader)
{
    return SQelGuiReadBlock(reader, *this, m_State, m_Model, false);
}

bool CAssetFactoryGUI::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case GUI_TOKEN_TEXTICON:
    case GUI_TOKEN_TEXTFORMATTING:
    case GUI_TOKEN_WIDGETSETTINGS: ReadSection(reader, key); return true;
    case GUI_TOKEN_TYPES: ReadTypesSection(reader, m_State, std::string(), m_Model); return true;
    default: return m_TopReader.ReadMember(reader, key);
    }
}

void CAssetFactoryGUI::AfterRead()
{
    if (m_TopDesc.m_Properties.IsEmpty() && m_TopDesc.m_UsingNames.IsEmpty())
        return;
    m_State.m_Factory->RegisterGuiAsset(std::move(m_TopDesc), m_State.m_Path, m_State.m_Reload);
}

void CAssetFactoryGUI::ReadSection(CReader& reader, int32_t key)
{
    // The "=" may be left out before a section's block.
    SScriptToken open;
    bool canPushBack = true;
    if (reader.HasOperator())
    {
        if (reader.GetOperator().m_Type != SCRIPT_TOKEN_EQUALS)
        {
            reader.ReportUnexpectedToken();
            return;
        }
        open = reader.GetValue();
    }
    else if (!TakeTokenAfterKey(reader, open, canPushBack))
    {
        reader.ReportUnexpectedToken();
        return;
    }
    if (!IsOpenBrace(open) || !canPushBack)
    {
        if (IsCloseBrace(open) && canPushBack && !reader.HasOperator())
            PushBack(reader);
        reader.ReportUnexpectedToken();
        return;
    }
    CQelPtr<GuiFile::SSection> section;
    if (key == GUI_TOKEN_TEXTICON)
        section = new GuiFile::STextIcon();
    else if (key == GUI_TOKEN_TEXTFORMATTING)
        section = new GuiFile::STextFormatting();
    else
        section = new GuiFile::SWidgetSettings();
    section->m_HasEquals = reader.HasOperator();
    AddNode(m_State, m_Model, section.Get());
    const int64_t bodyStart = GetPosition(m_State);

    m_State.m_InSection = true;
    if (key == GUI_TOKEN_TEXTICON)
    {
        SQelGuiTextIconReader icon(m_State);
        SQelGuiReadBlock(reader, icon, m_State, section.Get(), true);
    }
    else if (key == GUI_TOKEN_TEXTFORMATTING)
    {
        SQelGuiTextFormattingReader formatting(m_State);
        SQelGuiReadBlock(reader, formatting, m_State, section.Get(), true);
    }
    else
    {
        SQelGuiWidgetSettingsReader settings(m_State, section.Get());
        SQelGuiReadBlock(reader, settings, m_State, section.Get(), true);
    }
    m_State.m_InSection = false;

    // The body is kept as written, from after "{" to the white space before the closing "}".
    const bool closed =
        section->HasEndOfList() &&
        static_cast<const GuiFile::SEndOfList&>(*section->m_Children[section->m_Children.GetSize() - 1]).m_ClosingBrace;
    const int64_t bodyEnd = GetPosition(m_State) - (closed ? 1 : 0) - static_cast<int64_t>(m_State.m_ClosingRowSize);
    if (m_State.m_Data && bodyStart >= 0 && bodyEnd >= bodyStart && bodyEnd <= m_State.m_Size)
        section->m_Body.assign(m_State.m_Data + bodyStart, static_cast<size_t>(bodyEnd - bodyStart));
}

// ---------------------------------------------------------------------------------------------------------

bool ReadGuiFileFromMemory(CQelGuiContext& context, const std::string& path, const char* data, size_t size, bool reload)
{
    if (size >= 3 && static_cast<uint8_t>(data[0]) == 0xEF && static_cast<uint8_t>(data[1]) == 0xBB &&
        static_cast<uint8_t>(data[2]) == 0xBF)
    {
        data += 3;
        size -= 3;
    }
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    {
        QEL_LOG_ERROR("GUI file '%s' is too large to read (%zu bytes)", path.c_str(), size);
        return false;
    }
    // Read in place; the lexer never writes to its source.
    CMemoryFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(data)), static_cast<int32_t>(size));
    file.SetName(path);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);

    SQelGuiReadState state;
    state.m_Context = &context;
    state.m_Factory = &context.GetFactory();
    state.m_Reload = reload;
    state.m_Path = path;
    state.m_File = new SQelGuiSharedFilename(path);
    state.m_Lexer = &lexer;
    state.m_Data = data;
    state.m_Size = static_cast<int64_t>(size);

    GuiFile::SFile* model = context.GetFactory().AddFileModel(path);
    CAssetFactoryGUI asset(state, model);
    return asset.Read(reader);
}
