#include "parser/writer.h"

#include "containers/qel_array.h"
#include "files/file.h"
#include "log/qel_log.h"
#include "math/qel_color_space.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"
#include "parser/token_tree.h"
#include "system/qel_system_utils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr size_t kIndentChunk = 64;

size_t PutLittle(uint8_t* out, uint64_t value, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return count;
}

// One binary value: its 16-bit code, then the payload's low byteCount bytes, little-endian.
void WriteCodedValue(CFile& file, uint32_t code, uint64_t payload, size_t byteCount)
{
    uint8_t bytes[10];
    PutLittle(bytes, code, 2);
    PutLittle(bytes + 2, payload, byteCount);
    file.Write(bytes, 2 + byteCount);
}

// The white-space tokens exist only in the text form.
bool IsWhiteSpaceToken(int32_t token)
{
    return token == SCRIPT_TOKEN_NEWLINE || token == SCRIPT_TOKEN_TAB || token == SCRIPT_TOKEN_SPACE;
}

// Binary floats carry at most three decimals: the "%f" text cut to thousandths. Saves and commands written
// on any machine therefore hold the same value.
float CutToThousandths(float value)
{
    char text[256];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return static_cast<float>(ParseFixedPoint(text).GetRaw()) / 1000.0f;
}

// The length of the longest start of the text that fits the binary length field and ends on a whole
// UTF-8 character.
size_t CutToBinaryLength(const char* text, size_t length)
{
    if (length <= SCRIPT_BINARY_MAX_STRING)
    {
        return length;
    }
    size_t cut = SCRIPT_BINARY_MAX_STRING;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80)
    {
        --cut;
    }
    return cut;
}

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const uint8_t* bytes, size_t count)
{
    std::string text;
    text.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3)
    {
        const size_t left = count - i;
        const uint32_t group = (static_cast<uint32_t>(bytes[i]) << 16) |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<uint32_t>(bytes[i + 2]) : 0);
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return text;
}
}  // namespace

CWriter::CWriter(CFile* file) : m_File(file), m_Depth(0), m_Binary(file->GetMode() == FILE_MODE_RAW), m_ErrorCount(0)
{
}

CWriter::~CWriter() = default;

void CWriter::WriteText(const char* text)
{
    m_File->WriteString(text);
}

void CWriter::WriteBinaryCode(uint32_t code)
{
    if (code > 0xFFFF)
    {
        // A token id beyond 16 bits would come back as another token.
        ++m_ErrorCount;
        QEL_LOG_ERROR("Token %u does not fit the binary script form and is not written", code);
        return;
    }
    uint8_t bytes[2];
    PutLittle(bytes, code, 2);
    m_File->Write(bytes, sizeof(bytes));
}

void CWriter::WriteLineEnd()
{
    if (!m_Binary)
    {
        WriteText("\n");
    }
}

void CWriter::WriteIndent()
{
    if (m_Binary || m_Depth <= 0)
    {
        return;
    }
    char tabs[kIndentChunk + 1];
    std::memset(tabs, '\t', kIndentChunk);
    for (int32_t left = m_Depth; left > 0;)
    {
        const int32_t chunk = left < static_cast<int32_t>(kIndentChunk) ? left : static_cast<int32_t>(kIndentChunk);
        tabs[chunk] = '\0';
        WriteText(tabs);
        tabs[chunk] = '\t';
        left -= chunk;
    }
}

void CWriter::WriteToken(int32_t token)
{
    if (m_Binary)
    {
        if (!IsWhiteSpaceToken(token))
        {
            WriteBinaryCode(static_cast<uint32_t>(token));
        }
        return;
    }
    switch (token)
    {
    case SCRIPT_TOKEN_NEWLINE: WriteText("\n"); return;
    case SCRIPT_TOKEN_TAB: WriteText("\t"); return;
    case SCRIPT_TOKEN_SPACE: WriteText(" "); return;
    default: WriteText(GetTokenText(token).c_str()); return;
    }
}

void CWriter::WriteKeyToken(int32_t token)
{
    WriteIndent();
    WriteToken(token);
    WriteToken(SCRIPT_TOKEN_EQUALS);
}

