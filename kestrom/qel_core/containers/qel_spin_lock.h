// Busy-wait lock guard for short critical sections around shared tables.
#pragma once

#include <atomic>
#include <cstdint>

class CQelScopedSpinLock
{
public:
    explicit CQelScopedSpinLock(std::atomic<uint32_t>& lockWord) : m_LockWord(&lockWord)
    {
        while (m_LockWord->fetch_or(1u, std::memory_order_acquire) & 1u)
            Pause();
        m_Held = true;
    }

    CQelScopedSpinLock(const CQelScopedSpinLock&) = delete;
    CQelScopedSpinLock& operator=(const CQelScopedSpinLock&) = delete;

    ~CQelScopedSpinLock() { Unlock(); }

    // Releases before the end of the scope; later calls do nothing.
    void Unlock()
    {
        if (!m_Held)
            return;
        m_LockWord->store(0, std::memory_order_release);
        m_Held = false;
    }

private:
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }

    std::atomic<uint32_t>* m_LockWord;
    bool m_Held = false;
};
