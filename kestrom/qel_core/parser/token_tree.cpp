#include "parser/token_tree.h"

#include "containers/qel_spin_lock.h"
#include "log/qel_log.h"
#include "parser/keyword_table.h"

#include <cstring>

namespace
{
struct SPunctuationText
{
    int32_t m_Id;
    const char* m_Text;
};

// Written over the keyword texts so that the operator ids print as symbols, not as their keyword words.
// id, text
const SPunctuationText kPunctuationTexts[] = {
    {SCRIPT_TOKEN_EQUALS, "="},       {SCRIPT_TOKEN_QUOTE, "\""},      {SCRIPT_TOKEN_OPEN_BRACE, "{"},
    {SCRIPT_TOKEN_CLOSE_BRACE, "}"},  {SCRIPT_TOKEN_OPEN_PAREN, "("},  {SCRIPT_TOKEN_CLOSE_PAREN, ")"},
    {SCRIPT_TOKEN_COMMA, ","},        {SCRIPT_TOKEN_COMMENT, "#"},     {SCRIPT_TOKEN_NEWLINE, "\n"},
    {SCRIPT_TOKEN_TAB, "\t"},         {SCRIPT_TOKEN_SPACE, " "},       {SCRIPT_TOKEN_GREATER, ">"},
    {SCRIPT_TOKEN_LESS, "<"},         {SCRIPT_TOKEN_GREATER_EQ, ">="}, {SCRIPT_TOKEN_LESS_EQ, "<="},
    {SCRIPT_TOKEN_DIRECTLY_EQ, "=="}, {SCRIPT_TOKEN_NOT, "!"},         {SCRIPT_TOKEN_NOT_EQ, "!="},
};

const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}
}  // namespace

CTokenTreeContainer::CTokenTreeContainer() = default;

CTokenTreeContainer::~CTokenTreeContainer()
{
    for (SScriptToken* token : m_DynamicTokens)
    {
        delete token;
    }
    m_DynamicTokens.clear();
    RetireNodes();
    for (SNode* root : m_RetiredRoots)
    {
        ForEachNode(root, [](SNode* node) { delete node->m_Value.load(std::memory_order_relaxed); });
        DeleteSubtree(root);
    }
    m_RetiredRoots.clear();
    for (std::atomic<STextChunk*>& chunk : m_TextChunks)
    {
        delete chunk.load(std::memory_order_relaxed);
    }
    delete m_StaticTexts.load(std::memory_order_relaxed);
}

void CTokenTreeContainer::InitGlobal()
{
    LoadStaticKeywords();
}

void CTokenTreeContainer::LoadStaticKeywords()
{
    CQelScopedSpinLock lock(m_Lock);
    if (m_Loaded.load(std::memory_order_relaxed))
    {
        return;
    }
    const SScriptToken* entries = GetKeywordTokenTable();
    BeginBulkInsert();
    m_HighestStaticId = 0;
    for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
    {
        const SScriptToken& entry = entries[i];
        Insert(entry.GetText(), new int32_t(entry.m_Type));
        m_Index.Insert(entry.GetText(), static_cast<size_t>(entry.GetTextLength()), entry.m_Type);
        if (entry.m_Type > m_HighestStaticId)
        {
            m_HighestStaticId = entry.m_Type;
        }
    }
    EndBulkInsert();
    m_TableSize.store(m_HighestStaticId + 1, std::memory_order_release);
    RebuildTokenTextTable();
    BuildStaticTexts();
    m_Loaded.store(true, std::memory_order_release);
}

int32_t CTokenTreeContainer::LookupKeywordToken(const char* text) const
{
    return LookupKeywordToken(text, text ? std::strlen(text) : 0);
}

int32_t CTokenTreeContainer::LookupKeywordToken(const char* text, size_t length) const
{
    if (!text || length == 0)
    {
        return SCRIPT_TOKEN_NUMBER;
    }
    const int32_t id = m_Index.Find(text, length);
    return id >= 0 ? id : SCRIPT_TOKEN_NUMBER;
}

int32_t CTokenTreeContainer::GetOrCreateKeywordToken(const std::string& text)
{
    if (text.empty())
    {
        QEL_LOG_ERROR("Creation of dynamic token \"\" failed, keywords may not be empty.");
        return SCRIPT_TOKEN_NONE;
    }
    if (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))
    {
        QEL_LOG_ERROR("Creation of dynamic token \"%s\" failed, keywords may not start with a digit or '-'.",
                      text.c_str());
        return SCRIPT_TOKEN_NONE;
    }

    CQelScopedSpinLock lock(m_Lock);
    const int32_t known = m_Index.Find(text.c_str(), std::strlen(text.c_str()));
    if (known >= 0)
    {
        return known;
    }
    const int32_t newId = m_HighestStaticId + static_cast<int32_t>(m_DynamicTokens.size()) + 1;
    if (newId >= kTextChunkCount * kTextChunkSize)
    {
        QEL_LOG_ERROR("Creation of dynamic token \"%s\" failed, all %d token ids are in use.", text.c_str(),
                      kTextChunkCount * kTextChunkSize);
        return SCRIPT_TOKEN_NONE;
    }
    SScriptToken* token = new SScriptToken(newId, text.c_str());
    // The text is readable before any thread can find the id in the tree.
    SetTokenTextSlot(newId, StoreText(token->GetText()));
    m_TableSize.store(newId + 1, std::memory_order_release);
    Insert(text, new int32_t(newId));
    m_Index.Insert(token->GetText(), static_cast<size_t>(token->GetTextLength()), newId);
    m_DynamicTokens.push_back(token);
    return newId;
}

