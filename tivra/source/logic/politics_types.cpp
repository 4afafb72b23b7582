#include "politics_types.h"

CLaw::CLaw() : m_Group(GetNullObject<CLawGroup>())
{
}

CInvention::CInvention() : m_Table(GetNullObject<CTechnologyTable>())
{
}
