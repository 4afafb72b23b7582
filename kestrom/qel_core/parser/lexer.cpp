#include "parser/lexer.h"

#include "containers/qel_array.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer_memory.h"
#include "parser/token_tree.h"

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
// Bytes of the range [low, high] among 16: three instructions per range instead of one compare per value.
inline __m128i InRange(__m128i bytes, char low, char high)
{
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))), shifted);
}

// White space of 16 bytes (bit i for byte i).
inline uint32_t WhiteMask(const char* at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i white = _mm_or_si128(InRange(bytes, '\t', '\r'), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    return static_cast<uint32_t>(_mm_movemask_epi8(white));
}

// Bytes that end a word or need a look (white space, delimiters, zero bytes) of 16 bytes: ' ' to '#' and ';'
// to '>' are runs of the table, so ranges cover most of it.
inline uint32_t StopMask(const char* at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i stops = _mm_or_si128(InRange(bytes, '\t', '\r'), InRange(bytes, ' ', '#'));
    stops = _mm_or_si128(stops, InRange(bytes, '(', ')'));
    stops = _mm_or_si128(stops, InRange(bytes, ';', '>'));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return static_cast<uint32_t>(_mm_movemask_epi8(stops));
}

struct SBlockMasks
{
    uint32_t m_White;
    uint32_t m_Stops;
};

// Both masks of 16 bytes at once.
inline SBlockMasks ClassifyBlock(const char* at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i controls = InRange(bytes, '\t', '\r');
    const __m128i white = _mm_or_si128(controls, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    __m128i stops = _mm_or_si128(controls, InRange(bytes, ' ', '#'));
    stops = _mm_or_si128(stops, InRange(bytes, '(', ')'));
    stops = _mm_or_si128(stops, InRange(bytes, ';', '>'));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return SBlockMasks{static_cast<uint32_t>(_mm_movemask_epi8(white)),
                       static_cast<uint32_t>(_mm_movemask_epi8(stops))};
}

// Quotes and backslashes of 16 bytes.
inline uint32_t QuoteMask(const char* at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}
#endif

// Newlines among count bytes.
int32_t CountNewlines(const char* data, int64_t count)
{
    int64_t newlines = 0;
    int64_t at = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (count - at >= 16)
    {
        // Byte counters of up to 255 blocks, then summed.
        const int64_t blocks = (count - at) / 16 < 255 ? (count - at) / 16 : 255;
        __m128i counters = _mm_setzero_si128();
        for (int64_t block = 0; block < blocks; ++block, at += 16)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, newline));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        newlines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; at < count; ++at)
    {
        newlines += (data[at] == '\n');
    }
    return static_cast<int32_t>(newlines);
}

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

// The end of a word whose characters run from before position: the first white-space or delimiter character
// from position, or the end of the data. Sets hasZero when a zero byte is part of the word.
int64_t ScanWordEnd(const char* data, int64_t position, int64_t length, bool& hasZero)
{
#if defined(__SSE2__)
    while (position + 16 <= length)
    {
        const uint32_t stops = StopMask(data + position);
        if (!stops)
        {
            position += 16;
            continue;
        }
        position += __builtin_ctz(stops);
        if (data[position] != '\0')
        {
            return position;
        }
        hasZero = true;
        ++position;
    }
#endif
    while (position < length)
    {
        const uint8_t bits = kCharClasses.m_Bits[static_cast<unsigned char>(data[position])];
        if (bits & (CHAR_WHITE | CHAR_DELIMITER | CHAR_ZERO))
        {
            if (!(bits & CHAR_ZERO))
            {
                break;
            }
            hasZero = true;
        }
        ++position;
    }
    return position;
}