const std::string& CTokenTreeContainer::GetTokenText(int32_t id) const
{
    const int32_t tableSize = GetTableSize();
    if (id < 0 || id >= tableSize)
    {
        QEL_LOG_ERROR("Token id %d has no text, the token table holds %d ids.", id, tableSize);
        return EmptyText();
    }
    const STextChunk* chunk = m_TextChunks[id >> kTextChunkBits].load(std::memory_order_acquire);
    if (!chunk)
    {
        return EmptyText();
    }
    const std::string* text = chunk->m_Slots[id & (kTextChunkSize - 1)].load(std::memory_order_acquire);
    return text ? *text : EmptyText();
}

int32_t CTokenTreeContainer::GetDynamicTokenCount() const
{
    CQelScopedSpinLock lock(m_Lock);
    return static_cast<int32_t>(m_DynamicTokens.size());
}

void CTokenTreeContainer::ReleaseTokenTree()
{
    CQelScopedSpinLock lock(m_Lock);
    for (SScriptToken* token : m_DynamicTokens)
    {
        delete token;
    }
    m_DynamicTokens.clear();
    m_Index.Clear();
    RetireNodes();
    m_Loaded.store(false, std::memory_order_release);
}

void CTokenTreeContainer::RebuildTokenTextTable()
{
    const int32_t tableSize = GetTableSize();
    std::vector<const char*> texts(static_cast<size_t>(tableSize), nullptr);
    const SScriptToken* entries = GetKeywordTokenTable();
    for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
    {
        if (entries[i].m_Type < tableSize)
        {
            texts[entries[i].m_Type] = entries[i].GetText();
        }
    }
    for (const SScriptToken* token : m_DynamicTokens)
    {
        if (token->m_Type < tableSize)
        {
            texts[token->m_Type] = token->GetText();
        }
    }
    for (const SPunctuationText& punctuation : kPunctuationTexts)
    {
        texts[punctuation.m_Id] = punctuation.m_Text;
    }
    for (int32_t id = 0; id < tableSize; ++id)
    {
        const STextChunk* chunk = m_TextChunks[id >> kTextChunkBits].load(std::memory_order_relaxed);
        const std::string* current =
            chunk ? chunk->m_Slots[id & (kTextChunkSize - 1)].load(std::memory_order_relaxed) : nullptr;
        const char* wanted = texts[id];
        // A slot keeps its text when it is still right: texts already handed out stay where they are.
        if (!wanted || !*wanted)
        {
            if (current)
            {
                SetTokenTextSlot(id, nullptr);
            }
        }
        else if (!current || *current != wanted)
        {
            SetTokenTextSlot(id, StoreText(wanted));
        }
    }
}

void CTokenTreeContainer::SetTokenTextSlot(int32_t id, const std::string* text)
{
    std::atomic<STextChunk*>& chunkLink = m_TextChunks[id >> kTextChunkBits];
    STextChunk* chunk = chunkLink.load(std::memory_order_relaxed);
    if (!chunk)
    {
        chunk = new STextChunk();
        for (std::atomic<const std::string*>& slot : chunk->m_Slots)
        {
            slot.store(nullptr, std::memory_order_relaxed);
        }
        chunkLink.store(chunk, std::memory_order_release);
    }
    chunk->m_Slots[id & (kTextChunkSize - 1)].store(text, std::memory_order_release);
}

const std::string* CTokenTreeContainer::StoreText(const char* text)
{
    m_TextStore.emplace_back(text);
    return &m_TextStore.back();
}

void CTokenTreeContainer::BuildStaticTexts()
{
    if (m_StaticTexts.load(std::memory_order_relaxed))
    {
        return;
    }
    SStaticTexts* table = new SStaticTexts();
    table->m_Count = m_HighestStaticId + 1;
    table->m_Entries = std::make_unique<SStaticText[]>(static_cast<size_t>(table->m_Count));
    for (int32_t id = 0; id < table->m_Count; ++id)
    {
        SStaticText& entry = table->m_Entries[static_cast<size_t>(id)];
        std::memset(&entry, 0, sizeof(entry));
        // The built-in ids' slots hold their final texts here, in strings that are never moved or freed.
        const std::string& text = GetTokenText(id);
        if (text.size() < sizeof(entry))
        {
            std::memcpy(entry.m_Text, text.data(), text.size());
            entry.m_Length = static_cast<uint8_t>(text.size());
        }
        else
        {
            const char* data = text.c_str();
            const uint32_t length = static_cast<uint32_t>(text.size());
            std::memcpy(entry.m_Text, &data, sizeof(data));
            std::memcpy(entry.m_Text + sizeof(data), &length, sizeof(length));
            entry.m_Length = kStaticTextLong;
        }
    }
    m_StaticTexts.store(table, std::memory_order_release);
}

void CTokenTreeContainer::RetireNodes()
{
    if (SNode* root = DetachRoot())
    {
        m_RetiredRoots.push_back(root);
    }
}

CTokenTreeContainer& GetTokenTree()
{
    static CTokenTreeContainer tree;
    static const bool loaded = (tree.InitGlobal(), true);
    (void)loaded;
    return tree;
}

int32_t LookupKeywordToken(const char* text)
{
    return GetTokenTree().LookupKeywordToken(text);
}

int32_t GetOrCreateKeywordToken(const std::string& text)
{
    return GetTokenTree().GetOrCreateKeywordToken(text);
}

const std::string& GetTokenText(int32_t id)
{
    return GetTokenTree().GetTokenText(id);
}

void ReleaseTokenTree()
{
    GetTokenTree().ReleaseTokenTree();
}
