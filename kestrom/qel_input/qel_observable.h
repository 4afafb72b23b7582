// Observer lists of the input devices: one list type per observer kind, delivery in list order, and removal
// that is safe while a delivery runs.
#pragma once

#include <cstdint>

// A list of observers of one kind. Entries are linked both ways; an observer removed while a delivery runs is
// only marked, skipped by that delivery and freed when the outermost delivery ends.
//
// Each kind has a process-wide instance count and an optional process-wide class observer. A class-counted list
// counts itself and each of its observers into the instance count; when destroying such a list leaves the count
// at 1, the class observer is taken off the list and deleted.
template <typename TObserver>
class TObservable
{
public:
    struct SEntry
    {
        TObserver* m_Observer;
        SEntry* m_Previous;
        SEntry* m_Next;
        bool m_Removed;
    };

    explicit TObservable(bool classCounted = false) : m_ClassCounted(classCounted)
    {
        if (m_ClassCounted)
            ++s_InstanceCount;
    }

    TObservable(const TObservable&) = delete;
    TObservable& operator=(const TObservable&) = delete;

    virtual ~TObservable()
    {
        if (m_ClassCounted)
        {
            --s_InstanceCount;
            if (s_InstanceCount == 1 && s_ClassObserver)
            {
                TObserver* classObserver = s_ClassObserver;
                s_ClassObserver = nullptr;
                while (SEntry* entry = FindEntry(classObserver))
                    Unlink(entry);
                delete classObserver;
            }
        }
        SEntry* entry = m_Head;
        while (entry)
        {
            SEntry* next = entry->m_Next;
            delete entry;
            entry = next;
        }
    }

    virtual SEntry* AddObserver(TObserver* observer)
    {
        SEntry* entry = new SEntry{observer, m_Tail, nullptr, false};
        if (m_Tail)
            m_Tail->m_Next = entry;
        else
            m_Head = entry;
        m_Tail = entry;
        ++m_Count;
        if (m_ClassCounted)
            ++s_InstanceCount;
        return entry;
    }

    // Removes the first entry of the observer that is not already removed; unknown observers change nothing.
    virtual void RemoveObserver(TObserver* observer)
    {
        SEntry* entry = FindEntry(observer);
        if (!entry)
            return;
        if (m_IterationDepth != 0)
            entry->m_Removed = true;
        else
            Unlink(entry);
        if (m_ClassCounted)
            --s_InstanceCount;
    }

    virtual TObserver* GetClassObservable() { return s_ClassObserver; }

    // Calls notify(observer) for every observer in list order. Observers may add or remove observers meanwhile.
    template <typename TFunction>
    void NotifyObservers(TFunction&& notify)
    {
        ++m_IterationDepth;
        for (SEntry* entry = m_Head; entry; entry = entry->m_Next)
        {
            if (!entry->m_Removed)
                notify(entry->m_Observer);
        }
        if (--m_IterationDepth == 0)
            PurgeRemoved();
    }

    // Entries still linked, marked ones included.
    int32_t GetObserverCount() const { return m_Count; }
    bool IsClassCounted() const { return m_ClassCounted; }

    static int32_t GetInstanceCount() { return s_InstanceCount; }
    // The kind's class observer; the kind owns it (a previous one is deleted).
    static void SetClassObserver(TObserver* observer)
    {
        if (s_ClassObserver != observer)
            delete s_ClassObserver;
        s_ClassObserver = observer;
    }

private:
    SEntry* FindEntry(TObserver* observer) const
    {
        for (SEntry* entry = m_Head; entry; entry = entry->m_Next)
        {
            if (entry->m_Observer == observer && !entry->m_Removed)
                return entry;
        }
        return nullptr;
    }

    void Unlink(SEntry* entry)
    {
        if (entry->m_Previous)
            entry->m_Previous->m_Next = entry->m_Next;
        else
            m_Head = entry->m_Next;
        if (entry->m_Next)
            entry->m_Next->m_Previous = entry->m_Previous;
        else
            m_Tail = entry->m_Previous;
        delete entry;
        --m_Count;
    }

    void PurgeRemoved()
    {
        SEntry* entry = m_Head;
        while (entry)
        {
            SEntry* next = entry->m_Next;
            if (entry->m_Removed)
                Unlink(entry);
            entry = next;
        }
    }

    SEntry* m_Head = nullptr;
    SEntry* m_Tail = nullptr;
    int32_t m_Count = 0;
    int32_t m_IterationDepth = 0;
    bool m_ClassCounted;

    static inline int32_t s_InstanceCount = 0;
    static inline TObserver* s_ClassObserver = nullptr;
};
