#include "marrun_color.h"

#include "containers/qel_array.h"
#include "named_color_database.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/writer.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int64_t kOne = 1000;  // 1.0 in thousandths

// Script values far beyond any colour are held here, so the products below stay inside 64 bits; every
// channel they give is saturated long before.
constexpr int64_t kHsvLimit = 1000 * kOne;

int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

uint8_t WholeValueToByte(CFixedPoint value)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(value.GetRaw() / kOne, 0, 255));
}

uint32_t PackColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
           (static_cast<uint32_t>(green) << 8) | blue;
}
}  // namespace

uint8_t CMarrunColor::FractionToByte(CFixedPoint fraction)
{
    // Beyond 1.0 the byte is 255 anyway; clamping first keeps the product from overflowing.
    const int64_t thousandths = std::clamp<int64_t>(fraction.GetRaw(), 0, kOne);
    return static_cast<uint8_t>(thousandths * 255000 / 1000000);
}

CFixedPoint CMarrunColor::ByteToFraction(uint8_t channel)
{
    return CFixedPoint::FromRaw(static_cast<int64_t>(channel) * 1000000 / 255000);
}

void CMarrunColor::SetHsv(CFixedPoint hue, CFixedPoint saturation, CFixedPoint value)
{
    const int64_t h = std::clamp(hue.GetRaw(), -kHsvLimit, kHsvLimit);
    const int64_t s = std::clamp(saturation.GetRaw(), -kHsvLimit, kHsvLimit);
    const int64_t v = std::clamp(value.GetRaw(), -kHsvLimit, kHsvLimit);

    int64_t red = v;
    int64_t green = v;
    int64_t blue = v;
    if (s != 0)
    {
        const int64_t sector = FloorDivide(h * 6, kOne);
        const int64_t within = sector >= 6 ? h * 6 - 5 * kOne : h * 6 - kOne * sector;
        const int64_t p = v * (kOne - s) / kOne;
        const int64_t q = v * (kOne - s * within / kOne) / kOne;
        const int64_t t = v * (kOne - s * (kOne - within) / kOne) / kOne;
        switch (sector)
        {
        case 0: red = v, green = t, blue = p; break;
        case 1: red = q, green = v, blue = p; break;
        case 2: red = p, green = v, blue = t; break;
        case 3: red = p, green = q, blue = v; break;
        case 4: red = t, green = p, blue = v; break;
        default: red = v, green = p, blue = q; break;
        }
    }
    m_Color = PackColor(FractionToByte(CFixedPoint::FromRaw(red)), FractionToByte(CFixedPoint::FromRaw(green)),
                        FractionToByte(CFixedPoint::FromRaw(blue)), GetAlpha());
}

void CMarrunColor::SetAlpha(CFixedPoint alpha)
{
    m_Color = (m_Color & 0x00FFFFFF) | (static_cast<uint32_t>(FractionToByte(alpha)) << 24);
}

void CMarrunColor::GetHsv(CFixedPoint& hue, CFixedPoint& saturation, CFixedPoint& value) const
{
    const int64_t red = ByteToFraction(GetRed()).GetRaw();
    const int64_t green = ByteToFraction(GetGreen()).GetRaw();
    const int64_t blue = ByteToFraction(GetBlue()).GetRaw();
    const int64_t largest = std::max({red, green, blue});
    hue = saturation = value = CFixedPoint();
    if (largest == 0)
        return;
    value = CFixedPoint::FromRaw(largest);

    const int64_t scaledRed = red * kOne / largest;
    const int64_t scaledGreen = green * kOne / largest;
    const int64_t scaledBlue = blue * kOne / largest;
    const int64_t low = std::min({scaledRed, scaledGreen, scaledBlue});
    const int64_t high = std::max({scaledRed, scaledGreen, scaledBlue});
    if (low == high)
        return;

    const int64_t chroma = high - low;
    const int64_t r = (scaledRed - low) * kOne / chroma;
    const int64_t g = (scaledGreen - low) * kOne / chroma;
    const int64_t b = (scaledBlue - low) * kOne / chroma;
    int64_t degrees;  // in thousandths of a degree
    if (r >= g && r >= b)
    {
        degrees = (g - b) * 60;
        if (degrees < 0)
            degrees += 360000;
    }
    else if (g >= b)
        degrees = (b - r) * 60 + 120000;
    else
        degrees = (r - g) * 60 + 240000;

    hue = CFixedPoint::FromRaw(degrees * kOne / 360000);
    saturation = CFixedPoint::FromRaw(chroma);
}

