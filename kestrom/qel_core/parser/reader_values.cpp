// Composite values of the script reader: number arrays, colours, points, data blocks and relative paths.
#include "containers/qel_array.h"
#include "files/file.h"
#include "log/qel_log.h"
#include "math/qel_color_space.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/writer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float kDegree = 0.017453292f;
constexpr float kPi = 3.1415927f;
constexpr float kByteToUnit = 0.003921569f;

// Floats of the binary form and results of inline math are type 13; written numbers of the text form 12.
bool IsNumberToken(const SScriptToken& token)
{
    return token.m_Type == SCRIPT_TOKEN_NUMBER || token.m_Type == SCRIPT_TOKEN_FLOAT;
}

bool ParseItem(const SScriptToken& token, float& value)
{
    return NScriptNumbers::ScanFloat(token, value);
}

bool ParseItem(const SScriptToken& token, int32_t& value)
{
    return NScriptNumbers::ScanInt(token, value);
}

void HexToChannels(uint32_t value, float* channels, int32_t count)
{
    channels[0] = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
    channels[1] = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
    channels[2] = static_cast<float>(value & 0xFF) / 255.0f;
    if (count > 3)
    {
        channels[3] = static_cast<float>((value >> 24) & 0xFF) / 255.0f;
    }
}

int32_t Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 with padding; false for any other text.
bool DecodeBase64(const char* text, size_t length, std::vector<uint8_t>& bytes)
{
    if (length % 4 != 0)
    {
        return false;
    }
    bytes.clear();
    bytes.reserve(length / 4 * 3);
    for (size_t i = 0; i < length; i += 4)
    {
        const bool last = i + 4 == length;
        int32_t values[4];
        int32_t padding = 0;
        for (int32_t j = 0; j < 4; ++j)
        {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2)
            {
                values[j] = 0;
                ++padding;
                continue;
            }
            values[j] = Base64Value(c);
            if (values[j] < 0 || padding > 0)
            {
                return false;
            }
        }
        const uint32_t group = (static_cast<uint32_t>(values[0]) << 18) | (static_cast<uint32_t>(values[1]) << 12) |
                               (static_cast<uint32_t>(values[2]) << 6) | static_cast<uint32_t>(values[3]);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<uint8_t>(group));
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Number arrays

template <typename T, int N>
void CReader::ReadNumberArray(T (&values)[N])
{
    if (CurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE && m_Value.m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        const std::string message = std::string("expected { after \"") + m_Key.GetText() + "\", got";
        ReportError(message.c_str());
        return;
    }
    for (int32_t index = 0;; ++index)
    {
        const int32_t type = PeekType();
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            break;
        }
        if (!ConsumeValue())
        {
            break;
        }
        T number{};
        const bool parsed = ParseItem(m_Value, number);
        if (!parsed)
        {
            ReportMalformedToken();
        }
        if (index < N)
        {
            if (parsed)
            {
                values[index] = number;
            }
        }
        else
        {
            ReportErrorAndSkip("Cannot read this many items into array");
        }
    }
    Consume();
}

void CReader::ReadFloat2(float (&values)[2])
{
    ReadNumberArray(values);
}

void CReader::ReadFloat3(float (&values)[3])
{
    ReadNumberArray(values);
}

void CReader::ReadInt2(int32_t (&values)[2])
{
    ReadNumberArray(values);
}

void CReader::ReadInt3(int32_t (&values)[3])
{
    ReadNumberArray(values);
}

bool CReader::ReadCurrentFloat(float& number)
{
    ResolveCurrentToken();
    const bool isNumber = IsNumberToken(CurrentToken());
    if (!isNumber)
    {
        ReportMalformedToken();
    }
    if (ParseItem(CurrentToken(), number))
    {
        return true;
    }
    if (isNumber)
    {
        ReportMalformedToken();
    }
    return false;
}

