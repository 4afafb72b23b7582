#include "qel_gui_factory.h"

#include "log/qel_log.h"
#include "parser/keyword_table.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_gui_file_model.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"
#include "qel_gui_writer.h"
#include "settings/qel_tweakable.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace
{
bool s_OptimizedReload = true;

struct SGuiTweakableRegistrar
{
    SGuiTweakableRegistrar() { RegisterBoolTweakable("GUI.OptimizedReload", &s_OptimizedReload); }
} s_GuiTweakableRegistrar;

// Character by character, up to the first NUL.
std::string ToTypeKey(const std::string& name)
{
    std::string key(name.c_str(), std::strlen(name.c_str()));
    ToLowerInPlace(key);
    return key;
}

// The same into a buffer of the caller's for lookups: one runs for every description resolved. Long names are
// cut, which at worst finds no type.
std::string_view ToTypeKey(const std::string& name, char (&buffer)[128])
{
    const size_t length = std::min(std::strlen(name.c_str()), sizeof(buffer));
    for (size_t index = 0; index < length; ++index)
        buffer[index] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[index])));
    return std::string_view(buffer, length);
}

template <typename TEntry>
const TEntry* FindEntry(const std::vector<TEntry>& entries, int32_t token)
{
    const auto found = std::lower_bound(entries.begin(), entries.end(), token,
                                        [](const TEntry& entry, int32_t value) { return entry.m_Token < value; });
    return found != entries.end() && found->m_Token == token ? &*found : nullptr;
}

// Kept sorted: a new entry goes after the entries of lower or equal token.
template <typename TEntry>
void InsertEntry(std::vector<TEntry>& entries, TEntry&& entry)
{
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry.m_Token,
                                     [](int32_t value, const TEntry& other) { return value < other.m_Token; });
    entries.insert(at, std::move(entry));
}

// Place, line and file of the first definition for a refused duplicate.
const char* DefinitionFile(const SQelGuiFileDesc& desc)
{
    return GetGuiDebugFileName(desc.m_DebugData.Get());
}

int32_t DefinitionLine(const SQelGuiFileDesc& desc)
{
    return GetGuiDebugLine(desc.m_DebugData.Get());
}

void CopyPlace(SQelGuiDebugData* to, const SQelGuiDebugData* from)
{
    if (!to || !from || to == from)
        return;
    to->m_Id = from->m_Id;
    to->m_Line = from->m_Line;
    to->m_File = from->m_File;
}

// The nested description a value holds, if any.
const SQelGuiFileDesc* AsNestedDesc(const CQelAny<32>& value)
{
    if (const SQelGuiFileDesc* desc = value.GetAs<SQelGuiFileDesc>())
        return desc;
    if (const SQelGuiBlockDesc* block = value.GetAs<SQelGuiBlockDesc>())
        return block;
    if (const SQelGuiBlockOverrideDesc* blockOverride = value.GetAs<SQelGuiBlockOverrideDesc>())
        return blockOverride;
    return nullptr;
}

SQelGuiFileDesc* AsNestedDesc(CQelAny<32>& value)
{
    return const_cast<SQelGuiFileDesc*>(AsNestedDesc(static_cast<const CQelAny<32>&>(value)));
}

// A definition read again unchanged takes the places (id, line, file) of the new reading, pairwise.
void UpdateDebugData(SQelGuiFileDesc& registered, const SQelGuiFileDesc& reread)
{
    CopyPlace(registered.m_DebugData.Get(), reread.m_DebugData.Get());
    const int32_t count = std::min(registered.m_Properties.GetSize(), reread.m_Properties.GetSize());
    for (int32_t index = 0; index < count; ++index)
    {
        SQelGuiProperty& mine = registered.m_Properties[index];
        const SQelGuiProperty& theirs = reread.m_Properties[index];
        CopyPlace(mine.m_DebugData.Get(), theirs.m_DebugData.Get());
        SQelGuiFileDesc* nested = AsNestedDesc(mine.m_Value);
        const SQelGuiFileDesc* nestedReread = AsNestedDesc(theirs.m_Value);
        if (nested && nestedReread)
            UpdateDebugData(*nested, *nestedReread);
    }
}

bool IsDataStatementText(const char* text, size_t length)
{
    return length >= 2 && text[0] == '[' && text[length - 1] == ']';
}