// Characters of memory read in place. Lines are counted afterwards from the range read.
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
        return true;
    }

    // Only after a successful Next.
    void Unread() { --m_Position; }

    bool NextNonWhite(char& c, std::string&)
    {
        // Most runs are a space, or a line end and some indentation: a few bytes one by one first.
        const int64_t firstEnd = m_Position + 8 < m_Length ? m_Position + 8 : m_Length;
        while (m_Position < firstEnd)
        {
            c = m_Data[m_Position++];
            if (!IsWhite(c))
            {
                return true;
            }
        }
#if defined(__SSE2__)
        while (m_Position + 16 <= m_Length)
        {
            const uint32_t other = ~WhiteMask(m_Data + m_Position) & 0xFFFFu;
            if (other)
            {
                m_Position += __builtin_ctz(other);
                c = m_Data[m_Position++];
                return true;
            }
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
        }
        return false;
    }

    void SkipLine(std::string&)
    {
        const void* newline = std::memchr(m_Data + m_Position, '\n', static_cast<size_t>(m_Length - m_Position));
        m_Position = newline ? static_cast<const char*>(newline) - m_Data + 1 : m_Length;
    }

    void ReadWord(char first, std::string&, const char*& text, size_t& length, bool& hasZero)
    {
        const int64_t start = m_Position - 1;
        hasZero = first == '\0';
        m_Position = ScanWordEnd(m_Data, m_Position, m_Length, hasZero);
        text = m_Data + start;
        length = static_cast<size_t>(m_Position - start);
    }

    // The text of a quoted string whose opening quote was just read, when it closes before any backslash;
    // false, reading nothing, otherwise.
    bool ReadPlainQuoted(const char*& text, size_t& length)
    {
        int64_t at = m_Position;
#if defined(__SSE2__)
        while (at + 16 <= m_Length)
        {
            const uint32_t hits = QuoteMask(m_Data + at);
            if (hits)
            {
                at += __builtin_ctz(hits);
                break;
            }
            at += 16;
        }
#endif
        while (at < m_Length && m_Data[at] != '"' && m_Data[at] != '\\')
        {
            ++at;
        }
        if (at >= m_Length || m_Data[at] != '"')
        {
            return false;
        }
        text = m_Data + m_Position;
        length = static_cast<size_t>(at - m_Position);
        m_Position = at + 1;
        return true;
    }

    // Whether 16 bytes can be read from the given place.
    bool HasBlockAt(const char* at) const
    {
        return at + 16 <= m_Data + m_Length;
    }

    // The skipped text of memory is one run of the data, kept as a range instead of copied.
    void BeginSkipped()
    {
        m_SkippedStart = m_Position;
    }
    void EndSkipped(bool tokenFollows)
    {
        m_SkippedEnd = tokenFollows ? m_Position - 1 : m_Position;
    }
    void EndSkipped()
    {
        EndSkipped(true);
    }

    const char* m_Data;
    int64_t m_Position;
    int64_t m_Length;
    int64_t m_SkippedStart = 0;
    int64_t m_SkippedEnd = 0;
};

// One or two characters of an operator or delimiter.
inline void SetShortText(SScriptToken& token, int32_t type, char first, char second)
{
    const size_t length = second ? 2 : 1;
    char* out = token.TextRoom(length);
    if (!out)
    {
        const char text[2] = {first, second};
        token.Set(type, text, length);
        return;
    }
    out[0] = first;
    if (second)
    {
        out[1] = second;
    }
    token.m_Type = type;
    token.m_Quoted = 0;
}

// A text of the data with at least 16 readable bytes after it: short texts move in whole blocks.
inline void SetPaddedText(SScriptToken& token, const char* text, size_t length)
{
    char* out = token.TextRoom(length);
    if (!out)
    {
        token.SetText(text, length);
        return;
    }
    if (length < 16 && token.GetTextCapacity() >= 16)
    {
        std::memcpy(out, text, 16);
    }
    else if (length < 32 && token.GetTextCapacity() >= 32)
    {
        std::memcpy(out, text, 16);
        std::memcpy(out + 16, text + 16, 16);
    }
    else
    {
        std::memcpy(out, text, length);
    }
    out[length] = '\0';
}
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
    SFileMemoryWindow window;
    if (!m_MemorySource && file && file->GetMemoryWindow(window) && window.m_Memory && window.m_Position)
    {
        m_MemorySource = window.m_Memory;
        m_WindowStart = window.m_Start;
        m_WindowLimit = window.m_Limit;
        m_WindowPosition = window.m_Position;
    }
    m_Tree = &GetTokenTree();
    m_StaticIdCount = m_Tree->GetStaticTextCount();
    m_FirstLine = file ? file->GetLine() : 1;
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
        // Nothing read as text yet (binary data is never counted): nothing to count.
        if (m_ReadTo < 0)
        {
            return m_FirstLine + m_Newlines;
        }
        CountPendingNewlines();
        // The line of the last character read: a newline counts from the character after it.
        const char* data;
        int64_t position;
        int64_t length;
        const bool endsWithNewline =
            m_ReadTo > 0 && GetMemoryView(data, position, length) && m_ReadTo <= length && data[m_ReadTo - 1] == '\n';
        return m_FirstLine + m_Newlines - (endsWithNewline ? 1 : 0);
    }
    return m_Source->GetLine();
}

