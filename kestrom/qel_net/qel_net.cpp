#include "qel_net.h"

#include "log/qel_log.h"
#include "socket_net_context.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
std::mutex s_ContextsMutex;
std::vector<CNetContext*> s_Contexts;
}  // namespace

CNetContext* CreateNetContext(int32_t backendKind, const SNetCallbacks& callbacks)
{
    if (backendKind != NET_BACKEND_SOCKETS)
        return nullptr;
    CNetContext* context = new CSocketNetContext(callbacks);
    std::lock_guard<std::mutex> lock(s_ContextsMutex);
    s_Contexts.push_back(context);
    return context;
}

bool UnregisterNetContext(CNetContext* context)
{
    std::lock_guard<std::mutex> lock(s_ContextsMutex);
    const auto found = std::find(s_Contexts.begin(), s_Contexts.end(), context);
    if (found == s_Contexts.end())
        return false;
    s_Contexts.erase(found);
    return true;
}

void ReleaseNetContext(CNetContext* context)
{
    if (!context)
        return;
    UnregisterNetContext(context);
    delete context;
}

int32_t GetNetContextCount()
{
    std::lock_guard<std::mutex> lock(s_ContextsMutex);
    return static_cast<int32_t>(s_Contexts.size());
}
