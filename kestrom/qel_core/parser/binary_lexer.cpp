#include "files/file.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/lexer_memory.h"
#include "parser/token_tree.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace
{
// Binary codes that carry a payload after them.
constexpr uint32_t BINARY_CODE_INT32 = 12;
constexpr uint32_t BINARY_CODE_FLOAT = 13;
constexpr uint32_t BINARY_CODE_BOOL = 14;
constexpr uint32_t BINARY_CODE_STRING = 15;
constexpr uint32_t BINARY_CODE_UINT32 = 20;
constexpr uint32_t BINARY_CODE_WORD_TEXT = 23;
constexpr uint32_t BINARY_CODE_INT64 = 359;
constexpr uint32_t BINARY_CODE_UINT64 = 668;

// A field of Size bytes: one load where the processor is little-endian.
template <int32_t Size>
uint64_t ReadLittleEndian(const uint8_t* bytes)
{
    if constexpr (std::endian::native == std::endian::little && (Size == 2 || Size == 4 || Size == 8))
    {
        using TField = std::conditional_t<Size == 2, uint16_t, std::conditional_t<Size == 4, uint32_t, uint64_t>>;
        TField field;
        std::memcpy(&field, bytes, sizeof(field));
        return field;
    }
    uint64_t value = 0;
    for (int32_t i = Size - 1; i >= 0; --i)
    {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The 32-bit payload of a signed value, as the token keeps it.
uint64_t SignExtend32(uint64_t value)
{
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

// Bytes of a memory source, read in place.
class CMemoryBytes
{
public:
    CMemoryBytes(const char* data, int64_t position, int64_t length)
        : m_Data(data), m_Position(position), m_Length(length)
    {
    }

    int64_t GetBytesLeft() const { return m_Length - m_Position; }
    int64_t GetOffset() const { return m_Position; }
    // Only after GetBytesLeft has shown that the bytes are there.
    bool Read(void* out, size_t count)
    {
        std::memcpy(out, m_Data + m_Position, count);
        m_Position += static_cast<int64_t>(count);
        return true;
    }
    void SkipToEnd() { m_Position = m_Length; }

    const char* m_Data;
    int64_t m_Position;
    int64_t m_Length;
};

// Bytes of any other file object, through its Read.
class CFileBytes
{
public:
    explicit CFileBytes(CFile* file) : m_File(file) {}

    int64_t GetBytesLeft() const
    {
        const int64_t position = m_File->Tell();
        return position < 0 ? 0 : m_File->Length() - position;
    }
    int64_t GetOffset() const { return m_File->Tell(); }
    bool Read(void* out, size_t count)
    {
        try
        {
            return m_File->Read(out, count);
        }
        catch (const CFileException& exception)
        {
            QEL_LOG_ERROR("%s", exception.Describe().c_str());
            return false;
        }
    }
    void SkipToEnd() { m_File->SeekToEnd(); }

private:
    CFile* m_File;
};
}  // namespace

CBinLexer::CBinLexer(CFile* file) : CLexer(file)
{
}

int32_t CBinLexer::NextToken()
{
    const char* data;
    int64_t position;
    int64_t length;
    // Taking the view changes nothing, so it may stand before the look-ahead check: with the cheap check first,
    // the compiler splits the function into that check and a call of the rest, two calls per token.
    const bool inMemory = GetMemoryView(data, position, length);
    if (m_LookAhead)
    {
        m_LookAhead = false;
        return m_SavedResult;
    }
    if (inMemory)
    {
        if (LexInPlace(data, position, length))
        {
            MoveMemoryPosition(position);
            return 1;
        }
        CMemoryBytes bytes(data, position, length);
        const int32_t result = Lex(bytes);
        // Binary data has no lines: only the position follows.
        MoveMemoryPosition(bytes.m_Position);
        return result;
    }
    if (!m_Source || !m_Source->IsGood())
    {
        return 0;
    }
    CFileBytes bytes(m_Source);
    return Lex(bytes);
}

// A code without a payload. A built-in id keeps its id: its text never changes, so it is made only when asked
// for. A dynamic id takes its text as the token tree has it now; 0 and ids beyond the table an empty text.
inline void CBinLexer::SetCodeToken(SScriptToken& token, uint32_t code) const
{
    const int32_t id = static_cast<int32_t>(code);
    if (id != 0 && id < m_StaticIdCount)
    {
        token.SetValue(id, EScriptTokenValue::Keyword, code);
        return;
    }
    token.m_Type = id;
    if (id == 0 || id >= m_Tree->GetTableSize())
    {
        token.SetText("", 0);
        return;
    }
    const std::string& text = m_Tree->GetTokenText(id);
    token.SetText(text.data(), text.size());
}

// Forced into NextToken: it runs once per token, and the call costs more than most of its tokens.
__attribute__((always_inline)) inline bool CBinLexer::LexInPlace(const char* data, int64_t& position, int64_t length)
{
    // The longest fixed-size token: a code and 8 bytes of payload.
    if (length - position < 10)
    {
        return false;
    }
    const uint8_t* at = reinterpret_cast<const uint8_t*>(data + position);
    const uint32_t code = static_cast<uint32_t>(ReadLittleEndian<2>(at));
    at += 2;
    switch (code)
    {
    case BINARY_CODE_INT32:
        m_Token.SetValue(SCRIPT_TOKEN_NUMBER, EScriptTokenValue::Int32, SignExtend32(ReadLittleEndian<4>(at)));
        position += 6;
        return true;
    case BINARY_CODE_UINT32:
        m_Token.SetValue(SCRIPT_TOKEN_NUMBER, EScriptTokenValue::UInt32, ReadLittleEndian<4>(at));
        position += 6;
        return true;
    case BINARY_CODE_INT64:
        m_Token.SetValue(SCRIPT_TOKEN_LONG_FLOAT, EScriptTokenValue::Int64, ReadLittleEndian<8>(at));
        position += 10;
        return true;
    case BINARY_CODE_UINT64:
        m_Token.SetValue(SCRIPT_TOKEN_UNUM64, EScriptTokenValue::UInt64, ReadLittleEndian<8>(at));
        position += 10;
        return true;
    case BINARY_CODE_FLOAT:
        m_Token.SetValue(SCRIPT_TOKEN_FLOAT, EScriptTokenValue::Float, ReadLittleEndian<4>(at));
        position += 6;
        return true;
    case BINARY_CODE_BOOL:
        m_Token.SetValue(SCRIPT_TOKEN_BOOL, EScriptTokenValue::Bool, at[0] != 0 ? 1 : 0);
        position += 3;
        return true;
    case BINARY_CODE_STRING:
    case BINARY_CODE_WORD_TEXT:
    {
        const int64_t textLength = static_cast<int64_t>(ReadLittleEndian<2>(at));
        if (length - position < 4 + textLength)
        {
            return false;
        }
        char* text = m_Token.ResizeText(static_cast<size_t>(textLength));
        std::memcpy(text, at + 2, static_cast<size_t>(textLength));
        m_Token.m_Type = (code == BINARY_CODE_STRING) ? SCRIPT_TOKEN_STRING : m_Tree->LookupKeywordToken(text);
        position += 4 + textLength;
        return true;
    }
    default: break;
    }
    SetCodeToken(m_Token, code);
    position += 2;
    return true;
}

// The data comes from other machines and from save files: every field is checked against the bytes that are
// left before it is read, and a token cut short ends the input with one error line.
template <typename TSource>
int32_t CBinLexer::Lex(TSource& source)
{
    const int64_t tokenOffset = source.GetOffset();
    uint32_t code = 0;
    auto fail = [&](int64_t count) {
        const int64_t left = source.GetBytesLeft();
        QEL_LOG_ERROR("Binary data of '%s' ends inside a token: code %u at byte %lld needs %lld more bytes, %lld "
                      "left",
                      GetFileName().c_str(), code, static_cast<long long>(tokenOffset), static_cast<long long>(count),
                      static_cast<long long>(left < 0 ? 0 : left));
        source.SkipToEnd();
    };
    auto take = [&](void* out, int64_t count) -> bool {
        if (source.GetBytesLeft() >= count && source.Read(out, static_cast<size_t>(count)))
        {
            return true;
        }
        fail(count);
        return false;
    };

    const int64_t left = source.GetBytesLeft();
    if (left <= 0)
    {
        return 0;
    }
    uint8_t field[8];
    if (!take(field, 2))
    {
        return 0;
    }
    code = static_cast<uint32_t>(ReadLittleEndian<2>(field));

    switch (code)
    {
    case BINARY_CODE_INT32:
        if (!take(field, 4))
            return 0;
        m_Token.SetValue(SCRIPT_TOKEN_NUMBER, EScriptTokenValue::Int32, SignExtend32(ReadLittleEndian<4>(field)));
        break;
    case BINARY_CODE_UINT32:
        if (!take(field, 4))
            return 0;
        m_Token.SetValue(SCRIPT_TOKEN_NUMBER, EScriptTokenValue::UInt32, ReadLittleEndian<4>(field));
        break;
    case BINARY_CODE_INT64:
        if (!take(field, 8))
            return 0;
        m_Token.SetValue(SCRIPT_TOKEN_LONG_FLOAT, EScriptTokenValue::Int64, ReadLittleEndian<8>(field));
        break;
    case BINARY_CODE_UINT64:
        if (!take(field, 8))
            return 0;
        m_Token.SetValue(SCRIPT_TOKEN_UNUM64, EScriptTokenValue::UInt64, ReadLittleEndian<8>(field));
        break;
    case BINARY_CODE_FLOAT:
        if (!take(field, 4))
            return 0;
        m_Token.SetValue(SCRIPT_TOKEN_FLOAT, EScriptTokenValue::Float, ReadLittleEndian<4>(field));
        break;
    case BINARY_CODE_BOOL:
        if (!take(field, 1))
            return 0;
        m_Token.SetValue(SCRIPT_TOKEN_BOOL, EScriptTokenValue::Bool, field[0] != 0 ? 1 : 0);
        break;
    case BINARY_CODE_STRING:
    case BINARY_CODE_WORD_TEXT:
    {
        if (!take(field, 2))
            return 0;
        const int64_t textLength = static_cast<int64_t>(ReadLittleEndian<2>(field));
        // Checked before the text buffer grows, so a bad length costs nothing.
        if (source.GetBytesLeft() < textLength)
        {
            fail(textLength);
            return 0;
        }
        char* text = m_Token.ResizeText(static_cast<size_t>(textLength));
        if (!take(text, textLength))
            return 0;
        m_Token.m_Type = (code == BINARY_CODE_STRING) ? SCRIPT_TOKEN_STRING : m_Tree->LookupKeywordToken(text);
        break;
    }
    default: SetCodeToken(m_Token, code); break;
    }
    return 1;
}

// The operator's code and the value after it in one call: a statement's "=" and value without a second call
// and without passing the operator through the current token.
CLexer::EAfterKey CBinLexer::NextOperatorAndValue(SScriptToken& operatorToken)
{
    const char* data;
    int64_t position;
    int64_t length;
    if (m_LookAhead || !GetMemoryView(data, position, length) || length - position < 2)
    {
        return CLexer::NextOperatorAndValue(operatorToken);
    }
    const uint32_t code = static_cast<uint32_t>(ReadLittleEndian<2>(reinterpret_cast<const uint8_t*>(data + position)));
    if (!IsScriptOperator(static_cast<int32_t>(code)))
    {
        return CLexer::NextOperatorAndValue(operatorToken);
    }
    // The operator as the current token would have held it, quoted flag included.
    SetCodeToken(operatorToken, code);
    operatorToken.m_Quoted = m_Token.m_Quoted;
    position += 2;
    if (LexInPlace(data, position, length))
    {
        MoveMemoryPosition(position);
        return EAfterKey::Value;
    }
    // A value that needs the checks: the operator stands in the current token first, as reading it alone leaves
    // it, so that a value cut short leaves the same token.
    m_Token = operatorToken;
    CMemoryBytes bytes(data, position, length);
    const int32_t result = Lex(bytes);
    MoveMemoryPosition(bytes.m_Position);
    return result ? EAfterKey::Value : EAfterKey::OperatorAtEnd;
}
