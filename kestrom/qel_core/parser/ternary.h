// Case-insensitive ternary search tree from text keys to stored value pointers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Key folding of the tree: ASCII letters compare without case; every other byte as it is.
struct STernaryTrait
{
    static char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
};

// Links and values are atomics so that Find may run on any thread while one writer at a time inserts
// (the owner serialises writers): a node is complete before the link to it is published, and nothing
// a reader can reach is freed by Insert. Clear and EndBulkInsert must not run beside readers.
template <typename TValue, typename TTrait = STernaryTrait>
class CTernary
{
public:
    struct SNode
    {
        explicit SNode(char split) : m_Split(split) {}

        std::atomic<TValue*> m_Value{nullptr};
        char m_Split;
        std::atomic<SNode*> m_Lower{nullptr};
        std::atomic<SNode*> m_Higher{nullptr};
        std::atomic<SNode*> m_Equal{nullptr};
    };

    CTernary() = default;
    CTernary(const CTernary&) = delete;
    CTernary& operator=(const CTernary&) = delete;

    virtual ~CTernary() { CTernary::Clear(); }

    virtual TValue* Find(const std::string& key) const { return CTernary::Find(key.c_str()); }

    // Null when no key ends at this text; the empty text is never a key.
    virtual TValue* Find(const char* key) const { return FindNoVirtual(key); }

    virtual void BeginBulkInsert() { m_BulkInsert = true; }

    // Inserts the collected keys middle ones first, so that keys that arrive sorted still give a shallow tree.
    virtual void EndBulkInsert()
    {
        m_BulkInsert = false;
        // Stable: equal keys keep their arrival order, later ones after the earlier.
        std::stable_sort(m_Pending.begin(), m_Pending.end(),
                         [](const SPendingEntry& a, const SPendingEntry& b) { return a.m_Key < b.m_Key; });
        const int32_t count = static_cast<int32_t>(m_Pending.size());
        int32_t step = (count + 1) / 2;
        int32_t start = count / 2;
        while (step > 0)
        {
            for (int32_t i = start; i < count; i += step)
            {
                InsertPendingOnce(m_Pending[i]);
            }
            start /= 2;
            step = (step > 2) ? (step + 1) / 2 : step / 2;
        }
        for (SPendingEntry& entry : m_Pending)
        {
            InsertPendingOnce(entry);
        }
        m_Pending.clear();
        m_Pending.shrink_to_fit();
    }

    // Frees every node, not the values: whoever inserted the values frees them.
    virtual void Clear()
    {
        SNode* root = m_Root.exchange(nullptr, std::memory_order_acq_rel);
        if (root)
        {
            CTernary::DeleteSubtree(root);
        }
        m_Pending.clear();
        m_InsertionCount = 0;
    }

    // An existing value of the same key is replaced, not freed. Empty keys are ignored.
    virtual void Insert(const std::string& key, TValue* value)
    {
        if (key.empty())
        {
            return;
        }
        if (m_BulkInsert)
        {
            m_Pending.push_back(SPendingEntry{value, key, false});
            return;
        }
        InsertDirect(key.c_str(), value);
    }

    virtual void DeleteSubtree(SNode* node)
    {
        // Iterative: sibling chains of a tree filled in sorted order can be long.
        std::vector<SNode*> stack;
        stack.push_back(node);
        while (!stack.empty())
        {
            SNode* current = stack.back();
            stack.pop_back();
            if (!current)
            {
                continue;
            }
            stack.push_back(current->m_Equal.load(std::memory_order_relaxed));
            stack.push_back(current->m_Lower.load(std::memory_order_relaxed));
            stack.push_back(current->m_Higher.load(std::memory_order_relaxed));
            delete current;
        }
    }

    TValue* FindNoVirtual(const char* key) const
    {
        if (!key || !*key)
        {
            return nullptr;
        }
        signed char c = static_cast<signed char>(TTrait::Fold(*key));
        const SNode* node = m_Root.load(std::memory_order_acquire);
        while (node)
        {
            const signed char split = static_cast<signed char>(node->m_Split);
            if (c == split)
            {
                ++key;
                if (!*key)
                {
                    return node->m_Value.load(std::memory_order_acquire);
                }
                c = static_cast<signed char>(TTrait::Fold(*key));
                node = node->m_Equal.load(std::memory_order_acquire);
            }
            else if (c > split)
            {
                node = node->m_Higher.load(std::memory_order_acquire);
            }
            else
            {
                node = node->m_Lower.load(std::memory_order_acquire);
            }
        }
        return nullptr;
    }

    int32_t GetInsertionCount() const { return m_InsertionCount; }
    bool IsBulkInsert() const { return m_BulkInsert; }

protected:
    struct SPendingEntry
    {
        TValue* m_Value;
        std::string m_Key;
        bool m_Inserted;
    };

    // Unlinks every node without freeing it, for owners whose readers may still be walking the tree.
    SNode* DetachRoot()
    {
        m_InsertionCount = 0;
        return m_Root.exchange(nullptr, std::memory_order_acq_rel);
    }

    // Visits every node of a subtree (values included) without changing it.
    template <typename TVisitor>
    static void ForEachNode(SNode* node, TVisitor&& visitor)
    {
        std::vector<SNode*> stack;
        stack.push_back(node);
        while (!stack.empty())
        {
            SNode* current = stack.back();
            stack.pop_back();
            if (!current)
            {
                continue;
            }
            stack.push_back(current->m_Equal.load(std::memory_order_relaxed));
            stack.push_back(current->m_Lower.load(std::memory_order_relaxed));
            stack.push_back(current->m_Higher.load(std::memory_order_relaxed));
            visitor(current);
        }
    }

    SNode* GetRoot() const { return m_Root.load(std::memory_order_acquire); }

private:
    void InsertPendingOnce(SPendingEntry& entry)
    {
        if (!entry.m_Inserted)
        {
            InsertDirect(entry.m_Key.c_str(), entry.m_Value);
            entry.m_Inserted = true;
        }
    }

    void InsertDirect(const char* key, TValue* value)
    {
        std::atomic<SNode*>* link = &m_Root;
        signed char c = static_cast<signed char>(TTrait::Fold(*key));
        for (;;)
        {
            SNode* node = link->load(std::memory_order_relaxed);
            if (!node)
            {
                node = new SNode(static_cast<char>(c));
                link->store(node, std::memory_order_release);
            }
            const signed char split = static_cast<signed char>(node->m_Split);
            if (c == split)
            {
                ++key;
                if (!*key)
                {
                    node->m_Value.store(value, std::memory_order_release);
                    ++m_InsertionCount;
                    return;
                }
                c = static_cast<signed char>(TTrait::Fold(*key));
                link = &node->m_Equal;
            }
            else if (c > split)
            {
                link = &node->m_Higher;
            }
            else
            {
                link = &node->m_Lower;
            }
        }
    }

    std::atomic<SNode*> m_Root{nullptr};
    bool m_BulkInsert = false;
    int32_t m_InsertionCount = 0;
    // Pending entries of the bulk mode; sorted once when the bulk mode ends.
    std::vector<SPendingEntry> m_Pending;
};
