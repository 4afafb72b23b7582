// Case-insensitive hash index from keyword text to token id, read without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Open addressing with linear probing over slots that are published whole: a reader sees a slot either empty
// or complete. One writer at a time (the owner locks around Insert and Clear). Growing builds a new table and
// publishes it; old tables and all texts stay allocated until the index dies, so a reader that still walks
// an old table never touches freed memory.
class CKeywordHashIndex
{
public:
    CKeywordHashIndex();
    ~CKeywordHashIndex();
    CKeywordHashIndex(const CKeywordHashIndex&) = delete;
    CKeywordHashIndex& operator=(const CKeywordHashIndex&) = delete;

    // The text must not be in the index yet, in any letter case.
    void Insert(const char* text, size_t length, int32_t id);
    // Forgets every text.
    void Clear();
    // The id of the text in any letter case, or -1.
    int32_t Find(const char* text, size_t length) const;
    // The same, for a text followed by at least 16 readable bytes: the words of a script in memory are
    // read in whole 8-byte chunks, without byte-by-byte loads at their ends.
    int32_t FindPadded(const char* text, size_t length) const;
    int32_t GetCount() const;

private:
    // One cache-friendly record: most keywords are decided without leaving the slot.
    struct SSlot
    {
        std::atomic<const char*> m_Folded;  // the lower-cased text, its length in the 4 bytes before; null: empty
        uint32_t m_Key;                     // hash bits and the length (255 for 255 and longer)
        int32_t m_Id;
        uint64_t m_Prefix[2];  // the first 16 folded bytes, zero after the end
    };

    struct STable
    {
        explicit STable(uint32_t slotCount);

        uint32_t m_Mask;
        std::atomic<int32_t> m_Count{0};
        std::vector<SSlot> m_Slots;
    };

    static void Place(STable& table, const SSlot& filled);
    // The id of the slot whose key and first 16 folded bytes match and whose text equals the given one.
    int32_t Probe(uint32_t key, uint64_t first, uint64_t second, const char* text, size_t length) const;
    char* AllocateText(size_t length);

    std::atomic<STable*> m_Table;
    std::vector<STable*> m_Retired;
    // Folded texts packed into blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_TextBlocks;
    size_t m_TextBlockUsed = 0;
    size_t m_TextBlockSize = 0;
};
