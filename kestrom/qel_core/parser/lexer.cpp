#include "parser/lexer.h"

#include "file.h"
#include "parser/token_tree.h"
#include "qel_array.h"
#include "qel_log.h"
#include "virtualfilesystem.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr uint8_t CHAR_WHITE = 1;
constexpr uint8_t CHAR_DELIMITER = 2;
constexpr uint8_t CHAR_NUMBER = 4;  // digits, '-' and '.': the characters of an unclassified number
constexpr uint8_t CHAR_ZERO = 8;    // belongs to words, but ends the text that keyword lookup sees

struct SCharClasses
{
    constexpr SCharClasses() : m_Bits()
    {
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        {
            m_Bits[c] |= CHAR_WHITE;
        }
        for (unsigned char c : {'!', '"', '#', '(', ')', ',', ';', '<', '=', '>', '{', '}'})
        {
            m_Bits[c] |= CHAR_DELIMITER;
        }
        for (unsigned char c = '0'; c <= '9'; ++c)
        {
            m_Bits[c] |= CHAR_NUMBER;
        }
        m_Bits[static_cast<unsigned char>('-')] |= CHAR_NUMBER;
        m_Bits[static_cast<unsigned char>('.')] |= CHAR_NUMBER;
        m_Bits[0] |= CHAR_ZERO;
    }

    uint8_t m_Bits[256];
};

constexpr SCharClasses kCharClasses;

inline bool IsWhite(char c)
{
    return kCharClasses.m_Bits[static_cast<unsigned char>(c)] & CHAR_WHITE;
}

inline bool EndsWord(char c)
{
    return kCharClasses.m_Bits[static_cast<unsigned char>(c)] & (CHAR_WHITE | CHAR_DELIMITER);
}

#if defined(__SSE2__)
// Masks over 16 bytes (bit i for byte i): words and runs of white space end without a branch per byte.
struct SBlockMasks
{
    uint32_t m_White;
    uint32_t m_EndsWord;  // white space, delimiters and zero bytes
    uint32_t m_Newline;
};

// Few bits are set (newlines in 16 bytes), so this beats a popcount without the processor instruction.
inline int32_t CountBits(uint32_t bits)
{
    int32_t count = 0;
    for (; bits; bits &= bits - 1)
    {
        ++count;
    }
    return count;
}

inline SBlockMasks ClassifyBlock(const char* at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i tabToReturn = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab);
    const __m128i newline = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
    const __m128i white = _mm_or_si128(tabToReturn, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    __m128i stops = _mm_or_si128(white, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    for (char delimiter : {'!', '"', '#', '(', ')', ',', ';', '<', '=', '>', '{', '}'})
    {
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(delimiter)));
    }
    return SBlockMasks{static_cast<uint32_t>(_mm_movemask_epi8(white)), static_cast<uint32_t>(_mm_movemask_epi8(stops)),
                       static_cast<uint32_t>(_mm_movemask_epi8(newline))};
}
#endif

// Token type of a character that starts a token; 0 for the first character of a word.
int32_t SingleCharType(char c)
{
    switch (c)
    {
    case '=': return SCRIPT_TOKEN_EQUALS;
    case '"': return SCRIPT_TOKEN_QUOTE;
    case '{': return SCRIPT_TOKEN_OPEN_BRACE;
    case '}': return SCRIPT_TOKEN_CLOSE_BRACE;
    case '(': return SCRIPT_TOKEN_OPEN_PAREN;
    case ')': return SCRIPT_TOKEN_CLOSE_PAREN;
    case ',': return SCRIPT_TOKEN_COMMA;
    case '#':
    case ';': return SCRIPT_TOKEN_COMMENT;
    case '>': return SCRIPT_TOKEN_GREATER;
    case '<': return SCRIPT_TOKEN_LESS;
    case '!': return SCRIPT_TOKEN_NOT;
    default: return SCRIPT_TOKEN_NONE;
    }
}

