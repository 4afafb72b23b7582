// Token sources of the script format: the text lexer and the binary lexer over a file object.
#pragma once

#include "parser/keyword_table.h"

#include <cstdint>
#include <string>

class CFile;
class CMemoryFile;
class CTokenTreeContainer;

// Mode of a lexer that loads its file: 1 drops a UTF-8 byte-order mark (and asks for one), 0 takes bytes as they are.
constexpr int32_t LEXER_MODE_RAW = 0;
constexpr int32_t LEXER_MODE_TEXT = 1;

class CLexer
{
public:
    // Loads the whole file through the virtual file system into a memory file the lexer owns.
    CLexer(const char* path, int32_t mode);
    // Over a file object the caller keeps (mode 0).
    explicit CLexer(CFile* file);
    virtual ~CLexer();

    CLexer(const CLexer&) = delete;
    CLexer& operator=(const CLexer&) = delete;

    // 1 when a token stands in the current token, 0 at the end of the input.
    virtual int32_t NextToken() = 0;
    virtual std::string ReadUntil(char stop) = 0;
    virtual bool IsBinary() const = 0;
    // The next character of the source after the last token, taken as it stands (for text that a format carries
    // verbatim); false at the end, and always for binary data. Not while a peeked token waits.
    virtual bool ReadRawCharacter(char& c) { return false; }

    // Peeking: the reader stores the result of a NextToken call here; the next NextToken returns it unread.
    void SetLookAhead(int32_t savedResult)
    {
        m_SavedResult = savedResult;
        m_LookAhead = true;
    }
    bool HasLookAhead() const { return m_LookAhead; }
    int32_t GetSavedResult() const { return m_SavedResult; }
    // NextToken, with a token pushed back delivered without the call.
    int32_t Advance()
    {
        if (m_LookAhead)
        {
            m_LookAhead = false;
            return m_SavedResult;
        }
        return NextToken();
    }

    // What NextOperatorAndValue found after a key.
    enum class EAfterKey : int32_t
    {
        End,            // the input ended after the key
        NoOperator,     // a token that is no operator stands in the current token
        Value,          // an operator went to the operator token; the token after it stands in the current token
        OperatorAtEnd,  // an operator went to the operator token; the input ended after it
    };
    // After a key: the next token and, when it is an operator, a copy of it in operatorToken and the token after
    // it. The binary lexer has its own, which reads both in one step.
    EAfterKey NextOperatorAndValue(SScriptToken& operatorToken)
    {
        if (!Advance())
        {
            return EAfterKey::End;
        }
        if (!IsScriptOperator(m_Token.m_Type))
        {
            return EAfterKey::NoOperator;
        }
        operatorToken = m_Token;
        return Advance() ? EAfterKey::Value : EAfterKey::OperatorAtEnd;
    }

    const SScriptToken& GetCurrentToken() const { return m_Token; }
    SScriptToken& GetCurrentToken() { return m_Token; }
    CFile* GetSource() const { return m_Source; }
    int32_t GetMode() const { return m_Mode; }
    // The source's name, for messages.
    const std::string& GetFileName() const;
    // The line of the last character read, for messages. Use this rather than the source's own counter: a
    // memory file is read in place, and only the lexer counts its lines.
    int32_t GetCurrentLine() const;

protected:
    // A memory source is read in place: its bytes, its position and its length; false for other files.
    // Inline in parser/lexer_memory.h, as the next one: both run once per token.
    inline bool GetMemoryView(const char*& data, int64_t& position, int64_t& length) const;
    // Around reading a memory source from position: lines count the bytes read between the two calls.
    void BeginMemoryRead(int64_t position);
    void EndMemoryRead(int64_t position);
    // Moves a memory source's position within its data.
    inline void MoveMemoryPosition(int64_t position);
    // Newlines of the bytes read so far, counted when a line is asked for rather than while lexing.
    void CountPendingNewlines() const;

    CFile* m_Source;
    int32_t m_SavedResult;
    SScriptToken m_Token;
    int32_t m_Mode;
    bool m_LookAhead;
    bool m_OwnsSource;

    CMemoryFile* m_MemorySource = nullptr;
    // A source that is a window of m_MemorySource: where the window starts, its length (negative: to the end) and
    // the window's own position counter, kept in step with the memory file's (null for a plain memory source).
    int64_t m_WindowStart = 0;
    int64_t m_WindowLimit = -1;
    int32_t* m_WindowPosition = nullptr;
    CTokenTreeContainer* m_Tree;
    // The tree's built-in ids, whose texts never change (they are built with the tree, before any lexer).
    int32_t m_StaticIdCount = 0;
    // Line counting over a memory source: m_Newlines counts the newlines read before m_CountedTo; the bytes
    // read from there to m_ReadTo are counted on demand. -1: nothing read yet.
    int32_t m_FirstLine = 1;
    mutable int32_t m_Newlines = 0;
    mutable int64_t m_CountedTo = -1;
    int64_t m_ReadTo = -1;

private:
    void AttachSource(CFile* file);
};

class CTextLexer final : public CLexer
{
public:
    // The characters NextToken skipped before the current token: white space and comments as they stand.
    struct SRowData
    {
        std::string m_Text;
    };

    CTextLexer(const char* path, int32_t mode);
    explicit CTextLexer(CFile* file);

    int32_t NextToken() override;
    // The characters up to the first stop character, which is read and dropped.
    std::string ReadUntil(char stop) override;
    bool IsBinary() const override { return false; }
    bool ReadRawCharacter(char& c) override;

    // The skipped text stored by the last NextToken, or null before the first.
    const SRowData* FindRowData() const;

private:
    template <typename TCursor>
    int32_t Lex(TCursor& cursor);
    // Memory with room for whole blocks at each step; hands the rest to Lex.
    template <typename TCursor>
    int32_t LexBlocks(TCursor& cursor);
    template <typename TCursor>
    void LexQuoted(TCursor& cursor);
    template <typename TCursor>
    void LogBackslashEscape(const TCursor& cursor);
    // blockReadable: 16 bytes can be read from text.
    int32_t ClassifyWord(const char* text, int32_t length, bool blockReadable) const;

    // Over memory the skipped text is kept as a range of the data and copied out only when asked for.
    mutable SRowData m_RowData;
    mutable bool m_RowDataInMemory = false;
    bool m_HasRowData = false;
    int64_t m_RowDataStart = 0;
    int64_t m_RowDataEnd = 0;
    // Reused between tokens so that ordinary tokens cost no allocation.
    std::string m_Scratch;
};

class CBinLexer final : public CLexer
{
public:
    explicit CBinLexer(CFile* file);

    int32_t NextToken() override;
    // CLexer's NextOperatorAndValue with the same tokens as a result, the operator and the value read at once.
    EAfterKey NextOperatorAndValue(SScriptToken& operatorToken);
    // Binary data has no characters to read up to.
    std::string ReadUntil(char stop) override { return std::string(); }
    bool IsBinary() const override { return true; }

private:
    template <typename TSource>
    int32_t Lex(TSource& source);
    // A whole token of memory with all its fixed-size fields in the data; false, reading nothing, when the
    // token needs the checks of Lex.
    bool LexInPlace(const char* data, int64_t& position, int64_t length);
    // A code without a payload, as the token holds it.
    void SetCodeToken(SScriptToken& token, uint32_t code) const;
};
