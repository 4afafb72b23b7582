#include "gfx_shader_cache.h"

#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "gfx_backend.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

namespace
{
bool ReadWholeFile(const std::string& path, CQelArray<uint8_t>& bytes)
{
    if (!VfsExists(path.c_str()))
        return false;
    ScopedVfsFile file(path, VFS_MODE_READ);
    return file.IsOpen() && file.ReadAll(bytes);
}

// A name no other store uses at the same time, in this process or another.
std::string TemporaryName(const std::string& path)
{
    static const uint64_t s_ProcessTag = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<uint64_t> s_Counter{0};
    const uint64_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    std::string name = path + ".";
    AppendHex32LowNibbleFirst(name, static_cast<uint32_t>(s_ProcessTag ^ (s_ProcessTag >> 32)));
    AppendHex32LowNibbleFirst(name, static_cast<uint32_t>(thread ^ (thread >> 32)));
    AppendHex32LowNibbleFirst(name, static_cast<uint32_t>(s_Counter.fetch_add(1)));
    return name + ".tmp";
}

// Writes the bytes under a temporary name and moves the file into place.
bool WriteFileInPlace(const std::string& path, const void* data, size_t size)
{
    const std::string temporary = TemporaryName(path);
    bool written = false;
    {
        ScopedVfsFile file(temporary, VFS_MODE_WRITE);
        written = file.IsOpen() && file.WriteText(static_cast<const char*>(data), size) && file.Flush();
    }
    if (written && VfsReplaceFile(temporary.c_str(), path.c_str()))
        return true;
    VfsDeleteFile(temporary.c_str());
    return false;
}
}  // namespace

void AppendHex32LowNibbleFirst(std::string& text, uint32_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int32_t nibble = 0; nibble < 8; ++nibble, value >>= 4)
        text += kDigits[value & 0xF];
}

std::string BuildShaderCacheKey(const char* source, int32_t length, uint32_t flags)
{
    const size_t size = source && length > 0 ? static_cast<size_t>(length) : 0;
    const size_t textLength = size ? strnlen(source, size) : 0;
    std::string key;
    key.reserve(24);
    AppendHex32LowNibbleFirst(key, flags);
    AppendHex32LowNibbleFirst(key, static_cast<uint32_t>(length));
    AppendHex32LowNibbleFirst(key, MurmurHash32(source ? source : "", textLength));
    return key;
}

bool ShaderCacheLookup(const std::string& directory, std::string& key, const char* source, int32_t length,
                       uint32_t flags, CQelArray<uint8_t>& bytecode)
{
    key = BuildShaderCacheKey(source, length, flags);
    const std::string base = directory + key;
    CQelArray<uint8_t> stored;
    if (!source || length < 0 || !ReadWholeFile(base + ".scache", stored))
        return false;
    // A stale or colliding entry counts as a miss and is overwritten by the next store.
    if (stored.GetSize() != length || (length > 0 && std::memcmp(stored.GetData(), source, length) != 0))
        return false;
    return ReadWholeFile(base + ".bin", bytecode);
}

bool ShaderCacheStore(const std::string& base, const char* source, int32_t length, const CQelArray<uint8_t>& bytecode)
{
    if (!source || length < 0)
        return false;
    const std::string sourcePath = base + ".scache";
    const std::string bytecodePath = base + ".bin";
    // Without its source the entry is a miss while the bytecode changes.
    VfsDeleteFile(sourcePath.c_str());
    if (bytecode.IsEmpty())
    {
        // No old bytecode may stay beside the new source.
        VfsDeleteFile(bytecodePath.c_str());
    }
    else if (!WriteFileInPlace(bytecodePath, bytecode.GetData(), static_cast<size_t>(bytecode.GetSize())))
    {
        return false;
    }
    return WriteFileInPlace(sourcePath, source, static_cast<size_t>(length));
}

CQelPtr<CGfxShader> GetOrCreateShader(CGfxShaderCache& cache, CGfxMasterContextShaderAPI& compiler, const char* source,
                                      int32_t length, EGfxShaderStage stage)
{
    if (!source || length < 0)
        return CQelPtr<CGfxShader>();
    const std::string key(source, static_cast<size_t>(length));
    return GetOrCreateResource(cache, key, [&] { return compiler.CreateShader(source, length, stage); });
}
