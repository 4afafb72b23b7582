// The social object of the shared library (the friends list) and the queue through which social requests run.
// Only what the application and the front end use is here: the application makes and deletes both, drops finished
// friends entries each frame, and the front end lets the queue work each frame.
#pragma once

#include "containers/qel_array.h"

#include <atomic>
#include <cstdint>

class CMarrunFriendEntry
{
public:
    virtual ~CMarrunFriendEntry() = default;

    bool IsFinished() const { return m_Finished; }
    void MarkFinished() { m_Finished = true; }

private:
    bool m_Finished = false;
};

class CMarrunFriends
{
public:
    CMarrunFriends() = default;
    CMarrunFriends(const CMarrunFriends&) = delete;
    CMarrunFriends& operator=(const CMarrunFriends&) = delete;
    ~CMarrunFriends();

    // Takes the entry.
    void Add(CMarrunFriendEntry* entry);
    // Deletes and removes, from last to first, every entry marked finished.
    void RemoveFinishedEntries();
    int32_t GetSize() const { return m_Entries.GetSize(); }

private:
    CQelArray<CMarrunFriendEntry*> m_Entries;
};

class CMarrunSocial
{
public:
    CMarrunSocial() = default;
    CMarrunSocial(const CMarrunSocial&) = delete;
    CMarrunSocial& operator=(const CMarrunSocial&) = delete;
    virtual ~CMarrunSocial();

    CMarrunFriends& GetFriends() { return m_Friends; }

private:
    CMarrunFriends m_Friends;
};

// One social request: started when the queue takes it up, deleted by the queue once it reports finished.
class CMarrunSocialRequest
{
public:
    virtual ~CMarrunSocialRequest() = default;
    virtual void Start() {}
    virtual bool IsFinished() const = 0;
};

class CMarrunSocialRequestQueue
{
public:
    CMarrunSocialRequestQueue() = default;
    CMarrunSocialRequestQueue(const CMarrunSocialRequestQueue&) = delete;
    CMarrunSocialRequestQueue& operator=(const CMarrunSocialRequestQueue&) = delete;
    // Deletes every request, queued or running.
    ~CMarrunSocialRequestQueue();

    // Takes the request; any thread.
    void Push(CMarrunSocialRequest* request);
    int32_t GetQueuedCount();
    int32_t GetRunningCount();

private:
    friend void UpdateSocialRequestQueue(CMarrunSocialRequestQueue& queue);

    CQelArray<CMarrunSocialRequest*> m_Queued;
    CQelArray<CMarrunSocialRequest*> m_Running;
    std::atomic<uint32_t> m_Lock{0};
};

// Starts the queued requests and deletes the finished ones.
void UpdateSocialRequestQueue(CMarrunSocialRequestQueue& queue);
