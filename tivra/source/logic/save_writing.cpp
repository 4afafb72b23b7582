#include "save_writing.h"

#include "math/qel_fixed_point.h"
#include "parser/writer.h"

void WriteKeyInt(CWriter& writer, int32_t key, int32_t value)
{
    writer.WriteKeyToken(key);
    writer.WriteInt(value);
    writer.WriteLineEnd();
}

void WriteKeyText(CWriter& writer, int32_t key, const std::string& text)
{
    if (!text.empty())
        writer.WriteKeyTokenString(key, text);
}

void WriteKeyFixed(CWriter& writer, int32_t key, CFixedPoint value)
{
    writer.WriteKeyToken(key);
    writer.WriteFixedPoint(value);
    writer.WriteLineEnd();
}

void WriteKeyBool(CWriter& writer, int32_t key, bool value)
{
    writer.WriteKeyToken(key);
    writer.WriteBool(value);
    writer.WriteLineEnd();
}
