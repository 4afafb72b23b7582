#include "files/qel_md5.h"

#include <cstdio>
#include <cstring>

namespace
{
inline uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

inline uint32_t LoadLittleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

inline void StoreLittleEndian32(unsigned char* bytes, uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

// Round functions in the forms with the fewest operations; F is the textbook (x & y) | (~x & z).
#define QEL_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define QEL_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define QEL_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

#define QEL_MD5_STEP(f, a, b, c, d, word, constant, shift)                                                             \
    a += f(b, c, d) + (word) + (constant);                                                                             \
    a = RotateLeft(a, shift) + (b)

// G, (b & d) | (c & ~d), as the sum of its two disjoint halves: the half without b can start before b
// is known, which shortens the chain of dependent steps.
#define QEL_MD5_STEP_G(a, b, c, d, word, constant, shift)                                                              \
    a += (word) + (constant) + ((c) & ~(d));                                                                           \
    a += (b) & (d);                                                                                                    \
    a = RotateLeft(a, shift) + (b)

char g_SharedHexDigest[33];

void ReportMissingFinalize(const char* function)
{
    std::fprintf(stderr, "%s:  Can't get digest if you haven't finalized the digest!\n", function);
}
}  // namespace

MD5::MD5()
    : m_State{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u}, m_Count{0, 0}, m_Buffer{}, m_Digest{},
      m_Finalized(false)
{
}

void MD5::ProcessBlocks(const unsigned char* blocks, uint32_t blockCount)
{
    uint32_t a = m_State[0];
    uint32_t b = m_State[1];
    uint32_t c = m_State[2];
    uint32_t d = m_State[3];
    for (uint32_t block = 0; block < blockCount; ++block, blocks += 64)
    {
        uint32_t x[16];
        std::memcpy(x, blocks, 64);
        if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        {
            for (int i = 0; i < 16; ++i)
                x[i] = LoadLittleEndian32(blocks + i * 4);
        }
        const uint32_t startA = a;
        const uint32_t startB = b;
        const uint32_t startC = c;
        const uint32_t startD = d;

        QEL_MD5_STEP(QEL_MD5_F, a, b, c, d, x[0], 0xd76aa478u, 7);
        QEL_MD5_STEP(QEL_MD5_F, d, a, b, c, x[1], 0xe8c7b756u, 12);
        QEL_MD5_STEP(QEL_MD5_F, c, d, a, b, x[2], 0x242070dbu, 17);
        QEL_MD5_STEP(QEL_MD5_F, b, c, d, a, x[3], 0xc1bdceeeu, 22);
        QEL_MD5_STEP(QEL_MD5_F, a, b, c, d, x[4], 0xf57c0fafu, 7);
        QEL_MD5_STEP(QEL_MD5_F, d, a, b, c, x[5], 0x4787c62au, 12);
        QEL_MD5_STEP(QEL_MD5_F, c, d, a, b, x[6], 0xa8304613u, 17);
        QEL_MD5_STEP(QEL_MD5_F, b, c, d, a, x[7], 0xfd469501u, 22);
        QEL_MD5_STEP(QEL_MD5_F, a, b, c, d, x[8], 0x698098d8u, 7);
        QEL_MD5_STEP(QEL_MD5_F, d, a, b, c, x[9], 0x8b44f7afu, 12);
        QEL_MD5_STEP(QEL_MD5_F, c, d, a, b, x[10], 0xffff5bb1u, 17);
        QEL_MD5_STEP(QEL_MD5_F, b, c, d, a, x[11], 0x895cd7beu, 22);
        QEL_MD5_STEP(QEL_MD5_F, a, b, c, d, x[12], 0x6b901122u, 7);
        QEL_MD5_STEP(QEL_MD5_F, d, a, b, c, x[13], 0xfd987193u, 12);
        QEL_MD5_STEP(QEL_MD5_F, c, d, a, b, x[14], 0xa679438eu, 17);
        QEL_MD5_STEP(QEL_MD5_F, b, c, d, a, x[15], 0x49b40821u, 22);

        QEL_MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562u, 5);
        QEL_MD5_STEP_G(d, a, b, c, x[6], 0xc040b340u, 9);
        QEL_MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51u, 14);
        QEL_MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aau, 20);
        QEL_MD5_STEP_G(a, b, c, d, x[5], 0xd62f105du, 5);
        QEL_MD5_STEP_G(d, a, b, c, x[10], 0x02441453u, 9);
        QEL_MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681u, 14);
        QEL_MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8u, 20);
        QEL_MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6u, 5);
        QEL_MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6u, 9);
        QEL_MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87u, 14);
        QEL_MD5_STEP_G(b, c, d, a, x[8], 0x455a14edu, 20);
        QEL_MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905u, 5);
        QEL_MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8u, 9);
        QEL_MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9u, 14);
        QEL_MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8au, 20);

        QEL_MD5_STEP(QEL_MD5_H, a, b, c, d, x[5], 0xfffa3942u, 4);
        QEL_MD5_STEP(QEL_MD5_H, d, a, b, c, x[8], 0x8771f681u, 11);
        QEL_MD5_STEP(QEL_MD5_H, c, d, a, b, x[11], 0x6d9d6122u, 16);
        QEL_MD5_STEP(QEL_MD5_H, b, c, d, a, x[14], 0xfde5380cu, 23);
        QEL_MD5_STEP(QEL_MD5_H, a, b, c, d, x[1], 0xa4beea44u, 4);
        QEL_MD5_STEP(QEL_MD5_H, d, a, b, c, x[4], 0x4bdecfa9u, 11);
        QEL_MD5_STEP(QEL_MD5_H, c, d, a, b, x[7], 0xf6bb4b60u, 16);
        QEL_MD5_STEP(QEL_MD5_H, b, c, d, a, x[10], 0xbebfbc70u, 23);
        QEL_MD5_STEP(QEL_MD5_H, a, b, c, d, x[13], 0x289b7ec6u, 4);
        QEL_MD5_STEP(QEL_MD5_H, d, a, b, c, x[0], 0xeaa127fau, 11);
        QEL_MD5_STEP(QEL_MD5_H, c, d, a, b, x[3], 0xd4ef3085u, 16);
        QEL_MD5_STEP(QEL_MD5_H, b, c, d, a, x[6], 0x04881d05u, 23);
        QEL_MD5_STEP(QEL_MD5_H, a, b, c, d, x[9], 0xd9d4d039u, 4);
        QEL_MD5_STEP(QEL_MD5_H, d, a, b, c, x[12], 0xe6db99e5u, 11);
        QEL_MD5_STEP(QEL_MD5_H, c, d, a, b, x[15], 0x1fa27cf8u, 16);
        QEL_MD5_STEP(QEL_MD5_H, b, c, d, a, x[2], 0xc4ac5665u, 23);

        QEL_MD5_STEP(QEL_MD5_I, a, b, c, d, x[0], 0xf4292244u, 6);
        QEL_MD5_STEP(QEL_MD5_I, d, a, b, c, x[7], 0x432aff97u, 10);
        QEL_MD5_STEP(QEL_MD5_I, c, d, a, b, x[14], 0xab9423a7u, 15);
        QEL_MD5_STEP(QEL_MD5_I, b, c, d, a, x[5], 0xfc93a039u, 21);
        QEL_MD5_STEP(QEL_MD5_I, a, b, c, d, x[12], 0x655b59c3u, 6);
        QEL_MD5_STEP(QEL_MD5_I, d, a, b, c, x[3], 0x8f0ccc92u, 10);
        QEL_MD5_STEP(QEL_MD5_I, c, d, a, b, x[10], 0xffeff47du, 15);
        QEL_MD5_STEP(QEL_MD5_I, b, c, d, a, x[1], 0x85845dd1u, 21);
        QEL_MD5_STEP(QEL_MD5_I, a, b, c, d, x[8], 0x6fa87e4fu, 6);
        QEL_MD5_STEP(QEL_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0u, 10);
        QEL_MD5_STEP(QEL_MD5_I, c, d, a, b, x[6], 0xa3014314u, 15);
        QEL_MD5_STEP(QEL_MD5_I, b, c, d, a, x[13], 0x4e0811a1u, 21);
        QEL_MD5_STEP(QEL_MD5_I, a, b, c, d, x[4], 0xf7537e82u, 6);
        QEL_MD5_STEP(QEL_MD5_I, d, a, b, c, x[11], 0xbd3af235u, 10);
        QEL_MD5_STEP(QEL_MD5_I, c, d, a, b, x[2], 0x2ad7d2bbu, 15);
        QEL_MD5_STEP(QEL_MD5_I, b, c, d, a, x[9], 0xeb86d391u, 21);

        a += startA;
        b += startB;
        c += startC;
        d += startD;
    }
    m_State[0] = a;
    m_State[1] = b;
    m_State[2] = c;
    m_State[3] = d;
}

