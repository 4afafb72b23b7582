// MD5 message digest: game-file, content and save-game checksums and out-of-sync reports.
#pragma once

#include <cstdint>

// One digest computation. Feed bytes with update, then finalize once; the digest is valid afterwards.
class MD5
{
public:
    MD5();

    void update(const void* bytes, uint32_t length);
    void finalize();

    // A new array of the 16 digest bytes; the caller frees it with delete[].
    unsigned char* raw_digest() const;
    // 32 lower-case hexadecimal digits and a zero into the buffer (at least 33 characters), or, with null,
    // into one process-wide buffer.
    char* hex_digest(char* buffer = nullptr) const;

private:
    void ProcessBlocks(const unsigned char* blocks, uint32_t blockCount);

    uint32_t m_State[4];
    uint32_t m_Count[2];
    unsigned char m_Buffer[64];
    unsigned char m_Digest[16];
    bool m_Finalized;
};
