#include "text/qel_byte_text.h"

#include "log/qel_log.h"

#include <climits>
#include <cstring>

namespace
{
// The fields of an array that only the array itself sets. Naming them through a derived class gives
// member pointers of the base class, which reach any array.
template <typename TByte>
struct SArrayFields : CQelArray<TByte>
{
    static constexpr TByte* CQelArray<TByte>::*kItems = &SArrayFields::m_Items;
    static constexpr int32_t CQelArray<TByte>::*kCapacity = &SArrayFields::m_Capacity;
};

// Moves the bytes into a buffer of exactly size bytes from the array's allocator, or frees the buffer
// when the array is empty.
template <typename TByte>
void ReallocateExactly(CQelArray<TByte>& array)
{
    const int32_t size = array.GetSize();
    CQelArray<TByte> fitted(array.GetAllocator());
    if (size > 0)
    {
        // From capacity 0 the growth rule reserves exactly what is asked.
        fitted.Reserve(size);
        fitted.InsertRange(0, array.GetData(), size);
    }
    // Same allocator: the old buffer is freed and the new one taken over.
    array = std::move(fitted);
}
}  // namespace

template <typename TByte>
CQelArray<TByte> CreateBytesWithCapacity(int32_t capacity)
{
    CQelArray<TByte> bytes;
    if (capacity > 0)
        bytes.Reserve(capacity);
    return bytes;
}

template <typename TByte>
CQelArray<TByte> CopyBytesAfterBom(const CQelArray<TByte>& source, uint32_t end)
{
    constexpr uint32_t kBomLength = 3;
    CQelArray<TByte> bytes;
    const uint32_t size = static_cast<uint32_t>(source.GetSize());
    const uint32_t stop = end < size ? end : size;
    if (stop > kBomLength)
        bytes.InsertRange(0, source.GetData() + kBomLength, static_cast<int32_t>(stop - kBomLength));
    return bytes;
}

template <typename TByte>
void AppendBytes(CQelArray<TByte>& array, const void* bytes, uint32_t count)
{
    if (count == 0)
        return;
    if (!bytes || static_cast<uint64_t>(array.GetSize()) + count > INT32_MAX)
    {
        QEL_LOG_ERROR("Cannot append %u bytes to a byte array of %d", count, array.GetSize());
        return;
    }
    array.InsertRange(array.GetSize(), static_cast<const TByte*>(bytes), static_cast<int32_t>(count));
}

template <typename TByte>
std::string BytesToStringStripCR(const CQelArray<TByte>& bytes)
{
    const char* data = reinterpret_cast<const char*>(bytes.GetData());
    const size_t size = static_cast<size_t>(bytes.GetSize());
    std::string text;
    text.reserve(size);
    size_t start = 0;
    while (start < size)
    {
        const void* found = std::memchr(data + start, '\r', size - start);
        const size_t runEnd = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
        text.append(data + start, runEnd - start);
        start = runEnd + 1;
    }
    // The text ends at its first zero byte.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

template <typename TByte>
void ShrinkBytesToFit(CQelArray<TByte>& array)
{
    constexpr auto kItems = SArrayFields<TByte>::kItems;
    constexpr auto kCapacity = SArrayFields<TByte>::kCapacity;
    const int32_t size = array.GetSize();
    if (auto* bufferAllocator = dynamic_cast<CQelArrayBufAllocator<TByte>*>(array.GetAllocator()))
    {
        TByte* provided = nullptr;
        int32_t providedCapacity = 0;
        bufferAllocator->ProvideBuffer(&array, provided, providedCapacity);
        if (provided && provided == array.GetData())
            return;
        if (provided && providedCapacity >= size)
        {
            if (size > 0)
                std::memcpy(provided, array.GetData(), static_cast<size_t>(size));
            bufferAllocator->Free(array.GetData());
            array.*kItems = provided;
            array.*kCapacity = providedCapacity;
            return;
        }
    }
    if (size == array.GetCapacity())
        return;
    ReallocateExactly(array);
}

#define QEL_BYTE_TEXT_INSTANTIATE(TByte)                                                                               \
    template CQelArray<TByte> CreateBytesWithCapacity<TByte>(int32_t);                                                 \
    template CQelArray<TByte> CopyBytesAfterBom<TByte>(const CQelArray<TByte>&, uint32_t);                             \
    template void AppendBytes<TByte>(CQelArray<TByte>&, const void*, uint32_t);                                        \
    template std::string BytesToStringStripCR<TByte>(const CQelArray<TByte>&);                                         \
    template void ShrinkBytesToFit<TByte>(CQelArray<TByte>&);

QEL_BYTE_TEXT_INSTANTIATE(char)
QEL_BYTE_TEXT_INSTANTIATE(uint8_t)