void CLexer::BeginMemoryRead(int64_t position)
{
    // Someone else moved the source: count what was read up to there, then go on from the new place.
    if (position != m_ReadTo)
    {
        CountPendingNewlines();
        m_CountedTo = position;
    }
}

void CLexer::EndMemoryRead(int64_t position)
{
    MoveMemoryPosition(position);
    m_ReadTo = position;
}

void CLexer::CountPendingNewlines() const
{
    if (m_CountedTo < 0 || m_ReadTo <= m_CountedTo)
    {
        return;
    }
    const char* data;
    int64_t position;
    int64_t length;
    if (GetMemoryView(data, position, length))
    {
        const int64_t end = m_ReadTo < length ? m_ReadTo : length;
        if (end > m_CountedTo)
        {
            m_Newlines += CountNewlines(data + m_CountedTo, end - m_CountedTo);
        }
    }
    m_CountedTo = m_ReadTo;
}

// ---------------------------------------------------------------------------------------------------------
// CTextLexer

CTextLexer::CTextLexer(const char* path, int32_t mode) : CLexer(path, mode)
{
}

CTextLexer::CTextLexer(CFile* file) : CLexer(file)
{
}

inline int32_t CTextLexer::ClassifyWord(const char* text, int32_t length, bool blockReadable) const
{
    const char first = text[0];
    if ((first >= '0' && first <= '9') || first == '-')
    {
        return SCRIPT_TOKEN_NUMBER;
    }
    const int32_t id = blockReadable ? m_Tree->LookupKeywordTokenPadded(text, static_cast<size_t>(length))
                                     : m_Tree->LookupKeywordToken(text, static_cast<size_t>(length));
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
        BeginMemoryRead(position);
        CMemoryCursor cursor(data, position, length);
        m_HasRowData = true;
        const int32_t result = LexBlocks(cursor);
        m_RowDataStart = cursor.m_SkippedStart;
        m_RowDataEnd = cursor.m_SkippedEnd;
        m_RowDataInMemory = true;
        EndMemoryRead(cursor.m_Position);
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
        if constexpr (std::is_same_v<TCursor, CMemoryCursor>)
        {
            // Most strings hold no escape: their text is the data between the quotes.
            const char* text;
            size_t textLength;
            if (cursor.ReadPlainQuoted(text, textLength))
            {
                m_Token.Set(SCRIPT_TOKEN_STRING, text, textLength);
                m_Token.m_Quoted = 1;
                return 1;
            }
        }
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
                    SetShortText(m_Token, withEquals, c, '=');
                    return 1;
                }
                cursor.Unread();
            }
        }
        SetShortText(m_Token, type, c, 0);
        return 1;
    }

    const char* text;
    size_t textLength;
    bool hasZero;
    cursor.ReadWord(c, m_Scratch, text, textLength, hasZero);
    m_Token.Set(SCRIPT_TOKEN_NONE, text, textLength);
    // Lookup sees the text up to a zero byte, as any terminated text. It reads the word where it was found
    // rather than the copy just written, which the processor would have to wait for.
    const size_t keyLength = hasZero ? std::strlen(m_Token.GetText()) : textLength;
    m_Token.m_Type = ClassifyWord(text, static_cast<int32_t>(keyLength), false);
    // A word that runs up to the end of the data is still a token: the last word of a file without a final
    // newline must not be lost. The next call reports the end.
    return 1;
}

