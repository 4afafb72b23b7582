#include "coat_of_arms_types.h"

#include "parser/reader.h"

void SkipCoatOfArmsValue(CReader& reader)
{
    reader.SkipIfBlock();
}

bool SCoatOfArmsRenderDescription::ReadMember(CReader& reader, int32_t key)
{
    SkipCoatOfArmsValue(reader);
    return true;
}