void MD5::update(const void* bytes, uint32_t length)
{
    if (m_Finalized)
    {
        std::fprintf(stderr, "MD5::update:  Can't update a finalized digest!\n");
        return;
    }
    if (length == 0)
        return;
    const unsigned char* input = static_cast<const unsigned char*>(bytes);

    const uint32_t bufferUsed = (m_Count[0] >> 3) & 63;
    // The bit count is 64 bits wide in two words; the high word also takes the bits of length >> 29.
    const uint32_t lowBits = length << 3;
    m_Count[0] += lowBits;
    if (m_Count[0] < lowBits)
        ++m_Count[1];
    m_Count[1] += length >> 29;

    uint32_t consumed = 0;
    if (bufferUsed > 0)
    {
        const uint32_t bufferFree = 64 - bufferUsed;
        if (length < bufferFree)
        {
            std::memcpy(m_Buffer + bufferUsed, input, length);
            return;
        }
        std::memcpy(m_Buffer + bufferUsed, input, bufferFree);
        ProcessBlocks(m_Buffer, 1);
        consumed = bufferFree;
    }
    const uint32_t wholeBlocks = (length - consumed) / 64;
    if (wholeBlocks > 0)
    {
        ProcessBlocks(input + consumed, wholeBlocks);
        consumed += wholeBlocks * 64;
    }
    std::memcpy(m_Buffer, input + consumed, length - consumed);
}