// A value in square brackets becomes a data statement property; false, reading nothing, for any other value.
bool ReadDataStatement(CReader& reader, int32_t token, SQelGuiFileDesc& desc, bool allowMultiple, bool callback,
                       SQelGuiDebugData* debugData)
{
    const SScriptToken& value = reader.GetValue();
    const size_t length = static_cast<size_t>(value.GetTextLength());
    if (!IsDataStatementText(value.GetText(), length))
        return false;
    SQelGuiDataPropertyValue statement;
    statement.m_Statement.assign(value.GetText() + 1, length - 2);
    statement.m_Callback = callback;
    return desc.AddDataProperty(token, std::move(statement), allowMultiple, debugData);
}

void WriteIndentedText(CWriter& writer, const std::string& text)
{
    writer.WriteIndent();
    GuiWriteText(writer, text);
}
}  // namespace

bool IsGuiOptimizedReloadOn()
{
    return s_OptimizedReload;
}

CQelArray<TQelGuiFactoryRegistration>& GetPendingFactoryRegistrations()
{
    static CQelArray<TQelGuiFactoryRegistration> s_Registrations;
    return s_Registrations;
}

void ClearPendingFactoryRegistrations()
{
    GetPendingFactoryRegistrations().Clear();
}

// ---------------------------------------------------------------------------------------------------------
// Construction

CQelGuiFactory::CQelGuiFactory(CQelGuiContext* context) : m_Context(context)
{
    for (const TQelGuiFactoryRegistration& registration : GetPendingFactoryRegistrations())
        m_Registrations.Add(nullptr, registration);
    m_Registrations.InvokeAll(this);
}

CQelGuiFactory::~CQelGuiFactory()
{
    // A recursive expansion refers to itself from inside; emptying it lets the last reference end it.
    for (CQelPtr<SQelGuiRecursiveDesc>& recursive : m_RecursiveDescs)
    {
        recursive->m_Resolved = SQelGuiResolvedDesc();
        recursive->m_Optimized = SQelGuiOptimizedDesc();
    }
    m_RecursiveDescs.Clear();
}

void CQelGuiFactory::KeepRecursiveDesc(const CQelPtr<SQelGuiRecursiveDesc>& recursive)
{
    m_RecursiveDescs.Add(recursive);
}

// ---------------------------------------------------------------------------------------------------------
// Entries

bool CQelGuiFactory::RegisterProperty(const SPropertyEntry& entry)
{
    if (FindPropertyEntry(entry.m_Token))
    {
        QEL_LOG_ERROR("Property '%s'(%d) already registered", GetGuiKeywordText(entry.m_Token), entry.m_Token);
        return false;
    }
    SPropertyEntry added = entry;
    added.m_Keyword = GetGuiKeywordText(entry.m_Token);
    const auto at = std::upper_bound(m_PropertyTokens.begin(), m_PropertyTokens.end(), entry.m_Token);
    m_Properties.insert(m_Properties.begin() + (at - m_PropertyTokens.begin()), std::move(added));
    m_PropertyTokens.insert(at, entry.m_Token);
    return true;
}

bool CQelGuiFactory::RegisterWidgetProperty(int32_t token, bool allowMultiple)
{
    SPropertyEntry entry;
    entry.m_Token = token;
    entry.m_IsWidget = true;
    entry.m_AllowMultiple = allowMultiple;
    entry.m_Convert = &ConvertWidgetProperty;
    return RegisterProperty(entry);
}

bool CQelGuiFactory::RegisterCallbackProperty(int32_t token)
{
    SPropertyEntry entry;
    entry.m_Token = token;
    entry.m_IsCallback = true;
    entry.m_AllowMultiple = true;
    return RegisterProperty(entry);
}

bool CQelGuiFactory::RegisterWidget(int32_t token, TCreateWidget create, TOptimizeHook hook, uint32_t widgetTypeId)
{
    if (FindWidgetEntry(token))
    {
        QEL_LOG_ERROR("Widget '%d' already registered", token);
        return false;
    }
    SWidgetEntry entry;
    entry.m_Token = token;
    entry.m_Keyword = GetGuiKeywordText(token);
    entry.m_Create = create;
    entry.m_OptimizeHook = hook;
    entry.m_WidgetTypeId = widgetTypeId;
    InsertEntry(m_Widgets, std::move(entry));
    return true;
}

