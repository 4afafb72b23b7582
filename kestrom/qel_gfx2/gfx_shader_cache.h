// The two caches in front of shader compilation: compiled shader objects in memory, keyed by the exact generated
// source and shared by every shader state of a device, and compiled bytecode on disk, named by a key of the
// compile flags, the source length and the source's hash and trusted only when the stored source is the same.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "containers/qel_resource_cache.h"
#include "gfx_resources.h"

#include <cstdint>
#include <string>

class CGfxMasterContextShaderAPI;

using CGfxShaderCache = CQelResourceCache<CGfxShader, std::string>;

// Eight upper-case hexadecimal digits of the value, lowest nibble first: 0x12AB is "BA210000".
void AppendHex32LowNibbleFirst(std::string& text, uint32_t value);
// The flags, the length and the MurmurHash32 of the source up to its first zero byte, 24 digits in all.
std::string BuildShaderCacheKey(const char* source, int32_t length, uint32_t flags);

// The key is written to key also on a miss. True, with the bytecode read, when directory + key + ".scache" holds
// exactly the source and directory + key + ".bin" exists; every problem is a miss and logs nothing.
bool ShaderCacheLookup(const std::string& directory, std::string& key, const char* source, int32_t length,
                       uint32_t flags, CQelArray<uint8_t>& bytecode);
// Writes base + ".bin" (when the bytecode is not empty), then base + ".scache", each under a temporary name moved
// into place, after the old ".scache" went: an interrupted or concurrent store leaves a miss, never bytecode
// beside a source it does not belong to. False when a file could not be written.
bool ShaderCacheStore(const std::string& base, const char* source, int32_t length, const CQelArray<uint8_t>& bytecode);

// The shared shader of the source, created through the back end's compiler once; threads asking for the same new
// source wait for that one creation. Null when the source does not compile (not cached: a later request tries
// again).
CQelPtr<CGfxShader> GetOrCreateShader(CGfxShaderCache& cache, CGfxMasterContextShaderAPI& compiler, const char* source,
                                      int32_t length, EGfxShaderStage stage);
