#include "marrun_message_queue.h"

#include "containers/qel_spin_lock.h"
#include "marrun_console_output.h"
#include "qel_program.h"

namespace
{
constexpr size_t kBannerRuleWidth = 16;
constexpr size_t kBannerFrameWidth = 34;

std::atomic<TMarrunMessagePopupMaker> s_PopupMaker{nullptr};
}  // namespace

CMarrunMessage::~CMarrunMessage() = default;

bool CMarrunMessage::Update()
{
    if (!m_Closed)
    {
        PrintMessageBanner(m_Data.m_Title, m_Data.m_Text);
        if (m_Data.m_OnAccept)
            m_Data.m_OnAccept();
        m_Closed = true;
    }
    return !m_Closed;
}

void PrintMessageBanner(const std::string& title, const std::string& text)
{
    const std::string rule(kBannerRuleWidth, '=');
    PrintServerLine(rule + " " + title + " " + rule);
    PrintServerLine(text);
    WriteConsoleLine(std::string(kBannerFrameWidth + title.size(), '='));
    WriteServerLogLine(std::string(kBannerFrameWidth, '='));
    WriteServerLogLine(std::string(title.size(), '='));
}

void SetMessagePopupMaker(TMarrunMessagePopupMaker maker)
{
    s_PopupMaker.store(maker);
}

CMarrunMessage* CreateMessage(const SMarrunMessageData& data)
{
    const CQelProgram* program = GetProgram();
    const TMarrunMessagePopupMaker maker = s_PopupMaker.load();
    if (maker && program && program->HasGraphics())
    {
        if (CMarrunMessage* popup = maker(data))
            return popup;
    }
    return new CMarrunMessage(data);
}

CMarrunMessageQueue::~CMarrunMessageQueue()
{
    Clear();
}

void CMarrunMessageQueue::Post(const SMarrunMessageData& data)
{
    CQelScopedSpinLock lock(m_Lock);
    m_Queued.Add(data);
}

void CMarrunMessageQueue::Process()
{
    {
        CQelScopedSpinLock lock(m_Lock);
        for (const SMarrunMessageData& data : m_Queued)
            m_Active.Add(CreateMessage(data));
        m_Queued.Clear();
    }
    for (int32_t index = m_Active.GetSize() - 1; index >= 0; --index)
    {
        CMarrunMessage* message = m_Active[index];
        if (message->Update())
            continue;
        delete message;
        m_Active[index] = m_Active[m_Active.GetSize() - 1];
        m_Active.EraseAt(m_Active.GetSize() - 1);
    }
}

void CMarrunMessageQueue::Clear()
{
    for (CMarrunMessage* message : m_Active)
        delete message;
    m_Active.Clear();
    CQelScopedSpinLock lock(m_Lock);
    m_Queued.Clear();
}

int32_t CMarrunMessageQueue::GetQueuedCount()
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Queued.GetSize();
}
