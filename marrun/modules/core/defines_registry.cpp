#include "defines_registry.h"

#include "defines_container.h"
#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_gamestate.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "qel_data_factory.h"
#include "settings/qel_console_command.h"

#include <mutex>
#include <vector>

namespace NDefines
{
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, int32_t& value)
{
    return container.ReadIntDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, float& value)
{
    return container.ReadFloatDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, bool& value)
{
    return container.ReadBoolDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, std::string& value)
{
    return container.ReadStringDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CFixedPoint& value)
{
    return container.ReadFixedPointDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CVector2i& value)
{
    return container.ReadVector2iDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CVector2f& value)
{
    return container.ReadVector2fDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CVector4f& value)
{
    return container.ReadVector4fDefine(group, name, value);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CQelArray<float>& value,
                int32_t minimumCount)
{
    return container.ReadFloatArrayDefine(group, name, value, minimumCount);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CQelArray<int32_t>& value,
                int32_t minimumCount)
{
    return container.ReadIntArrayDefine(group, name, value, minimumCount);
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CMarrunDate& value)
{
    return container.ReadSingleDefine(group, name, [&value](const SScriptToken& token) {
        // Parsed aside: a text that is no date leaves the define as it was.
        CMarrunDate parsed = value;
        if (!parsed.Parse(token.GetText()))
            return false;
        value = parsed;
        return true;
    });
}

bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, uint8_t& value)
{
    bool unreadable = false;
    const bool read = container.ReadSingleDefine(group, name, [&](const SScriptToken& token) {
        char character = 0;
        if (!token.GetChar(character))
        {
            unreadable = true;
            return false;
        }
        value = static_cast<uint8_t>(character);
        return true;
    });
    // A colour code that is there but no code clears the colour; a missing one keeps it.
    if (!read && unreadable)
        value = 0;
    return read;
}

bool SetDefineMinimumCount(const SDefineMinimumCount& rule)
{
    CDefineRegistryHelperBase* helper = FindDefineHelper(rule.m_Group, rule.m_Name);
    if (!helper)
    {
        QEL_LOG_ERROR("No define %s::%s to give a fewest item count", rule.m_Group, rule.m_Name);
        return false;
    }
    if (!helper->SetMinimumCount(rule.m_Count))
    {
        QEL_LOG_ERROR("The define %s::%s is no list and takes no fewest item count", rule.m_Group, rule.m_Name);
        return false;
    }
    return true;
}
}  // namespace NDefines

namespace
{
SDefineKey MakeDefineKey(const char* group, const char* name)
{
    return SDefineKey{MurmurHashCString(group), MurmurHashCString(name)};
}

// "GetDefine" of interface statements: the group and the key as texts; other arguments fail without a lookup.
bool GetDefineDataFunction(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const CQelDataValue* groupArgument = args.GetArgument(0);
    const CQelDataValue* keyArgument = args.GetArgument(1);
    const std::string* group = groupArgument ? groupArgument->GetAs<std::string>() : nullptr;
    const std::string* key = keyArgument ? keyArgument->GetAs<std::string>() : nullptr;
    if (!group || !key)
        return false;
    *value = GetDefine(group->c_str(), key->c_str());
    return true;
}

// Its value has the type of the define it names.
const bool s_GetDefineRegistered =
    RegisterGlobalDataGetter("GetDefine", 2, GetInvalidDataTypeId(), &GetDefineDataFunction);
}  // namespace

CDefinesRegistry& GetDefinesRegistry()
{
    // Never destroyed: registrars of other units may still be torn down after this one.
    static CDefinesRegistry* registry = new CDefinesRegistry();
    return *registry;
}

bool RegisterDefine(const char* group, const char* name, NDefines::CDefineRegistryHelperBase* helper)
{
    const SDefineKey key = MakeDefineKey(group, name);
    return GetDefinesRegistry().Insert(key.m_NameHash, key, helper).m_Inserted;
}

bool LoadDefines()
{
    if (IsMultiplayerOrIronmanGameRunning())
    {
        QEL_LOG_ERROR("The defines are not read again while a multiplayer or ironman game runs");
        return false;
    }

    static const char kFolder[] = "common/defines";
    std::vector<std::string> names;
    VfsListFiles(kFolder, names, "txt", -1);

    CDefinesContainer container;
    for (const std::string& name : names)
    {
        const std::string path = std::string(kFolder) + "/" + name;
        CTextLexer lexer(path.c_str(), LEXER_MODE_TEXT);
        CReader reader(&lexer, false);
        container.Read(reader);
    }

    CQelUnorderedMap<std::string, std::string> firstFiles;
    auto checkDuplicate = [&firstFiles](const CDefinesTable& table, const std::string& define) {
        const std::string key = table.GetName() + "::" + define;
        const auto inserted = firstFiles.FindOrInsert(key, table.GetFileName());
        if (!inserted.second)
            QEL_LOG_ERROR("Define '%s' scripted in both '%s' and '%s'", key.c_str(), inserted.first->m_Value.c_str(),
                          table.GetFileName().c_str());
    };
    for (const CDefinesTable* table : container.GetTables())
    {
        for (const CDefinesTable::SSingleValue& entry : table->GetSingleValues())
            checkDuplicate(*table, entry.m_Name);
        for (const CDefinesTable::SArrayValue& entry : table->GetArrayValues())
            checkDuplicate(*table, entry.m_Name);
    }

    // Other threads read the variables under the game-state lock, main-thread code under the interface mutex too.
    std::lock_guard<std::recursive_mutex> interfaceLock(GetInterfaceMutex());
    CGameStateLockGuard gameStateLock(GAME_STATE_ACCESS_INTERFACE, GetThreadExecutionFlag(), MARRUN_GAME_STATE_SITE);
    for (auto& entry : GetDefinesRegistry())
        entry.m_Value->ReadFromContainer(container);

    // The game declares its start date as a define; every game state made from now on starts from it.
    TDefineValue startDate;
    if (FindDefine("NGame", "START_DATE", startDate))
    {
        if (const CMarrunDate* date = startDate.GetAs<CMarrunDate>())
            SetGameStartDate(*date);
        else
            QEL_LOG_ERROR("The define NGame::START_DATE is not a date; the start date is left as it was");
    }
    return true;
}

NDefines::CDefineRegistryHelperBase* FindDefineHelper(const char* group, const char* name)
{
    const CDefinesRegistry& registry = GetDefinesRegistry();
    const auto* slot = registry.Find(MakeDefineKey(group, name));
    return slot->IsEnd() ? nullptr : slot->GetPayload().m_Value;
}

bool FindDefine(const char* group, const char* name, TDefineValue& value)
{
    const NDefines::CDefineRegistryHelperBase* helper = FindDefineHelper(group, name);
    if (!helper)
        return false;
    helper->GetValue(value);
    return true;
}

TDefineValue GetDefine(const char* group, const char* name)
{
    TDefineValue value;
    if (!FindDefine(group, name, value))
    {
        QEL_LOG_ERROR("Unknown define used in GetDefine( '%s', '%s' )", group, name);
        value.Set(int32_t{0});
    }
    return value;
}

bool IsMultiplayerOrIronmanGameRunning()
{
    const CConsoleCommandRegistry* console = CConsoleCommandRegistry::GetGlobal();
    return console && console->IsMultiplayerOrIronmanLocked();
}
