#include "event_types.h"

CEffectLocalization::CEffectLocalization(int32_t index, const std::string& key)
    : TGameObject<CEffectLocalization>(index, key)
{
    m_Groups.Add(SGroup{"default"});
}
