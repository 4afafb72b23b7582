// Statements of saved blocks that many of the game's objects write: a key and one value on its line.
#pragma once

#include <cstdint>
#include <string>

class CFixedPoint;
class CWriter;

void WriteKeyInt(CWriter& writer, int32_t key, int32_t value);
// Nothing for an empty text.
void WriteKeyText(CWriter& writer, int32_t key, const std::string& text);
void WriteKeyFixed(CWriter& writer, int32_t key, CFixedPoint value);
void WriteKeyBool(CWriter& writer, int32_t key, bool value);