bool CQelGuiFactory::RegisterGfxType(int32_t token, TCreateGfxType create, TOptimizeHook hook)
{
    if (FindGfxTypeEntry(token))
    {
        QEL_LOG_ERROR("GfxType '%d' already registered", token);
        return false;
    }
    SGfxTypeEntry entry;
    entry.m_Token = token;
    entry.m_Keyword = GetGuiKeywordText(token);
    entry.m_Create = create;
    entry.m_OptimizeHook = hook;
    InsertEntry(m_GfxTypes, std::move(entry));
    return true;
}

void CQelGuiFactory::AddTooltipCallback(const std::string& name, CQelGuiTooltipCallback* callback)
{
    const auto at = std::lower_bound(m_TooltipCallbacks.begin(), m_TooltipCallbacks.end(), name,
                                     [](const auto& entry, const std::string& value) { return entry.first < value; });
    if (at != m_TooltipCallbacks.end() && at->first == name)
        at->second = callback;
    else
        m_TooltipCallbacks.insert(at, {name, CQelPtr<CQelGuiTooltipCallback>(callback)});
}

const CQelGuiFactory::SPropertyEntry* CQelGuiFactory::FindPropertyEntry(int32_t token) const
{
    const auto found = std::lower_bound(m_PropertyTokens.begin(), m_PropertyTokens.end(), token);
    if (found == m_PropertyTokens.end() || *found != token)
        return nullptr;
    return &m_Properties[static_cast<size_t>(found - m_PropertyTokens.begin())];
}

const CQelGuiFactory::SWidgetEntry* CQelGuiFactory::FindWidgetEntry(int32_t token) const
{
    return FindEntry(m_Widgets, token);
}

const CQelGuiFactory::SGfxTypeEntry* CQelGuiFactory::FindGfxTypeEntry(int32_t token) const
{
    return FindEntry(m_GfxTypes, token);
}