void MD5::finalize()
{
    if (m_Finalized)
    {
        std::fprintf(stderr, "MD5::finalize:  Already finalized this digest!");
        return;
    }
    unsigned char bitCount[8];
    StoreLittleEndian32(bitCount, m_Count[0]);
    StoreLittleEndian32(bitCount + 4, m_Count[1]);

    static const unsigned char padding[64] = {0x80};
    const uint32_t bufferUsed = (m_Count[0] >> 3) & 63;
    const uint32_t padLength = bufferUsed < 56 ? 56 - bufferUsed : 120 - bufferUsed;
    update(padding, padLength);
    update(bitCount, 8);

    for (int i = 0; i < 4; ++i)
        StoreLittleEndian32(m_Digest + i * 4, m_State[i]);
    m_Finalized = true;
}

unsigned char* MD5::raw_digest() const
{
    unsigned char* digest = new unsigned char[16];
    if (!m_Finalized)
    {
        ReportMissingFinalize("MD5::raw_digest");
        // An empty text the caller can still free and read 16 bytes of.
        std::memset(digest, 0, 16);
        return digest;
    }
    std::memcpy(digest, m_Digest, 16);
    return digest;
}

char* MD5::hex_digest(char* buffer) const
{
    char* text = buffer ? buffer : g_SharedHexDigest;
    if (!m_Finalized)
    {
        ReportMissingFinalize("MD5::hex_digest");
        text[0] = '\0';
        return text;
    }
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = digits[m_Digest[i] >> 4];
        text[i * 2 + 1] = digits[m_Digest[i] & 15];
    }
    text[32] = '\0';
    return text;
}
