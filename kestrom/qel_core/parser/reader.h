// Reader of the script format: turns a lexer's tokens into key, operator and value statements, hands each key
// to the object being read, resolves scripted variables and inline math, and collects errors by line.
#pragma once

#include "parser/keyword_table.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class CBinLexer;
class CFixedPoint;
class CLexer;
class CPersistent;
template <typename T>
class CQelArray;

// One recorded error: what, where, and the text of the token it is about.
struct SReaderError
{
    std::string m_Message;
    int32_t m_Line;
    std::string m_TokenText;
};

// A variable defined with @name = value; found by the hash of its name alone.
struct SScriptedVariable
{
    std::string m_Name;
    uint32_t m_Hash;
    SScriptToken m_Value;
};

class CReader
{
public:
    CReader(CLexer* lexer, bool ownsLexer);
    // A reader that leaves the lexer to the caller.
    static CReader CReaderNotOwning(CLexer* lexer) { return CReader(lexer, false); }
    virtual ~CReader();

    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // Statements.

    // Key, operator and value of the next statement; a key without an operator gets empty operator and value
    // slots (type 0). A value "{" leaves the lexer just after the brace.
    void ReadNext();
    // Statements up to the closing "}" or the end of input, each key handed to the object's ReadMember. Each
    // statement that records errors costs one error-log line and makes the result false.
    bool ReadBlock(CPersistent* object);

    const SScriptToken& GetKey() const { return m_Key; }
    const SScriptToken& GetOperator() const { return m_Operator; }
    const SScriptToken& GetValue() const { return m_Value; }
    // Whether the last ReadNext read a key and an operator.
    bool HasOperator() const { return m_HasOperator; }
    CLexer* GetLexer() const { return m_Lexer; }
    const std::string& GetFileName() const;
    int32_t GetLine() const;

    // Values of the value slot; on failure "Malformed token" ("Missing value" for a key without one) is recorded
    // and the output stays as it was.

    // A text holding a line feed is refused and becomes "Unreadable String".
    bool GetStringValue(std::string& value);
    // Decimal, "0x" hexadecimal or leading-0 octal.
    bool GetIntValue(int32_t& value);
    bool GetUnsignedValue(uint32_t& value);
    // Cut to 16 bits; 0 on failure.
    bool GetShortValue(int16_t& value);
    bool GetFloatValue(float& value);
    // "yes" or "no" in any letter case.
    bool GetBoolValue(bool& value);
    // Text: decimal text in thousandths. Binary: the raw 64-bit payload.
    bool GetInt64Value(CFixedPoint& value);

    // Errors.

    // Records the message for the key and skips the key's value block.
    void ReportErrorAndSkip(const char* message);
    void ReportUnexpectedToken();
    // Records the message for the lexer's current token; returns false.
    bool ReportError(const char* message);
    bool ReportMalformedToken();
    // One line per error: message, ": ", token text, ", near line: ", line.
    std::string GetErrorText() const;
    void ClearErrors();
    // " file: <name> line: <line>", for log lines about the current place.
    std::string GetErrorPosition() const;
    // Raised by every recorded error and never lowered.
    bool HasErrorFlag() const { return m_ErrorFlag; }
    const std::vector<SReaderError>& GetErrors() const { return m_Errors; }

    // Skipping.

    // When the lexer stands on "{": everything through the matching "}".
    void SkipBlock();
    // The same, after a value "{".
    void SkipValueBlock() { SkipBlock(); }
    // Through the "}" that closes the current level; false when the input ends first.
    bool SkipToBlockEnd();
    // Up to, not including, the "}" that closes the current level.
    void SkipValuesToBlockEnd();
    // When the value is "{": through its matching "}", and true.
    bool SkipIfBlock();

    // Scripted variables and inline math.

    // Reads @name = value with the lexer standing on @name.
    void DefineScriptedVariable();
    // The lexer's current token with @name and @[ expression ] resolved.
    SScriptToken ResolveValueToken();
    const std::vector<SScriptedVariable>& GetVariables() const { return m_Variables; }

    // Composite values, after ReadNext has put the value in its slot.