CQelGuiTooltipCallback* CQelGuiFactory::FindTooltipCallback(const std::string& name) const
{
    const auto at = std::lower_bound(m_TooltipCallbacks.begin(), m_TooltipCallbacks.end(), name,
                                     [](const auto& entry, const std::string& value) { return entry.first < value; });
    return at != m_TooltipCallbacks.end() && at->first == name ? at->second.Get() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Definitions

template <typename TRecord>
TRecord* CQelGuiFactory::RegisterDefinition(CQelUnorderedMap<std::string, std::unique_ptr<TRecord>>& records,
                                            const std::string& key, const SQelGuiFileDesc& desc,
                                            const std::string& name, bool reload, bool local, const char* kind,
                                            bool& refused)
{
    refused = false;
    const auto [slot, inserted] = records.FindOrInsert(key);
    std::unique_ptr<TRecord>& record = slot->m_Value;
    if (inserted)
    {
        record = std::make_unique<TRecord>();
        record->m_Desc = desc;
        record->m_Name = name;
        m_Changed = true;
    }
    else if (!reload)
    {
        // The first definition stays whole.
        QEL_LOG_ERROR("%s '%s' already registered at '%s'(%d)", kind, name.c_str(), DefinitionFile(record->m_Desc),
                      DefinitionLine(record->m_Desc));
        refused = true;
    }
    else if (IsGuiOptimizedReloadOn() && record->m_Desc == desc)
    {
        UpdateDebugData(record->m_Desc, desc);
    }
    else
    {
        record->m_Desc = desc;
        record->m_Name = name;
        // A local definition is used only in its own file, which is resolved again anyway; it never takes back
        // what another definition of the same load asked for.
        m_Changed = m_Changed || !local;
    }
    return record.get();
}

CQelGuiFactory::STypeDesc* CQelGuiFactory::RegisterType(const SQelGuiFileDesc& desc, const std::string& name,
                                                        const std::string& baseTypeName, const std::string& groupName,
                                                        const std::string& filePath, bool reload, bool local)
{
    bool refused = false;
    STypeDesc* record = RegisterDefinition(m_Types, ToTypeKey(name), desc, name, reload, local, "Type", refused);
    if (refused)
        return record;
    record->m_BaseTypeName = baseTypeName;
    record->m_GroupName = groupName;
    record->m_FilePath = filePath;
    return record;
}

CQelGuiFactory::STemplateDesc* CQelGuiFactory::RegisterTemplate(const SQelGuiNamedFileDesc& desc,
                                                                const std::string& name, bool reload, bool local)
{
    bool refused = false;
    return RegisterDefinition(m_Templates, name, desc, name, reload, local, "Template", refused);
}

void CQelGuiFactory::RegisterGuiAsset(const SQelGuiFileDesc& desc, const std::string& path, bool reload)
{
    RegisterGuiAsset(SQelGuiFileDesc(desc), path, reload);
}

void CQelGuiFactory::RegisterGuiAsset(SQelGuiFileDesc&& desc, const std::string& path, bool reload)
{
    const auto [slot, inserted] = m_Assets.FindOrInsert(path);
    std::unique_ptr<SGuiAsset>& record = slot->m_Value;
    if (inserted)
        record = std::make_unique<SGuiAsset>();
    else if (!reload)
        QEL_LOG_ERROR("GUI asset '%s' already registered", path.c_str());
    record->m_Desc = std::move(desc);
    record->m_Changed = true;
    record->m_Path = path;
}

CQelGuiFactory::STypeDesc* CQelGuiFactory::FindType(const std::string& name) const
{
    if (name.size() >= 128)
        return FindTypeLong(name);
    char buffer[128];
    const std::unique_ptr<STypeDesc>* record = m_Types.FindValue(ToTypeKey(name, buffer));
    return record ? record->get() : nullptr;
}

CQelGuiFactory::STypeDesc* CQelGuiFactory::FindTypeLong(const std::string& name) const
{
    const std::unique_ptr<STypeDesc>* record = m_Types.FindValue(ToTypeKey(name));
    return record ? record->get() : nullptr;
}

CQelGuiFactory::STemplateDesc* CQelGuiFactory::FindTemplate(const std::string& name) const
{
    const std::unique_ptr<STemplateDesc>* record = m_Templates.FindValue(name);
    return record ? record->get() : nullptr;
}

CQelGuiFactory::SGuiAsset* CQelGuiFactory::FindGuiAsset(const std::string& path) const
{
    const std::unique_ptr<SGuiAsset>* record = m_Assets.FindValue(path);
    return record ? record->get() : nullptr;
}

CQelGuiFactory::STypeDesc* CQelGuiFactory::FindTypeByDefinitionId(uint64_t id) const
{
    for (const auto& entry : m_Types)
    {
        const SQelGuiDebugData* debugData = entry.m_Value->m_Desc.m_DebugData.Get();
        if (debugData && debugData->m_Id == id)
            return entry.m_Value.get();
    }
    return nullptr;
}

CQelGuiFactory::STemplateDesc* CQelGuiFactory::FindTemplateByDefinitionId(uint64_t id) const
{
    for (const auto& entry : m_Templates)
    {
        const SQelGuiDebugData* debugData = entry.m_Value->m_Desc.m_DebugData.Get();
        if (debugData && debugData->m_Id == id)
            return entry.m_Value.get();
    }
    return nullptr;
}

const SQelGuiOptimizedDesc* CQelGuiFactory::FindWidgetDefinition(const char* path, const char* name) const
{
    auto findIn = [name](const SGuiAsset& asset) -> const SQelGuiOptimizedDesc* {
        return name ? FindChildByDottedName(asset.m_Optimized, std::string(name)) : &asset.m_Optimized;
    };
    if (path)
    {
        const SGuiAsset* asset = FindGuiAsset(path);
        return asset ? findIn(*asset) : nullptr;
    }
    for (const auto& entry : m_Assets)
    {
        if (const SQelGuiOptimizedDesc* found = findIn(*entry.m_Value))
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Reading properties

bool CQelGuiFactory::ReadProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                                  bool& isWidget, bool& allowMultiple, SQelGuiDebugData* debugData)
{
    const SPropertyEntry* entry = FindPropertyEntry(token);
    if (!entry)
        return false;
    if (entry->m_IsWidget)
    {
        isWidget = true;
        allowMultiple = entry->m_AllowMultiple;
        return true;
    }
    if (entry->m_IsCallback)
    {
        if (!ReadDataStatement(reader, token, desc, entry->m_AllowMultiple, true, debugData))
        {
            QEL_LOG_ERROR("failed reading callback, at line %d in file %s", reader.GetLine(),
                          reader.GetFileName().c_str());
            SkipGuiValueBlock(reader);
        }
        return true;
    }
    if (entry->m_AcceptsData && ReadDataStatement(reader, token, desc, entry->m_AllowMultiple, false, debugData))
        return true;
    if (!entry->m_Read || !entry->m_Read(context, reader, token, desc, entry->m_AllowMultiple, debugData))
    {
        QEL_LOG_ERROR("failed reading property, at line %d in file %s", reader.GetLine(), reader.GetFileName().c_str());
        // A key without a reader still must not leave its block to be read as statements.
        if (!entry->m_Read)
            SkipGuiValueBlock(reader);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writing descriptions

void CQelGuiFactory::WriteDescBody(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc)
{
    for (const std::string& name : desc.m_UsingNames)
    {
        WriteIndentedText(writer, "using = ");
        GuiWriteName(writer, name);
        GuiWriteText(writer, "\n");
    }
    bool notFirst = false;
    for (const SQelGuiProperty& property : desc.m_Properties)
    {
        const SPropertyEntry* entry = FindPropertyEntry(property.m_Token);
        const SQelGuiFileDesc* nested = property.m_Value.GetAs<SQelGuiFileDesc>();
        if (entry && property.m_Value.Holds<SQelGuiDataPropertyValue>())
        {
            writer.WriteIndent();
            GuiWriteKeyString(writer, property.m_Token,
                              "[" + property.m_Value.GetAs<SQelGuiDataPropertyValue>()->m_Statement + "]", true);
            GuiWriteText(writer, "\n");
        }
        else if (entry && entry->m_Write && AsNestedDesc(property.m_Value) != nullptr)
        {
            // Blocks and block overrides are written as whole lines of their own.
            entry->m_Write(context, writer, property);
        }
        else if (entry && entry->m_Write && property.m_Value.Holds<SQelGuiTemplateId>())
        {
            entry->m_Write(context, writer, property);
        }
        else if (entry && entry->m_Write)
        {
            writer.WriteIndent();
            entry->m_Write(context, writer, property);
            GuiWriteText(writer, "\n");
        }
        else if (entry && entry->m_IsWidget)
        {
            if (!nested)
            {
                LogWrongGuiPropertyType();
                QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing SQelGuiMasterDesc property");
            }
            else
            {
                WriteChildDesc(context, writer, *nested, notFirst);
            }
        }
        else if (!entry && property.m_Token == GUI_TOKEN_WIDGET && nested)
        {
            WriteChildDesc(context, writer, *nested, notFirst);
        }
        notFirst = true;
    }
}

void CQelGuiFactory::WriteChildDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc,
                                    bool notFirst)
{
    if (notFirst)
        GuiWriteText(writer, "\n");
    writer.WriteIndent();
    GuiWriteName(writer, desc.m_TypeName);
    GuiWriteText(writer, " = {\n");
    writer.SetDepth(writer.GetDepth() + 1);
    WriteDescBody(context, writer, desc);
    writer.SetDepth(writer.GetDepth() - 1);
    WriteIndentedText(writer, "}\n");
}

void CQelGuiFactory::WriteDescBlock(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc,
                                    const std::string& header)
{
    WriteIndentedText(writer, header + "\n");
    WriteIndentedText(writer, "{\n");
    writer.SetDepth(writer.GetDepth() + 1);
    WriteDescBody(context, writer, desc);
    writer.SetDepth(writer.GetDepth() - 1);
    WriteIndentedText(writer, "}\n");
}

void CQelGuiFactory::WriteTemplateDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiNamedFileDesc& desc)
{
    WriteDescBlock(context, writer, desc, desc.m_TypeName + " " + desc.m_Name);
}

void CQelGuiFactory::WriteBlockDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiNamedFileDesc& desc)
{
    WriteDescBlock(context, writer, desc, desc.m_Name.empty() ? "block" : "block \"" + desc.m_Name + "\"");
}

void CQelGuiFactory::WriteBlockOverrideDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiNamedFileDesc& desc)
{
    WriteDescBlock(context, writer, desc, "blockoverride \"" + desc.m_Name + "\"");
}

// ---------------------------------------------------------------------------------------------------------
// File models

GuiFile::SFile* CQelGuiFactory::AddFileModel(const std::string& path)
{
    CQelPtr<GuiFile::SFile> model(new GuiFile::SFile(path));
    m_FileModels.InsertOrAssign(path, model);
    return model.Get();
}

GuiFile::SFile* CQelGuiFactory::FindFileModel(const std::string& path) const
{
    const CQelPtr<GuiFile::SFile>* model = m_FileModels.FindValue(path);
    return model ? model->Get() : nullptr;
}