// The operator a single-character operator becomes when '=' follows it; 0 for other types.
int32_t WithEqualsType(int32_t type)
{
    switch (type)
    {
    case SCRIPT_TOKEN_EQUALS: return SCRIPT_TOKEN_DIRECTLY_EQ;
    case SCRIPT_TOKEN_GREATER: return SCRIPT_TOKEN_GREATER_EQ;
    case SCRIPT_TOKEN_LESS: return SCRIPT_TOKEN_LESS_EQ;
    case SCRIPT_TOKEN_NOT: return SCRIPT_TOKEN_NOT_EQ;
    default: return SCRIPT_TOKEN_NONE;
    }
}

// Characters of a file object, read one at a time through ReadChar and IsGood.
class CFileCursor
{
public:
    explicit CFileCursor(CFile* file) : m_File(file) {}

    bool Next(char& c)
    {
        c = m_File->ReadChar();
        return m_File->IsGood();
    }

    void Unread() { m_File->UnreadChar(); }

    // Skips white space into the skipped text; gives the first other character.
    bool NextNonWhite(char& c, std::string& skipped)
    {
        while (Next(c))
        {
            if (!IsWhite(c))
            {
                return true;
            }
            skipped += c;
        }
        return false;
    }

    // Appends the rest of a comment line, its newline included.
    void SkipLine(std::string& skipped)
    {
        char c;
        while (Next(c))
        {
            skipped += c;
            if (c == '\n')
            {
                return;
            }
        }
    }

    // The word whose first character was just read. Sets hasZero when a zero byte is part of it.
    void ReadWord(char first, std::string& scratch, const char*& text, size_t& length, bool& hasZero)
    {
        scratch.assign(1, first);
        hasZero = first == '\0';
        char c;
        while (Next(c))
        {
            if (EndsWord(c))
            {
                Unread();
                break;
            }
            hasZero |= c == '\0';
            scratch += c;
        }
        text = scratch.data();
        length = scratch.size();
    }

    void BeginSkipped() {}
    void EndSkipped() {}

private:
    CFile* m_File;
};

// Characters of memory read in place; keeps its own position and newline count.
class CMemoryCursor
{
public:
    CMemoryCursor(const char* data, int64_t position, int64_t length)
        : m_Data(data), m_Position(position), m_Length(length)
    {
    }

    bool Next(char& c)
    {
        if (m_Position >= m_Length)
        {
            return false;
        }
        c = m_Data[m_Position++];
        m_Newlines += (c == '\n');
        return true;
    }

    // Only after a successful Next.
    void Unread()
    {
        --m_Position;
        m_Newlines -= (m_Data[m_Position] == '\n');
    }

    bool NextNonWhite(char& c, std::string&)
    {
#if defined(__SSE2__)
        while (m_Position + 16 <= m_Length)
        {
            const SBlockMasks masks = ClassifyBlock(m_Data + m_Position);
            const uint32_t other = ~masks.m_White & 0xFFFFu;
            if (other)
            {
                const int32_t skip = __builtin_ctz(other);
                m_Newlines += CountBits(masks.m_Newline & ((1u << skip) - 1));
                m_Position += skip;
                c = m_Data[m_Position++];
                return true;
            }
            m_Newlines += CountBits(masks.m_Newline);
            m_Position += 16;
        }
#endif
        while (m_Position < m_Length)
        {
            c = m_Data[m_Position++];
            if (!IsWhite(c))
            {
                return true;
            }
            m_Newlines += (c == '\n');
        }
        return false;
    }

    void SkipLine(std::string&)
    {
        const void* newline = std::memchr(m_Data + m_Position, '\n', static_cast<size_t>(m_Length - m_Position));
        if (newline)
        {
            m_Position = static_cast<const char*>(newline) - m_Data + 1;
            ++m_Newlines;
        }
        else
        {
            m_Position = m_Length;
        }
    }