bool CMarrunColor::SetFromRgbValues(const CFixedPoint* values, int32_t count)
{
    const bool countOk = count == 3 || count == 4;
    if (count < 3)
        return false;
    const int32_t used = std::min(count, 4);

    const bool fractions = std::all_of(values, values + used, [](CFixedPoint value) { return value.GetRaw() <= kOne; });
    uint8_t channels[4] = {0, 0, 0, 255};
    for (int32_t index = 0; index < used; ++index)
        channels[index] = fractions ? FractionToByte(values[index]) : WholeValueToByte(values[index]);
    m_Color = PackColor(channels[0], channels[1], channels[2], channels[3]);
    return countOk;
}

bool CMarrunColor::SetFromHsvValues(const CFixedPoint* values, int32_t count)
{
    const bool countOk = count == 3 || count == 4;
    if (count < 3)
        return false;
    SetHsv(values[0], values[1], values[2]);
    if (count < 4)
        m_Color |= 0xFF000000;
    else
        SetAlpha(values[3]);
    return countOk;
}

bool CMarrunColor::SetFromHexText(const char* text)
{
    if (!text)
        return false;
    // Reads as "%x" does: blanks, a sign and "0x" allowed; only the low 32 bits are kept.
    char* end = nullptr;
    const unsigned long long word = std::strtoull(text, &end, 16);
    if (end == text)
        return false;
    m_Color = static_cast<uint32_t>(word);
    return true;
}

void CMarrunColor::SetFromName(std::string_view name)
{
    const CNamedColorDatabase* database = GetNamedColorDatabase();
    const CMarrunColor& named = database ? database->FindColor(name) : CNamedColorDatabase::GetDefaultColor();
    m_Color = named.GetColor();
    m_Name = named.GetName();
}

namespace
{
// The next token into the lexer's current token, "@" resolved; false, with the current token the end, at the
// end of input.
bool NextResolvedToken(CReader& reader)
{
    CLexer* lexer = reader.GetLexer();
    if (lexer->NextToken() == 0)
    {
        lexer->GetCurrentToken().Set(SCRIPT_TOKEN_END, "", 0);
        return false;
    }
    lexer->GetCurrentToken() = reader.ResolveValueToken();
    return true;
}

const SScriptToken& CurrentToken(CReader& reader)
{
    return reader.GetLexer()->GetCurrentToken();
}

}  // namespace

void ReadListTokens(CReader& reader, const std::function<void(const SScriptToken&)>& append)
{
    while (NextResolvedToken(reader) && CurrentToken(reader).m_Type != SCRIPT_TOKEN_CLOSE_BRACE)
        append(CurrentToken(reader));
}

void ReadByteList(CReader& reader, CQelArray<uint8_t>& bytes)
{
    ReadListTokens(reader, [&](const SScriptToken& token) {
        char value = 0;
        if (!token.GetChar(value))
        {
            reader.ReportMalformedToken();
            value = 0;
        }
        bytes.Add(static_cast<uint8_t>(value));
    });
}