// The rules of Lex over memory, 16 bytes at a time: one look at a block finds the end of the white space
// before a token and, for most words, the end of the word. Wherever fewer than 16 bytes are left, or a
// word starts with a zero byte, it starts over with Lex from where it began.
template <typename TCursor>
int32_t CTextLexer::LexBlocks(TCursor& cursor)
{
#if defined(__SSE2__)
    const char* const data = cursor.m_Data;
    const int64_t length = cursor.m_Length;
    const int64_t start = cursor.m_Position;
    int64_t position = start;
    for (;;)
    {
        if (position + 16 > length)
        {
            break;
        }
        const char* const at = data + position;
        const SBlockMasks masks = ClassifyBlock(at);
        const uint32_t other = ~masks.m_White & 0xFFFFu;
        if (!other)
        {
            position += 16;
            continue;
        }
        const int32_t first = __builtin_ctz(other);
        const char c = at[first];
        position += first;
        if (!(masks.m_Stops & (1u << first)))
        {
            // A word: it ends at the next stop of this block, or the scan goes on.
            const uint32_t later = masks.m_Stops & (0xFFFFFFFEu << first);
            bool hasZero = false;
            int64_t end;
            if (later && at[__builtin_ctz(later)] != '\0')
            {
                end = (at - data) + __builtin_ctz(later);
            }
            else
            {
                end = ScanWordEnd(data, later ? (at - data) + __builtin_ctz(later) : (at - data) + 16, length, hasZero);
            }
            cursor.m_SkippedStart = start;
            cursor.m_SkippedEnd = position;
            cursor.m_Position = end;
            const char* const text = data + position;
            const size_t textLength = static_cast<size_t>(end - position);
            const bool padded = end + 16 <= length;
            if (padded)
            {
                SetPaddedText(m_Token, text, textLength);
            }
            else
            {
                m_Token.SetText(text, textLength);
            }
            m_Token.m_Quoted = 0;
            const size_t keyLength = hasZero ? std::strlen(m_Token.GetText()) : textLength;
            m_Token.m_Type = ClassifyWord(text, static_cast<int32_t>(keyLength), padded);
            return 1;
        }
        switch (c)
        {
        case '#':
        case ';':
        {
            const void* newline = std::memchr(at + first + 1, '\n', static_cast<size_t>(length - position - 1));
            position = newline ? static_cast<const char*>(newline) - data + 1 : length;
            continue;
        }
        case '"':
        {
            cursor.m_SkippedStart = start;
            cursor.m_SkippedEnd = position;
            cursor.m_Position = position + 1;
            const char* text;
            size_t textLength;
            if (cursor.ReadPlainQuoted(text, textLength))
            {
                if (cursor.HasBlockAt(text + textLength))
                {
                    SetPaddedText(m_Token, text, textLength);
                }
                else
                {
                    m_Token.SetText(text, textLength);
                }
                m_Token.m_Type = SCRIPT_TOKEN_STRING;
                m_Token.m_Quoted = 1;
                return 1;
            }
            LexQuoted(cursor);
            return 1;
        }
        case '\0': break;
        default:
        {
            cursor.m_SkippedStart = start;
            cursor.m_SkippedEnd = position;
            const int32_t type = SingleCharType(c);
            const int32_t withEquals = WithEqualsType(type);
            if (withEquals != SCRIPT_TOKEN_NONE && position + 1 < length && data[position + 1] == '=')
            {
                cursor.m_Position = position + 2;
                SetShortText(m_Token, withEquals, c, '=');
                return 1;
            }
            cursor.m_Position = position + 1;
            SetShortText(m_Token, type, c, 0);
            return 1;
        }
        }
        break;
    }
    cursor.m_Position = start;
#endif
    return Lex(cursor);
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
        // Within the token: the lines before it and the newlines of the token so far.
        CountPendingNewlines();
        const int64_t from = m_CountedTo >= 0 ? m_CountedTo : 0;
        line = m_FirstLine + m_Newlines + CountNewlines(cursor.m_Data + from, cursor.m_Position - from) -
               (cursor.m_Data[cursor.m_Position - 1] == '\n' ? 1 : 0);
    }
    QEL_LOG_ERROR("Location: %s(%d): Backslash followed by neither quote nor backslash, if you meant to write a "
                  "single backslash, write two backslashes.",
                  GetFileName().c_str(), line);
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
        BeginMemoryRead(position);
        text.assign(data + position, static_cast<size_t>(end - position));
        found = hit != nullptr;
        EndMemoryRead(found ? end + 1 : end);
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

bool CTextLexer::ReadRawCharacter(char& c)
{
    const char* data;
    int64_t position;
    int64_t length;
    if (GetMemoryView(data, position, length))
    {
        if (position >= length)
        {
            return false;
        }
        BeginMemoryRead(position);
        c = data[position];
        EndMemoryRead(position + 1);
        return true;
    }
    if (!m_Source)
    {
        return false;
    }
    CFileCursor cursor(m_Source);
    return cursor.Next(c);
}
