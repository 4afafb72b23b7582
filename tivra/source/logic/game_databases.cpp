#include "game_databases.h"

#include "parser/reader.h"

void CCountryDefinitionDatabase::Load()
{
    LoadFile(kTagList);
    StartWatching();
}

void CCountryDefinitionDatabase::LoadFile(const char* path)
{
    // Every change rereads the tag list: the country files themselves are read with the country definitions.
    ReadDatabaseFile(kTagList, [this](const char* key, CReader& reader) {
        CCountryDefinition* definition = GetOrCreateEntry(key);
        reader.GetStringValue(definition->m_File);
    });
}

const CSubUnitDefinition* FindSubUnitDefinitionByIndex(int32_t index)
{
    const CSubUnitDefinitionDataBase* database = TGameDatabaseInstance<CSubUnitDefinitionDataBase>::Get();
    if (!database || index < 0 || index >= database->GetCount())
        return GetNullObject<CSubUnitDefinition>();
    return database->GetByIndex(index);
}