void CWriter::WriteKeyString(const char* text)
{
    if (!text)
    {
        text = "";
    }
    if (m_Binary)
    {
        WriteBinaryString(text, std::strlen(text));
    }
    else
    {
        WriteIndent();
        WriteText(text);
    }
    WriteToken(SCRIPT_TOKEN_EQUALS);
}

void CWriter::WriteTokenAssignment(int32_t key, int32_t value)
{
    WriteKeyToken(key);
    WriteToken(value);
    WriteLineEnd();
}

void CWriter::OpenBlock()
{
    if (m_Depth >= 0)
    {
        WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
        WriteLineEnd();
    }
    ++m_Depth;
}

void CWriter::OpenKeyBlock(int32_t key)
{
    WriteIndent();
    WriteToken(key);
    OpenBlock();
}

void CWriter::OpenInlineBlock()
{
    if (m_Depth >= 0)
    {
        WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
        WriteToken(SCRIPT_TOKEN_SPACE);
    }
    ++m_Depth;
}

void CWriter::CloseBlock()
{
    --m_Depth;
    if (m_Depth >= 0)
    {
        WriteIndent();
        WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
        WriteLineEnd();
    }
}

void CWriter::CloseInlineBlock()
{
    --m_Depth;
    if (m_Depth >= 0)
    {
        WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
        WriteLineEnd();
    }
}

