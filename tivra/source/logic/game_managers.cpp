#include "game_managers.h"

#include "parser/reader.h"

bool CStandInGameManager::ReadMember(CReader& reader, int32_t key)
{
    reader.SkipIfBlock();
    return true;
}

bool CProvince::ReadMember(CReader& reader, int32_t key)
{
    reader.SkipIfBlock();
    return true;
}
