#include "game_object.h"

#include "parser/reader.h"

void SkipGameObjectValue(CReader& reader)
{
    reader.SkipIfBlock();
}

bool CheckGameObjectBlock(CReader& reader)
{
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        return true;
    return reader.ReportMalformedToken();
}
