#include "provincetemplate.h"

#include "world_data.h"

CProvinceTemplate::CProvinceTemplate(int32_t id) : CMarrunProvinceTemplate(id), m_Area(GetNullObject<CAreaDefinition>())
{
}

bool CProvinceTemplate::IsValid() const
{
    return this != GetNullObject<CProvinceTemplate>();
}
