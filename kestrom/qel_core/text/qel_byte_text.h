// Byte arrays that hold file contents on their way to text: after a byte-order mark, without carriage
// returns, appended to and trimmed to size. For arrays of char and of uint8_t (the file objects' bytes).
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

// An empty array with the default allocator and room for capacity bytes; nothing is allocated for 0 or less.
template <typename TByte>
CQelArray<TByte> CreateBytesWithCapacity(int32_t capacity);

// The bytes from index 3 up to, not including, min(end, size); empty when end or the size is 3 or less.
// Callers first check that the bytes begin with EF BB BF.
template <typename TByte>
CQelArray<TByte> CopyBytesAfterBom(const CQelArray<TByte>& source, uint32_t end);

// Appends count bytes, growing by the array growth rule; a count of 0 does nothing.
template <typename TByte>
void AppendBytes(CQelArray<TByte>& array, const void* bytes, uint32_t count);

// The bytes as text up to the first zero byte, every carriage return removed.
template <typename TByte>
std::string BytesToStringStripCR(const CQelArray<TByte>& bytes);

// Releases spare capacity: into the buffer an array-buffer allocator provides when it is large enough,
// otherwise into a buffer of exactly the size (none for an empty array).
template <typename TByte>
void ShrinkBytesToFit(CQelArray<TByte>& array);