void ReadFixedPointList(CReader& reader, CQelArray<CFixedPoint>& values)
{
    const bool binary = reader.GetLexer()->IsBinary();
    ReadListTokens(reader, [&](const SScriptToken& token) {
        CFixedPoint value;
        bool read;
        if (binary)
        {
            int64_t raw = 0;
            read = NScriptNumbers::ScanInt64(token.GetText(), 10, raw);
            value = CFixedPoint::FromRaw(raw);
        }
        else
            read = token.GetFixedPoint(value);
        if (!read)
        {
            reader.ReportMalformedToken();
            value = CFixedPoint();
        }
        values.Add(value);
    });
}

void CMarrunColor::Write(CWriter& writer) const
{
    writer.WriteToken(SCRIPT_TOKEN_RGB);
    writer.WriteToken(SCRIPT_TOKEN_SPACE);
    writer.WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
    writer.WriteToken(SCRIPT_TOKEN_SPACE);
    const uint8_t channels[3] = {GetRed(), GetGreen(), GetBlue()};
    for (uint8_t channel : channels)
    {
        writer.WriteUnsigned(channel);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
    }
    if (GetAlpha() != 255)
    {
        writer.WriteUnsigned(GetAlpha());
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
    }
    writer.WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
}

bool CMarrunColor::ReadRgbList(CReader& reader)
{
    CQelArray<CFixedPoint> values;
    if (reader.GetLexer()->IsBinary())
    {
        // Binary colours hold whole channel values.
        CQelArray<uint8_t> bytes;
        ReadByteList(reader, bytes);
        for (uint8_t byte : bytes)
            values.Add(CFixedPoint::FromRaw(static_cast<int64_t>(byte) * 1000));
    }
    else
        ReadFixedPointList(reader, values);
    if (!SetFromRgbValues(values.GetData(), values.GetSize()))
        return reader.ReportError("Need three or four values for color");
    return true;
}

bool CMarrunColor::ReadHsvList(CReader& reader)
{
    CQelArray<CFixedPoint> values;
    ReadFixedPointList(reader, values);
    if (!SetFromHsvValues(values.GetData(), values.GetSize()))
        return reader.ReportError("Need three or four values for color");
    return true;
}

bool CMarrunColor::ReadHexValue(CReader& reader)
{
    if (!NextResolvedToken(reader))
        return reader.ReportError("End of file");
    const SScriptToken& token = CurrentToken(reader);
    const char first = token.GetText()[0];
    const bool numberToken = token.m_Type == SCRIPT_TOKEN_NUMBER && ((first >= '0' && first <= '9') || first == '-');
    if (!numberToken)
        return reader.ReportError("Unexpected token");
    if (!SetFromHexText(token.GetText()))
        return reader.ReportError("Not a hex value");
    NextResolvedToken(reader);
    return true;
}

bool CMarrunColor::Read(CReader& reader)
{
    m_Name.clear();
    const int32_t notation = CurrentToken(reader).m_Type;
    if (notation == SCRIPT_TOKEN_OPEN_BRACE)
        return ReadRgbList(reader);
    if (notation != SCRIPT_TOKEN_RGB && notation != SCRIPT_TOKEN_HSV && notation != SCRIPT_TOKEN_HEX)
    {
        SetFromName(CurrentToken(reader).GetText());
        return true;
    }

    if (!NextResolvedToken(reader))
        return reader.ReportError("End of file");
    if (CurrentToken(reader).m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return reader.ReportError("Unexpected token");
    bool read;
    if (notation == SCRIPT_TOKEN_RGB)
        read = ReadRgbList(reader);
    else if (notation == SCRIPT_TOKEN_HSV)
        read = ReadHsvList(reader);
    else
        read = ReadHexValue(reader);
    const int32_t type = CurrentToken(reader).m_Type;
    if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
    {
        if (type == SCRIPT_TOKEN_END)
            return reader.ReportError("Unexpected token");
        return read;
    }
    // Left inside the block: the rest of it goes, so that its "}" does not close the enclosing object.
    if (read)
        reader.ReportError("Unexpected token");
    reader.SkipValuesToBlockEnd();
    reader.GetLexer()->NextToken();
    return false;
}
