// Questions and notices for the player: any thread posts a message description, the main thread turns each into a
// message once per frame. Without graphics a message is printed to the console and the dedicated-server log and
// accepted at once; with graphics the interface's popup maker shows it as a window.
#pragma once

#include "containers/qel_array.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct SMarrunMessageData
{
    std::string m_Title;
    std::string m_Text;
    std::string m_AcceptText;
    std::string m_DeclineText;
    // Each may be empty.
    std::function<void()> m_OnAccept;
    std::function<void()> m_OnDecline;
    // When set, the message closes as soon as it answers false.
    std::function<bool()> m_KeepOpen;
};

// The console form of a message.
class CMarrunMessage
{
public:
    explicit CMarrunMessage(const SMarrunMessageData& data) : m_Data(data) {}
    virtual ~CMarrunMessage();
    CMarrunMessage(const CMarrunMessage&) = delete;
    CMarrunMessage& operator=(const CMarrunMessage&) = delete;

    // False when the message is finished. The console form prints itself once, runs the accept action and is done.
    virtual bool Update();

    const SMarrunMessageData& GetData() const { return m_Data; }
    bool IsClosed() const { return m_Closed; }

protected:
    SMarrunMessageData m_Data;
    bool m_Closed = false;
};

// The banner of a message on the console and in the dedicated-server log: a title line, the text and a closing
// line of "=" as wide as the title line (which the log takes as two lines, 34 "=" and one "=" per title character).
void PrintMessageBanner(const std::string& title, const std::string& text);

// The interface's maker of popup windows; null leaves every message in the console form.
using TMarrunMessagePopupMaker = CMarrunMessage* (*)(const SMarrunMessageData& data);
void SetMessagePopupMaker(TMarrunMessagePopupMaker maker);
// A popup when the program runs with graphics and a popup maker is set, else the console form.
CMarrunMessage* CreateMessage(const SMarrunMessageData& data);

class CMarrunMessageQueue
{
public:
    CMarrunMessageQueue() = default;
    ~CMarrunMessageQueue();
    CMarrunMessageQueue(const CMarrunMessageQueue&) = delete;
    CMarrunMessageQueue& operator=(const CMarrunMessageQueue&) = delete;

    // Any thread: a copy of the description waits for the next Process.
    void Post(const SMarrunMessageData& data);
    // Main thread, once per frame: the waiting descriptions become messages in posting order, then every message
    // that reports itself finished is deleted.
    void Process();
    // Deletes the messages and the waiting descriptions.
    void Clear();

    int32_t GetActiveCount() const { return m_Active.GetSize(); }
    CMarrunMessage* GetActive(int32_t index) const { return m_Active[index]; }
    int32_t GetQueuedCount();

private:
    CQelArray<CMarrunMessage*> m_Active;
    // Guarded by the spin lock; the active messages belong to the main thread.
    CQelArray<SMarrunMessageData> m_Queued;
    std::atomic<uint32_t> m_Lock{0};
};