void CWriter::WriteInt(int32_t value)
{
    if (m_Binary)
    {
        WriteCodedValue(*m_File, SCRIPT_BINARY_INT32, static_cast<uint32_t>(value), 4);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    WriteText(text);
}

void CWriter::WriteUnsigned(uint32_t value)
{
    if (m_Binary)
    {
        WriteCodedValue(*m_File, SCRIPT_BINARY_UINT32, value, 4);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    WriteText(text);
}

void CWriter::WriteInt64(int64_t value)
{
    if (m_Binary)
    {
        WriteCodedValue(*m_File, SCRIPT_BINARY_INT64, static_cast<uint64_t>(value), 8);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    WriteText(text);
}

void CWriter::WriteUInt64(uint64_t value)
{
    if (m_Binary)
    {
        WriteCodedValue(*m_File, SCRIPT_BINARY_UINT64, value, 8);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    WriteText(text);
}

void CWriter::WriteBool(bool value)
{
    if (m_Binary)
    {
        WriteCodedValue(*m_File, SCRIPT_BINARY_BOOL, value ? 1 : 0, 1);
        return;
    }
    WriteText(value ? "yes" : "no");
}

void CWriter::WriteFloat(float value)
{
    if (m_Binary)
    {
        const float cut = CutToThousandths(value);
        uint32_t bits;
        std::memcpy(&bits, &cut, sizeof(bits));
        WriteCodedValue(*m_File, SCRIPT_BINARY_FLOAT, bits, 4);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    WriteText(text);
}

void CWriter::WriteFixedPoint(CFixedPoint value)
{
    if (m_Binary)
    {
        WriteInt64(value.GetRaw());
        return;
    }
    WriteText(SScriptToken::FromFixedPoint(value).GetText());
}

void CWriter::WriteBinaryString(const char* text, size_t length)
{
    const size_t written = CutToBinaryLength(text, length);
    if (written != length)
    {
        // The length field has 16 bits: a longer text would come back shorter, or shift the rest of the data.
        ++m_ErrorCount;
        QEL_LOG_ERROR("String of %zu bytes is too long for the binary script form (at most %zu); only its first "
                      "%zu bytes are written",
                      length, SCRIPT_BINARY_MAX_STRING, written);
    }
    uint8_t header[4];
    PutLittle(header, SCRIPT_BINARY_STRING, 2);
    PutLittle(header + 2, written, 2);
    m_File->Write(header, sizeof(header));
    if (written > 0)
    {
        m_File->Write(text, written);
    }
}

void CWriter::WriteString(const char* text, bool raw)
{
    if (!text)
    {
        text = "";
    }
    if (m_Binary)
    {
        WriteBinaryString(text, std::strlen(text));
        return;
    }
    if (raw)
    {
        WriteText(text);
        return;
    }
    const size_t length = std::strlen(text);
    // Room for every character escaped; small texts stay on the stack.
    char local[256];
    std::string heap;
    char* out = local;
    if (2 * length + 3 > sizeof(local))
    {
        heap.resize(2 * length + 3);
        out = heap.data();
    }
    size_t used = 0;
    out[used++] = '"';
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '\\' || text[i] == '"')
        {
            out[used++] = '\\';
        }
        out[used++] = text[i];
    }
    out[used++] = '"';
    out[used] = '\0';
    WriteText(out);
}

void CWriter::WriteKeyTokenString(int32_t key, const char* text, bool raw)
{
    WriteKeyToken(key);
    WriteString(text, raw);
    WriteLineEnd();
}

void CWriter::WriteFloats(const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        WriteFloat(values[i]);
        WriteToken(SCRIPT_TOKEN_SPACE);
    }
}

void CWriter::WriteFloat3(float first, float second, float third)
{
    const float values[3] = {first, second, third};
    WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
    WriteToken(SCRIPT_TOKEN_SPACE);
    WriteFloats(values, 3);
    WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
}

void CWriter::WriteFloat4(float first, float second, float third, float fourth)
{
    const float values[4] = {first, second, third, fourth};
    WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
    WriteToken(SCRIPT_TOKEN_SPACE);
    WriteFloats(values, 4);
    WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
}

void CWriter::WriteFloat4Block(const float* values)
{
    OpenBlock();
    WriteIndent();
    for (int32_t i = 0; i < 3; ++i)
    {
        WriteFloat(values[i]);
        WriteToken(SCRIPT_TOKEN_SPACE);
    }
    WriteFloat(values[3]);
    WriteLineEnd();
    CloseBlock();
}

void CWriter::WriteHsvColor(float red, float green, float blue)
{
    float hue;
    float saturation;
    float value;
    RgbToHsv(red, green, blue, hue, saturation, value);
    WriteToken(SCRIPT_TOKEN_HSV);
    WriteFloat3(hue, saturation, value);
}

void CWriter::WriteIntList(int32_t key, const int32_t* values, int32_t count)
{
    if (count <= 0)
    {
        return;
    }
    WriteKeyToken(key);
    OpenInlineBlock();
    for (int32_t i = 0; i < count; ++i)
    {
        WriteInt(values[i]);
        WriteToken(SCRIPT_TOKEN_SPACE);
    }
    CloseInlineBlock();
}

void CWriter::WriteIntList(int32_t key, const CQelArray<int32_t>& values)
{
    WriteIntList(key, values.GetData(), values.GetSize());
}

void CWriter::WriteUnsignedList(int32_t key, const CQelArray<uint32_t>& values)
{
    if (values.IsEmpty())
    {
        return;
    }
    WriteKeyToken(key);
    OpenInlineBlock();
    for (uint32_t value : values)
    {
        WriteUnsigned(value);
        WriteToken(SCRIPT_TOKEN_SPACE);
    }
    CloseInlineBlock();
}

void CWriter::WriteStringList(int32_t key, const CQelArray<std::string>& values)
{
    if (values.IsEmpty())
    {
        return;
    }
    WriteKeyToken(key);
    OpenInlineBlock();
    for (const std::string& value : values)
    {
        WriteString(value);
        WriteToken(SCRIPT_TOKEN_SPACE);
    }
    CloseInlineBlock();
}

void CWriter::WriteData(const void* bytes, uint32_t count)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    if (m_Binary)
    {
        WriteToken(SCRIPT_TOKEN_DATA);
        WriteToken(SCRIPT_TOKEN_GAME_DATA);
        uint8_t header[4];
        PutLittle(header, count, 4);
        m_File->Write(header, sizeof(header));
        if (count > 0)
        {
            m_File->Write(data, count);
        }
        return;
    }
    // Text: raw bytes cannot pass the text lexer, so the count and the Base64 text follow as ordinary tokens:
    // data=game_data 5 "aGVsbG8="
    WriteKeyToken(SCRIPT_TOKEN_DATA);
    WriteToken(SCRIPT_TOKEN_GAME_DATA);
    WriteToken(SCRIPT_TOKEN_SPACE);
    WriteUnsigned(count);
    WriteToken(SCRIPT_TOKEN_SPACE);
    WriteString(EncodeBase64(data, count).c_str(), false);
    WriteLineEnd();
}
