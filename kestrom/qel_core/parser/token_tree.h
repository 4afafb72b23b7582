// Process-wide keyword text <-> token id service: the built-in keywords plus keywords created at run time.
#pragma once

#include "parser/keyword_hash_index.h"
#include "parser/ternary.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct SScriptToken;

constexpr int32_t FIRST_DYNAMIC_TOKEN_ID = 13482;

// The tree holds every keyword (built-in and dynamic) under its case-folded text. Lookups are answered by
// a hash index of the same keywords beside the tree, which needs a fraction of the memory reads of a tree
// walk. Neither is read under a lock: both publish entries whole, and nothing a reader can reach is freed
// before the container dies, so any number of threads look up keywords in parallel. Only creation and
// release take the spin lock.
//
// Texts handed out by GetTokenText live in storage that only grows: a text once handed out is never
// moved or freed while the container lives, also when other threads create tokens meanwhile.
class CTokenTreeContainer : public CTernary<int32_t, STernaryTrait>
{
public:
    CTokenTreeContainer();
    ~CTokenTreeContainer() override;

    void InitGlobal();
    void LoadStaticKeywords();

    // Id of a keyword in any letter case; SCRIPT_TOKEN_NUMBER (12) when the text is no keyword.
    int32_t LookupKeywordToken(const char* text) const;
    // The same for a terminated text whose length is known.
    int32_t LookupKeywordToken(const char* text, size_t length) const;
    // The same for a text of known length followed by at least 16 readable bytes; needs no terminator.
    int32_t LookupKeywordTokenPadded(const char* text, size_t length) const
    {
        const int32_t id = length > 0 ? m_Index.FindPadded(text, length) : -1;
        return id >= 0 ? id : 12;  // SCRIPT_TOKEN_NUMBER, as LookupKeywordToken
    }
    // Id of the keyword, created as a dynamic token when it is new; 0 for a text that may not be one.
    int32_t GetOrCreateKeywordToken(const std::string& text);
    // Text of an id below the table size; the empty text for ids without one.
    const std::string& GetTokenText(int32_t id) const;
    // The same for the lexers, for a built-in id, from one record: false for other ids. A text shorter than 16
    // characters is followed by at least 16 readable bytes (padded), so it can be moved in one block.
    bool FindStaticText(int32_t id, const char*& text, size_t& length, bool& padded) const
    {
        const SStaticTexts* table = m_StaticTexts.load(std::memory_order_acquire);
        if (!table || id < 0 || id >= table->m_Count)
        {
            return false;
        }
        const SStaticText& entry = table->m_Entries[id];
        padded = entry.m_Length < kStaticTextLong;
        if (padded)
        {
            text = entry.m_Text;
            length = entry.m_Length;
        }
        else
        {
            std::memcpy(&text, entry.m_Text, sizeof(text));
            uint32_t longLength;
            std::memcpy(&longLength, entry.m_Text + sizeof(text), sizeof(longLength));
            length = longLength;
        }
        return true;
    }
    // The ids below this count are built-in ids, whose texts FindStaticText gives and which never change.
    int32_t GetStaticTextCount() const
    {
        const SStaticTexts* table = m_StaticTexts.load(std::memory_order_acquire);
        return table ? table->m_Count : 0;
    }
    // Highest id in use + 1.
    int32_t GetTableSize() const { return m_TableSize.load(std::memory_order_acquire); }
    int32_t GetHighestStaticId() const { return m_HighestStaticId; }
    int32_t GetDynamicTokenCount() const;
    bool IsLoaded() const { return m_Loaded.load(std::memory_order_acquire); }

    void ReleaseTokenTree();

private:
    static constexpr int32_t kTextChunkBits = 12;
    static constexpr int32_t kTextChunkSize = 1 << kTextChunkBits;
    static constexpr int32_t kTextChunkCount = 4096;

    struct STextChunk
    {
        std::atomic<const std::string*> m_Slots[kTextChunkSize];
    };

    // A built-in text in one 16-byte record: one memory read gives the text where the id-to-text slots need
    // three. Built-in texts never change, so the records are built once and never written again.
    static constexpr uint8_t kStaticTextLong = 255;
    struct SStaticText
    {
        // The text when shorter than 16 characters; for longer ones a pointer to the stored text and its
        // 32-bit length.
        char m_Text[15];
        uint8_t m_Length;  // kStaticTextLong: a longer text
    };
    struct SStaticTexts
    {
        int32_t m_Count = 0;
        std::unique_ptr<SStaticText[]> m_Entries;
    };

    // Lock held.
    void RebuildTokenTextTable();
    void SetTokenTextSlot(int32_t id, const std::string* text);
    const std::string* StoreText(const char* text);
    void RetireNodes();
    void BuildStaticTexts();

    std::atomic<bool> m_Loaded{false};
    CKeywordHashIndex m_Index;
    std::vector<SScriptToken*> m_DynamicTokens;
    std::atomic<int32_t> m_TableSize{0};
    int32_t m_HighestStaticId = 0;
    mutable std::atomic<uint32_t> m_Lock{0};

    // Id-to-text slots: fixed chunks that never move, each slot pointing into m_TextStore.
    std::atomic<STextChunk*> m_TextChunks[kTextChunkCount] = {};
    // Every text ever published; a deque keeps its elements in place as it grows.
    std::deque<std::string> m_TextStore;
    std::atomic<const SStaticTexts*> m_StaticTexts{nullptr};
    // Detached trees and their stored ids, freed with the container because readers may still walk them.
    std::vector<SNode*> m_RetiredRoots;
};

CTokenTreeContainer& GetTokenTree();

int32_t LookupKeywordToken(const char* text);
int32_t GetOrCreateKeywordToken(const std::string& text);
const std::string& GetTokenText(int32_t id);
void ReleaseTokenTree();