    // Two or three numbers in braces; missing items leave their elements unchanged.
    void ReadFloat2(float (&values)[2]);
    void ReadFloat3(float (&values)[3]);
    void ReadInt2(int32_t (&values)[2]);
    void ReadInt3(int32_t (&values)[3]);
    // Any structure of exactly three floats.
    template <typename TFloat3>
    void ReadFloat3Struct(TFloat3& value)
    {
        static_assert(sizeof(TFloat3) == 3 * sizeof(float) && std::is_trivially_copyable_v<TFloat3>);
        float values[3];
        std::memcpy(values, &value, sizeof(values));
        ReadFloat3(values);
        std::memcpy(&value, values, sizeof(values));
    }
    void ReadFloat4(float (&values)[4]);
    // A hexadecimal number, or three or four numbers in braces (each 0..1, or 0..255 when above 1).
    void ReadColor(float (&rgba)[4]);
    // "{", "rgb", "hsv" or "hex" and a block.
    void ReadColor3(float (&rgb)[3]);
    void ReadColor4(float (&rgba)[4]);
    // Three numbers in braces, after "cartesian", "spherical" or "cylindrical" (degrees) or none.
    void ReadPoint3(float (&point)[3]);
    // After ReadNext left "{" in the value slot: the next item of the list with a scripted variable resolved; false
    // at the closing brace or the end of the input.
    bool NextListItem(SScriptToken& item);
    // The items of a braced list (after "=" or standing right after the key), appended in order with scripted
    // variables resolved; a value that is no list records "Unexpected token". An item of the wrong form is
    // reported "Malformed token" and left out; a text holding a line feed stays in its place as
    // "Unreadable String". True when every item was taken.
    bool ReadStringList(CQelArray<std::string>& values);
    bool ReadIntList(CQelArray<int32_t>& values);
    bool ReadUnsignedList(CQelArray<uint32_t>& values);
    // The payload of a data block, straight from the file; a block that does not fit the file is skipped.
    void ReadData(CQelArray<uint8_t>& bytes);
    // The path joined to the folder of the file being read, then normalised.
    std::string ResolveRelativePath(const std::string& path) const;
    // The type of the next token, left to be read again; 19 at the end of the input.
    int32_t PeekType()
    {
        Peek();
        return CurrentToken().m_Type;
    }

private:
    // The next token is read and delivered again by the next Consume; at the end its type is 19.
    void Peek();
    bool Consume();
    // Peek and consume in one.
    bool ReadToken();
    SScriptToken& CurrentToken();
    // An unquoted text form token beginning with "@".
    bool IsScriptReference(const SScriptToken& token) const;
    // Replaces the lexer's current token by its resolved value when it is a script reference.
    void ResolveCurrentToken();
    // Consumes the next token into the value slot, resolved; false at the end of input.
    bool ConsumeValue();
    void AddError(const char* message, const char* tokenText);
    void ClearValueSlots();
    // False, with "Missing value" recorded for the key, after a key written without a value.
    bool HasValue();
    void LogErrors();
    const SScriptedVariable* FindVariable(uint32_t hash) const;
    SScriptToken ResolveInlineMath(const SScriptToken& token);
    template <typename T, int N>
    void ReadNumberArray(T (&values)[N]);
    template <int C>
    void ReadColorComponents(float (&rgba)[C]);
    // Reads the current token, resolved, as a number; a token that is not one is reported. True when parsed.
    bool ReadCurrentFloat(float& number);
    // Consumes and reads count numbers into the values; false at the end of input.
    bool ConsumeFloats(float* values, int32_t count);

    std::vector<SReaderError> m_Errors;
    bool m_ErrorFlag;
    CLexer* m_Lexer;
    SScriptToken m_Key;
    SScriptToken m_Operator;
    SScriptToken m_Value;
    bool m_OwnsLexer;
    bool m_HasOperator = false;
    // Binary data is never hand-written: it holds no script references, and its strings stay as they are.
    bool m_Binary;
    // The lexer when it is the binary one, which reads a statement's operator and value in one step.
    CBinLexer* m_BinaryLexer;
    std::vector<SScriptedVariable> m_Variables;
};

// Separators made "/" and each "/../" removed with the segment before it.
void NormalizePath(std::string& path);