bool CReader::ConsumeFloats(float* values, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
    {
        if (!Consume())
        {
            return false;
        }
        float number;
        if (ReadCurrentFloat(number))
        {
            values[index] = number;
        }
    }
    return true;
}

void CReader::ReadFloat4(float (&values)[4])
{
    if (CurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        ReportMalformedToken();
    }
    if (!ConsumeFloats(values, 4) || !Consume())
    {
        return;
    }
    if (CurrentToken().m_Type != SCRIPT_TOKEN_CLOSE_BRACE)
    {
        ReportMalformedToken();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Colours

void CReader::ReadColor(float (&rgba)[4])
{
    const SScriptToken& token = CurrentToken();
    if (token.m_Type == SCRIPT_TOKEN_NUMBER)
    {
        uint32_t value;
        if (!NScriptNumbers::ScanUnsigned(token.GetText(), 16, value))
        {
            ReportMalformedToken();
            return;
        }
        HexToChannels(value, rgba, 4);
        return;
    }
    if (token.m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        ReportMalformedToken();
        return;
    }
    float color[4] = {rgba[0], rgba[1], rgba[2], 1.0f};
    // A component above 1 is read as 0..255, so both notations work per component.
    auto readComponent = [&](float& component) {
        float number;
        if (ReadCurrentFloat(number))
        {
            component = number > 1.0f ? number / 255.0f : number;
        }
    };
    for (int32_t index = 0; index < 3; ++index)
    {
        if (!Consume())
        {
            return;
        }
        readComponent(color[index]);
    }
    const int32_t type = PeekType();
    if (type != SCRIPT_TOKEN_CLOSE_BRACE && type != SCRIPT_TOKEN_END)
    {
        Consume();
        color[3] = rgba[3];
        readComponent(color[3]);
    }
    for (int32_t index = 0; index < 4; ++index)
    {
        rgba[index] = color[index];
    }
    if (!Consume())
    {
        return;
    }
    if (CurrentToken().m_Type != SCRIPT_TOKEN_CLOSE_BRACE)
    {
        ReportMalformedToken();
    }
}

template <int C>
void CReader::ReadColorComponents(float (&rgba)[C])
{
    int32_t notation = CurrentToken().m_Type;
    if (notation == SCRIPT_TOKEN_HSV || notation == SCRIPT_TOKEN_RGB || notation == SCRIPT_TOKEN_HEX)
    {
        if (!Consume())
        {
            return;
        }
        ResolveCurrentToken();
        if (CurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            ReportMalformedToken();
        }
    }
    else if (notation != SCRIPT_TOKEN_OPEN_BRACE)
    {
        ReportMalformedToken();
        notation = SCRIPT_TOKEN_OPEN_BRACE;
    }

    if (notation == SCRIPT_TOKEN_HEX)
    {
        if (!Consume())
        {
            return;
        }
        ResolveCurrentToken();
        uint32_t value;
        if (CurrentToken().m_Type != SCRIPT_TOKEN_NUMBER ||
            !NScriptNumbers::ScanUnsigned(CurrentToken().GetText(), 16, value))
        {
            ReportMalformedToken();
        }
        else
        {
            HexToChannels(value, rgba, C);
        }
    }
    else
    {
        float color[C];
        for (int32_t index = 0; index < C; ++index)
        {
            color[index] = rgba[index];
        }
        if (!ConsumeFloats(color, C))
        {
            return;
        }
        if (notation == SCRIPT_TOKEN_HSV)
        {
            HsvToRgb(color[0], color[1], color[2], color[0], color[1], color[2]);
        }
        else if (notation == SCRIPT_TOKEN_RGB)
        {
            for (int32_t index = 0; index < C; ++index)
            {
                color[index] *= kByteToUnit;
            }
        }
        for (int32_t index = 0; index < C; ++index)
        {
            rgba[index] = color[index];
        }
    }
    if (!Consume())
    {
        return;
    }
    ResolveCurrentToken();
    if (CurrentToken().m_Type != SCRIPT_TOKEN_CLOSE_BRACE)
    {
        ReportMalformedToken();
    }
}

void CReader::ReadColor3(float (&rgb)[3])
{
    ReadColorComponents(rgb);
}

void CReader::ReadColor4(float (&rgba)[4])
{
    ReadColorComponents(rgba);
}

// ---------------------------------------------------------------------------------------------------------
// Points

void CReader::ReadPoint3(float (&point)[3])
{
    int32_t notation = CurrentToken().m_Type;
    if (notation == SCRIPT_TOKEN_OPEN_BRACE)
    {
        notation = SCRIPT_TOKEN_CARTESIAN;
    }
    else
    {
        if (!Consume())
        {
            return;
        }
        ResolveCurrentToken();
        if (CurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            // Without a block there are no numbers to convert; the point keeps its value.
            ReportMalformedToken();
            return;
        }
    }
    float numbers[3] = {point[0], point[1], point[2]};
    ReadFloat3(numbers);
    switch (notation)
    {
    case SCRIPT_TOKEN_CARTESIAN:
        point[0] = numbers[0];
        point[1] = numbers[1];
        point[2] = numbers[2];
        break;
    case SCRIPT_TOKEN_SPHERICAL:
    {
        const float radius = numbers[0];
        const float theta = numbers[1] * kDegree + kPi;
        const float phi = numbers[2] * kDegree;
        point[0] = radius * std::sin(theta) * std::cos(phi);
        point[1] = radius * std::sin(theta) * std::sin(phi);
        point[2] = radius * std::cos(theta);
        break;
    }
    case SCRIPT_TOKEN_CYLINDRICAL:
    {
        const float radius = numbers[0];
        const float theta = numbers[2] * kDegree + kPi;
        point[0] = radius * std::sin(theta);
        point[1] = numbers[1];
        point[2] = radius * std::cos(theta);
        break;
    }
    default: ReportMalformedToken(); break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Lists

bool CReader::NextListItem(SScriptToken& item)
{
    if (m_Lexer->NextToken() == 0)
    {
        return false;
    }
    if (m_Lexer->GetCurrentToken().m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
    {
        return false;
    }
    item = ResolveValueToken();
    m_Lexer->GetCurrentToken() = item;
    return true;
}

namespace
{
// Appends the list's items read with the parse. An item that does not parse is reported; it is left out, or kept
// as the parse left it when the list keeps bad items in their place.
template <typename T, typename TParse>
bool ReadListItems(CReader& reader, CQelArray<T>& values, bool keepBadItems, TParse parse)
{
    // After "=" the brace is the value; a list standing right after its key leaves it as the current token.
    const int32_t open = reader.HasOperator() ? reader.GetValue().m_Type : reader.GetLexer()->GetCurrentToken().m_Type;
    if (open != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    SScriptToken item;
    bool good = true;
    while (reader.NextListItem(item))
    {
        T value{};
        if (!parse(item, value))
        {
            good = reader.ReportMalformedToken();
            if (!keepBadItems)
            {
                continue;
            }
        }
        values.Add(std::move(value));
    }
    return good;
}
}  // namespace

bool CReader::ReadStringList(CQelArray<std::string>& values)
{
    // A text holding a line feed keeps its place in the list, so that positions in it still mean the same.
    return ReadListItems(*this, values, true, [](const SScriptToken& item, std::string& value) {
        if (std::memchr(item.GetText(), '\n', static_cast<size_t>(item.GetTextLength())))
        {
            value = "Unreadable String";
            return false;
        }
        value.assign(item.GetText(), static_cast<size_t>(item.GetTextLength()));
        return true;
    });
}

bool CReader::ReadIntList(CQelArray<int32_t>& values)
{
    return ReadListItems(*this, values, false, [](const SScriptToken& item, int32_t& value) {
        return NScriptNumbers::ScanInt(item.GetText(), value);
    });
}

bool CReader::ReadUnsignedList(CQelArray<uint32_t>& values)
{
    return ReadListItems(*this, values, false, [](const SScriptToken& item, uint32_t& value) {
        return NScriptNumbers::ScanUnsigned(item.GetText(), 10, value);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Data blocks

void CReader::ReadData(CQelArray<uint8_t>& bytes)
{
    if (!m_Binary)
    {
        // The text form: the byte count and the Base64 text as two tokens after "data=game_data".
        if (!Consume())
        {
            return;
        }
        uint32_t count;
        if (CurrentToken().m_Type != SCRIPT_TOKEN_NUMBER ||
            !NScriptNumbers::ScanUnsigned(CurrentToken().GetText(), 10, count))
        {
            ReportMalformedToken();
            return;
        }
        if (!Consume())
        {
            return;
        }
        std::vector<uint8_t> decoded;
        const SScriptToken& text = CurrentToken();
        if (text.m_Type != SCRIPT_TOKEN_STRING ||
            !DecodeBase64(text.GetText(), static_cast<size_t>(text.GetTextLength()), decoded) ||
            decoded.size() != count)
        {
            ReportMalformedToken();
            return;
        }
        bytes.ResizeUninitialized(static_cast<int32_t>(decoded.size()));
        if (!decoded.empty())
        {
            std::memcpy(bytes.GetData(), decoded.data(), decoded.size());
        }
        return;
    }

    // The payload follows the last token read; a token read ahead would stand in its place.
    if (m_Lexer->HasLookAhead())
    {
        ReportMalformedToken();
        return;
    }
    CFile* file = m_Lexer->GetSource();
    if (!file)
    {
        return;
    }
    try
    {
        const int64_t position = file->Tell();
        const int64_t length = file->Length();
        if (position < 0 || position + 4 > length)
        {
            return;
        }
        uint8_t header[4];
        if (!file->Read(header, sizeof(header)))
        {
            return;
        }
        const uint32_t count = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                               (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
        // Checked against what is left before anything grows: the count comes from outside.
        if (static_cast<int64_t>(count) > length - (position + 4) || count > static_cast<uint32_t>(INT32_MAX))
        {
            return;
        }
        std::vector<uint8_t> payload(count);
        if (count > 0 && !file->Read(payload.data(), count))
        {
            return;
        }
        bytes.ResizeUninitialized(static_cast<int32_t>(count));
        if (count > 0)
        {
            std::memcpy(bytes.GetData(), payload.data(), count);
        }
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("%s", exception.Describe().c_str());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Paths

std::string CReader::ResolveRelativePath(const std::string& path) const
{
    const std::string& fileName = GetFileName();
    const size_t slash = fileName.rfind('/');
    std::string result = (slash == std::string::npos) ? path : fileName.substr(0, slash + 1) + path;
    NormalizePath(result);
    return result;
}

void NormalizePath(std::string& path)
{
    for (char& c : path)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    if (path.find("/../") == std::string::npos)
    {
        return;
    }
    std::vector<std::string> segments;
    size_t start = 0;
    for (;;)
    {
        const size_t slash = path.find('/', start);
        if (slash == std::string::npos)
        {
            segments.push_back(path.substr(start));
            break;
        }
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // From the last segment back: each ".." takes the segment before it along.
    for (int64_t index = static_cast<int64_t>(segments.size()) - 1; index >= 0;)
    {
        if (segments[static_cast<size_t>(index)] != "..")
        {
            --index;
            continue;
        }
        if (index == 0)
        {
            QEL_LOG_ERROR("Unable to remove '..' from path: %s", path.c_str());
            return;
        }
        segments.erase(segments.begin() + (index - 1), segments.begin() + index + 1);
        index -= 2;
    }
    std::string joined;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (i > 0)
        {
            joined += '/';
        }
        joined += segments[i];
    }
    path = joined;
}
