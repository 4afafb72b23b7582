#include "parser/keyword_table.h"

#include <cstring>

namespace
{
struct SKeywordRow
{
    int32_t m_Id;
    const char* m_Text;
};

// id, text
const SKeywordRow kKeywordRows[] = {
#include "parser/keyword_table_data.inc"
};

static_assert(sizeof(kKeywordRows) / sizeof(kKeywordRows[0]) == KEYWORD_TOKEN_COUNT);

struct SKeywordTable
{
    SKeywordTable()
    {
        // Constructed in place one by one, in id order; destroyed in reverse order at exit.
        for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
        {
            new (&m_Entries[i]) SScriptToken(kKeywordRows[i].m_Id, kKeywordRows[i].m_Text);
        }
    }

    ~SKeywordTable()
    {
        for (int32_t i = KEYWORD_TOKEN_COUNT - 1; i >= 0; --i)
        {
            m_Entries[i].~SScriptToken();
        }
    }

    union
    {
        SScriptToken m_Entries[KEYWORD_TOKEN_COUNT];
    };
};
}  // namespace

SScriptToken::SScriptToken() : m_Type(SCRIPT_TOKEN_NONE), m_Quoted(0)
{
    SetText("", 0);
}

SScriptToken::SScriptToken(int32_t type, const char* text) : m_Type(type), m_Quoted(0)
{
    SetText(text, std::strlen(text));
}

SScriptToken::SScriptToken(const SScriptToken& other) : m_Type(other.m_Type), m_Quoted(other.m_Quoted)
{
    *this = other;
}

void SScriptToken::CopyText(const char* text, size_t length)
{
    m_Text.ResizeUninitialized(static_cast<int32_t>(length + 1));
    char* data = m_Text.GetData();
    std::memcpy(data, text, length);
    data[length] = '\0';
}

const SScriptToken* GetKeywordTokenTable()
{
    static SKeywordTable table;
    return table.m_Entries;
}

const SScriptToken* FindKeywordTokenEntry(int32_t id)
{
    const SScriptToken* entries = GetKeywordTokenTable();
    for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
    {
        if (entries[i].m_Type == id)
        {
            return &entries[i];
        }
    }
    return &entries[0];
}
