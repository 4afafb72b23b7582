// Writer of the script format: the same calls give the text form (key=value lines, tab indentation, blocks in
// braces) or the binary form (16-bit token codes with typed little-endian payloads), after the file's mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CFile;
class CFixedPoint;
template <typename T>
class CQelArray;

// Binary value codes that precede a typed payload.
constexpr uint16_t SCRIPT_BINARY_INT32 = 12;
constexpr uint16_t SCRIPT_BINARY_FLOAT = 13;
constexpr uint16_t SCRIPT_BINARY_BOOL = 14;
constexpr uint16_t SCRIPT_BINARY_STRING = 15;
constexpr uint16_t SCRIPT_BINARY_UINT32 = 20;
constexpr uint16_t SCRIPT_BINARY_INT64 = 359;
constexpr uint16_t SCRIPT_BINARY_UINT64 = 668;

// Keywords the writer and the reader use for their composite values.
constexpr int32_t SCRIPT_TOKEN_DATA = 240;
constexpr int32_t SCRIPT_TOKEN_GAME_DATA = 508;
constexpr int32_t SCRIPT_TOKEN_HSV = 513;
constexpr int32_t SCRIPT_TOKEN_RGB = 579;
constexpr int32_t SCRIPT_TOKEN_HEX = 580;
constexpr int32_t SCRIPT_TOKEN_SPHERICAL = 1009;
constexpr int32_t SCRIPT_TOKEN_CYLINDRICAL = 1010;
constexpr int32_t SCRIPT_TOKEN_CARTESIAN = 1011;

// The longest string the binary form's 16-bit length field carries.
constexpr size_t SCRIPT_BINARY_MAX_STRING = 0xFFFF;

// Short-lived, over an open file it does not own; writes every token to the file at once.
class CWriter
{
public:
    explicit CWriter(CFile* file);
    virtual ~CWriter();

    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;

    // Depth -1 before an object writes its members bare: no braces, no indentation.
    void SetDepth(int32_t depth) { m_Depth = depth; }
    int32_t GetDepth() const { return m_Depth; }
    bool IsBinary() const { return m_Binary; }
    CFile* GetFile() const { return m_File; }
    // Values the binary form could not carry whole (each also logged); the text form never fails here.
    int32_t GetErrorCount() const { return m_ErrorCount; }

    void WriteIndent();
    // Text: indentation, keyword text, "=". Binary: the id, then "=".
    void WriteKeyToken(int32_t token);
    void WriteKeyString(const char* text);
    void WriteKeyString(const std::string& text) { WriteKeyString(text.c_str()); }
    void WriteToken(int32_t token);
    // Key, "=", the value keyword and the line end.
    void WriteTokenAssignment(int32_t key, int32_t value);

    void OpenBlock();
    // The key directly followed by "{" (no "=") and a line end.
    void OpenKeyBlock(int32_t key);
    void OpenInlineBlock();
    void CloseBlock();
    void CloseInlineBlock();

    // Values only: the caller writes the key before and the line end after.
    void WriteInt(int32_t value);
    void WriteUnsigned(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteBool(bool value);
    // Text: six decimals. Binary: cut to thousandths after rounding to six decimals.
    void WriteFloat(float value);
    void WriteFixedPoint(CFixedPoint value);
    // Text: in double quotes with backslash and double quote escaped; raw: unchanged and unquoted.
    void WriteString(const char* text, bool raw = false);
    void WriteString(const std::string& text, bool raw = false) { WriteString(text.c_str(), raw); }
    // Key, the string and (text) the line end.
    void WriteKeyTokenString(int32_t key, const char* text, bool raw = false);
    void WriteKeyTokenString(int32_t key, const std::string& text, bool raw = false)
    {
        WriteKeyTokenString(key, text.c_str(), raw);
    }

    // One-line blocks of numbers: "{ 1.000000 2.000000 3.000000 }".
    void WriteFloat3(float first, float second, float third);
    void WriteFloat3(const float* values) { WriteFloat3(values[0], values[1], values[2]); }
    void WriteFloat4(float first, float second, float third, float fourth);
    void WriteFloat4(const float* values) { WriteFloat4(values[0], values[1], values[2], values[3]); }
    // Each value followed by a space (text).
    void WriteFloats(const float* values, int32_t count);
    // A block of its own: "{", a line of four numbers, "}".
    void WriteFloat4Block(const float* values);
    // "hsv" and the hue, saturation and value of the colour as a one-line block.
    void WriteHsvColor(float red, float green, float blue);
    // Key and a one-line block of the values; nothing at all for an empty list.
    void WriteIntList(int32_t key, const int32_t* values, int32_t count);
    void WriteIntList(int32_t key, const CQelArray<int32_t>& values);
    void WriteUnsignedList(int32_t key, const CQelArray<uint32_t>& values);
    // Key and a one-line block of quoted strings; nothing at all for an empty list.
    void WriteStringList(int32_t key, const CQelArray<std::string>& values);
    // A raw data block: "data", "game_data", the byte count and the bytes (Base64 in the text form).
    void WriteData(const void* bytes, uint32_t count);
    // Text: a line end; nothing in the binary form.
    void WriteLineEnd();

    // Whether owners may write text that can differ between machines (saves and out-of-sync dumps may, the
    // checksum writers may not); where it is not allowed, owners write a fixed value in its place.
    void SetMachineDependentTextAllowed(bool allowed) { m_MachineDependentText = allowed; }
    bool AllowsMachineDependentText() const { return m_MachineDependentText; }

private:
    void WriteText(const char* text);
    void WriteBinaryCode(uint32_t code);
    // Binary: code 15, the 16-bit length and the bytes.
    void WriteBinaryString(const char* text, size_t length);

    CFile* m_File;
    int32_t m_Depth;
    bool m_Binary;
    int32_t m_ErrorCount;
    bool m_MachineDependentText = true;
};