    void ReadWord(char first, std::string&, const char*& text, size_t& length, bool& hasZero)
    {
        const int64_t start = m_Position - 1;
        hasZero = first == '\0';
#if defined(__SSE2__)
        while (m_Position + 16 <= m_Length)
        {
            const uint32_t stops = ClassifyBlock(m_Data + m_Position).m_EndsWord;
            if (!stops)
            {
                m_Position += 16;
                continue;
            }
            m_Position += __builtin_ctz(stops);
            if (m_Data[m_Position] != '\0')
            {
                text = m_Data + start;
                length = static_cast<size_t>(m_Position - start);
                return;
            }
            hasZero = true;
            ++m_Position;
        }
#endif
        while (m_Position < m_Length)
        {
            const uint8_t bits = kCharClasses.m_Bits[static_cast<unsigned char>(m_Data[m_Position])];
            if (bits & (CHAR_WHITE | CHAR_DELIMITER | CHAR_ZERO))
            {
                if (!(bits & CHAR_ZERO))
                {
                    break;
                }
                hasZero = true;
            }
            ++m_Position;
        }
        text = m_Data + start;
        length = static_cast<size_t>(m_Position - start);
    }

    // The skipped text of memory is one run of the data, kept as a range instead of copied.
    void BeginSkipped() { m_SkippedStart = m_Position; }
    void EndSkipped(bool tokenFollows) { m_SkippedEnd = tokenFollows ? m_Position - 1 : m_Position; }
    void EndSkipped() { EndSkipped(true); }

    const char* m_Data;
    int64_t m_Position;
    int64_t m_Length;
    int32_t m_Newlines = 0;
    int64_t m_SkippedStart = 0;
    int64_t m_SkippedEnd = 0;
};
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CLexer

CLexer::CLexer(const char* path, int32_t mode)
    : m_Source(nullptr), m_SavedResult(0), m_Mode(mode), m_LookAhead(false), m_OwnsSource(true)
{
    CQelArray<uint8_t>* bytes = new CQelArray<uint8_t>();
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        // A file that cannot be opened (the file system has logged why) gives no tokens.
        if (file.IsOpen() && !file.ReadAll(*bytes))
        {
            QEL_LOG_ERROR("File '%s' could not be read whole, reading %d bytes of it", path, bytes->GetSize());
        }
    }
    if (mode == LEXER_MODE_TEXT)
    {
        const uint8_t* data = bytes->GetData();
        if (bytes->GetSize() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        {
            CQelArray<uint8_t>* withoutMark = new CQelArray<uint8_t>();
            withoutMark->ResizeUninitialized(bytes->GetSize() - 3);
            if (withoutMark->GetSize() > 0)
            {
                std::memcpy(withoutMark->GetData(), data + 3, static_cast<size_t>(withoutMark->GetSize()));
            }
            delete bytes;
            bytes = withoutMark;
        }
        else
        {
            QEL_LOG_ERROR("File '%s' should be in utf8-bom encoding (will try to use it anyways)", path);
        }
    }
    CMemoryFile* memory = new CMemoryFile(bytes, FILE_MODE_TEXT, 0, true);
    memory->SetName(path);
    AttachSource(memory);
}

CLexer::CLexer(CFile* file)
    : m_Source(nullptr), m_SavedResult(0), m_Mode(LEXER_MODE_RAW), m_LookAhead(false), m_OwnsSource(false)
{
    AttachSource(file);
}

CLexer::~CLexer()
{
    if (m_OwnsSource)
    {
        delete m_Source;
    }
}

void CLexer::AttachSource(CFile* file)
{
    m_Source = file;
    m_MemorySource = dynamic_cast<CMemoryFile*>(file);
    m_Tree = &GetTokenTree();
    m_FirstLine = file ? file->GetLine() : 1;
    m_Line = m_FirstLine;
}

const std::string& CLexer::GetFileName() const
{
    static const std::string noName;
    return m_Source ? m_Source->GetName() : noName;
}

int32_t CLexer::GetCurrentLine() const
{
    // A memory file is read in place, so its own counter stays where it was; the lexer counts instead.
    if (m_MemorySource || !m_Source)
    {
        return m_Line;
    }
    return m_Source->GetLine();
}

