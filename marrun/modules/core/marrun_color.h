// The shared colour value: one 32-bit word 0xAARRGGBB, set from the red-green-blue, hue-saturation-value,
// hexadecimal and named notations of script files, and the name of a named colour.
#pragma once

#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

template <typename T>
class CQelArray;
struct SScriptToken;

class CMarrunColor : public CPersistent
{
public:
    static constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;

    CMarrunColor() = default;
    explicit CMarrunColor(uint32_t color) : m_Color(color) {}

    uint32_t GetColor() const { return m_Color; }
    void SetColor(uint32_t color) { m_Color = color; }
    // The name of a named colour, and of a colour set from one; empty otherwise.
    const std::string& GetName() const { return m_Name; }
    void SetName(std::string_view name) { m_Name = name; }

    uint8_t GetRed() const { return static_cast<uint8_t>(m_Color >> 16); }
    uint8_t GetGreen() const { return static_cast<uint8_t>(m_Color >> 8); }
    uint8_t GetBlue() const { return static_cast<uint8_t>(m_Color); }
    uint8_t GetAlpha() const { return static_cast<uint8_t>(m_Color >> 24); }

    // A fraction (1.0 is 1000 thousandths) as a channel byte: truncated, clamped to 0..255; 0.5 gives 127.
    static uint8_t FractionToByte(CFixedPoint fraction);
    // A channel byte as a fraction, truncated: 255 gives 1.0, 127 gives 0.498.
    static CFixedPoint ByteToFraction(uint8_t channel);

    // Sets red, green and blue from hue (a fraction of the full circle), saturation and value; keeps alpha.
    void SetHsv(CFixedPoint hue, CFixedPoint saturation, CFixedPoint value);
    // A negative fraction gives 0.
    void SetAlpha(CFixedPoint alpha);
    void GetHsv(CFixedPoint& hue, CFixedPoint& saturation, CFixedPoint& value) const;

    // The values of a red-green-blue list. False when there are not three or four; with fewer than three the
    // colour is unchanged, of more than four only the first four count. When every counted value is at most
    // 1.0 all are fractions, otherwise all are whole channel values: so 1 1 1 is white, not a near black.
    // Stored files depend on that rule, which also makes a written colour whose channels are all 0 or 1 read
    // back as 0 or 255. Alpha is the fourth value, else opaque.
    bool SetFromRgbValues(const CFixedPoint* values, int32_t count);
    // The values of a hue-saturation-value list, with the same count rule; alpha is the fourth value as a
    // fraction, else opaque.
    bool SetFromHsvValues(const CFixedPoint* values, int32_t count);
    // The word of a hexadecimal text, all 32 bits: six digits give alpha 0. False, colour unchanged, when the
    // text holds no hexadecimal number.
    bool SetFromHexText(const char* text);
    // The colour and name of a named colour; a name the named-colour table does not hold gives its default colour.
    void SetFromName(std::string_view name);

    // rgb { r g b } with the alpha as a fourth value only when it is not opaque.
    void Write(CWriter& writer) const override;
    // rgb, hsv or hex and a block, a bare block of red-green-blue values, or a colour name.
    bool Read(CReader& reader) override;

    bool operator==(const CMarrunColor& other) const { return m_Color == other.m_Color; }

private:
    bool ReadRgbList(CReader& reader);
    bool ReadHsvList(CReader& reader);
    // The word and the token after it, which should close the block.
    bool ReadHexValue(CReader& reader);

    uint32_t m_Color = OPAQUE_WHITE;
    std::string m_Name;
};

// The value tokens of a list up to its closing "}" or the end of input, each handed on with "@" resolved; the "}"
// is left as the current token.
void ReadListTokens(CReader& reader, const std::function<void(const SScriptToken&)>& append);
// Value tokens up to the closing "}" or the end of input, one element each; the "}" is left as the current token.
// "@" tokens are resolved first. A byte is a number (its low byte) or a character in single quotes.
void ReadByteList(CReader& reader, CQelArray<uint8_t>& bytes);
// Binary: raw counts of thousandths. Text: decimal fixed-point texts.
void ReadFixedPointList(CReader& reader, CQelArray<CFixedPoint>& values);
