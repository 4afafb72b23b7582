#include "qel_social_interface.h"

#include <algorithm>

IQelSocialListener::~IQelSocialListener() = default;

CSocialInterface::~CSocialInterface() = default;

void CSocialInterface::AddListener(IQelSocialListener* listener)
{
    if (listener && !IsListening(listener))
        m_Listeners.push_back(listener);
}

void CSocialInterface::RemoveListener(IQelSocialListener* listener)
{
    std::erase(m_Listeners, listener);
}

bool CSocialInterface::IsListening(const IQelSocialListener* listener) const
{
    return std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end();
}