bool CLexer::GetMemoryView(const char*& data, int64_t& position, int64_t& length) const
{
    if (!m_MemorySource || m_MemorySource->HasOverflowed())
    {
        return false;
    }
    data = reinterpret_cast<const char*>(m_MemorySource->GetData());
    length = data ? m_MemorySource->GetLength() : 0;
    position = m_MemorySource->Tell();
    if (position < 0 || position > length)
    {
        position = length;
    }
    return true;
}

void CLexer::SetMemoryPosition(int64_t position, int32_t newlinesConsumed, bool endsWithNewline)
{
    m_MemorySource->SetPosition(static_cast<int32_t>(position));
    m_Newlines += newlinesConsumed;
    // The line of the last character read: a newline counts from the character after it.
    m_Line = m_FirstLine + m_Newlines - (endsWithNewline ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------------
// CTextLexer

CTextLexer::CTextLexer(const char* path, int32_t mode) : CLexer(path, mode) {}

CTextLexer::CTextLexer(CFile* file) : CLexer(file) {}

int32_t CTextLexer::NextToken()
{
    if (m_LookAhead)
    {
        m_LookAhead = false;
        return m_SavedResult;
    }
    if (!m_Source)
    {
        return 0;
    }
    const char* data;
    int64_t position;
    int64_t length;
    if (GetMemoryView(data, position, length))
    {
        CMemoryCursor cursor(data, position, length);
        const int32_t result = Lex(cursor);
        m_RowDataStart = cursor.m_SkippedStart;
        m_RowDataEnd = cursor.m_SkippedEnd;
        m_RowDataInMemory = true;
        SetMemoryPosition(cursor.m_Position, cursor.m_Newlines,
                          cursor.m_Position > 0 && data[cursor.m_Position - 1] == '\n');
        return result;
    }
    CFileCursor cursor(m_Source);
    m_RowDataInMemory = false;
    return Lex(cursor);
}

template <typename TCursor>
int32_t CTextLexer::Lex(TCursor& cursor)
{
    std::string& skipped = m_RowData.m_Text;
    skipped.clear();
    m_HasRowData = true;
    cursor.BeginSkipped();

    char c;
    int32_t type;
    for (;;)
    {
        if (!cursor.NextNonWhite(c, skipped))
        {
            if constexpr (std::is_same_v<TCursor, CMemoryCursor>)
            {
                cursor.EndSkipped(false);
            }
            return 0;
        }
        type = SingleCharType(c);
        if (type != SCRIPT_TOKEN_COMMENT)
        {
            break;
        }
        skipped += c;
        cursor.SkipLine(skipped);
    }
    cursor.EndSkipped();

    if (type == SCRIPT_TOKEN_QUOTE)
    {
        LexQuoted(cursor);
        return 1;
    }
    if (type != SCRIPT_TOKEN_NONE)
    {
        const int32_t withEquals = WithEqualsType(type);
        if (withEquals != SCRIPT_TOKEN_NONE)
        {
            char next;
            if (cursor.Next(next))
            {
                if (next == '=')
                {
                    const char text[2] = {c, '='};
                    m_Token.Set(withEquals, text, 2);
                    return 1;
                }
                cursor.Unread();
            }
        }
        m_Token.Set(type, &c, 1);
        return 1;
    }

    const char* text;
    size_t textLength;
    bool hasZero;
    cursor.ReadWord(c, m_Scratch, text, textLength, hasZero);
    m_Token.Set(SCRIPT_TOKEN_NONE, text, textLength);
    // Lookup sees the text up to a zero byte, as any terminated text. It reads the word where it was found
    // rather than the copy just written, which the processor would have to wait for.
    const size_t keyLength = hasZero ? std::strlen(text) : textLength;
    m_Token.m_Type = ClassifyWord(text, static_cast<int32_t>(keyLength));
    // A word that runs up to the end of the data is still a token: the last word of a file without a final
    // newline must not be lost. The next call reports the end.
    return 1;
}

template <typename TCursor>
void CTextLexer::LexQuoted(TCursor& cursor)
{
    std::string& text = m_Scratch;
    text.clear();
    // Character before the current one that can escape it; 0 when none.
    char previous = 0;
    char c;
    while (cursor.Next(c))
    {
        if (c == '"')
        {
            if (previous != '\\')
            {
                break;
            }
            text.back() = '"';
            previous = 0;
        }
        else if (previous == '\\')
        {
            if (c == '\\')
            {
                previous = 0;
            }
            else
            {
                text += c;
                previous = c;
                LogBackslashEscape(cursor);
            }
        }
        else
        {
            text += c;
            previous = c;
        }
    }
    m_Token.Set(SCRIPT_TOKEN_STRING, text.data(), text.size());
    m_Token.m_Quoted = 1;
}

template <typename TCursor>
void CTextLexer::LogBackslashEscape(const TCursor& cursor)
{
    int32_t line = GetCurrentLine();
    if constexpr (std::is_same_v<TCursor, CMemoryCursor>)
    {
        line = m_FirstLine + m_Newlines + cursor.m_Newlines - (cursor.m_Data[cursor.m_Position - 1] == '\n' ? 1 : 0);
    }
    QEL_LOG_ERROR("Location: %s(%d): Backslash followed by neither quote nor backslash, if you meant to write a "
                  "single backslash, write two backslashes.",
                  GetFileName().c_str(), line);
}

int32_t CTextLexer::ClassifyWord(const char* text, int32_t length) const
{
    const char first = text[0];
    if ((first >= '0' && first <= '9') || first == '-')
    {
        return SCRIPT_TOKEN_NUMBER;
    }
    const int32_t id = m_Tree->LookupKeywordToken(text, static_cast<size_t>(length));
    if (id == SCRIPT_TOKEN_YES || id == SCRIPT_TOKEN_NO)
    {
        return SCRIPT_TOKEN_BOOL;
    }
    if (id != SCRIPT_TOKEN_NUMBER)
    {
        return id;
    }
    for (int32_t i = 0; i < length; ++i)
    {
        if (!(kCharClasses.m_Bits[static_cast<unsigned char>(text[i])] & CHAR_NUMBER))
        {
            return SCRIPT_TOKEN_STRING;
        }
    }
    return SCRIPT_TOKEN_NUMBER;
}

const CTextLexer::SRowData* CTextLexer::FindRowData() const
{
    if (!m_HasRowData)
    {
        return nullptr;
    }
    if (m_RowDataInMemory)
    {
        const char* data;
        int64_t position;
        int64_t length;
        // The range was taken from the same bytes; copy it out now that someone asks for it.
        if (GetMemoryView(data, position, length) && m_RowDataEnd <= length)
        {
            m_RowData.m_Text.assign(data + m_RowDataStart, static_cast<size_t>(m_RowDataEnd - m_RowDataStart));
        }
        m_RowDataInMemory = false;
    }
    return &m_RowData;
}

std::string CTextLexer::ReadUntil(char stop)
{
    std::string text;
    const char* data;
    int64_t position;
    int64_t length;
    bool found = false;
    if (GetMemoryView(data, position, length))
    {
        const void* hit = std::memchr(data + position, stop, static_cast<size_t>(length - position));
        const int64_t end = hit ? static_cast<const char*>(hit) - data : length;
        text.assign(data + position, static_cast<size_t>(end - position));
        int32_t newlines = 0;
        for (char c : text)
        {
            newlines += (c == '\n');
        }
        found = hit != nullptr;
        const int64_t after = found ? end + 1 : end;
        newlines += (found && stop == '\n');
        SetMemoryPosition(after, newlines, after > 0 && data[after - 1] == '\n');
    }
    else if (m_Source)
    {
        CFileCursor cursor(m_Source);
        char c;
        while (cursor.Next(c))
        {
            if (c == stop)
            {
                found = true;
                break;
            }
            text += c;
        }
    }
    if (!found)
    {
        QEL_LOG_ERROR("Location: %s(%d): The data ends before the closing '%c'.", GetFileName().c_str(),
                      GetCurrentLine(), stop);
    }
    return text;
}
