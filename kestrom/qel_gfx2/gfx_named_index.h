// Named shader binding slots of the four kinds the render context binds: constant buffers, textures, read-write
// textures and buffer textures. Names are registered at static initialisation; shader files and engine code find a
// slot by name, optionally with a decimal offset ("QelTexture3").
#pragma once

#include "containers/qel_named_index_impl.h"

#include <cstdint>
#include <string_view>

struct GfxTextureRef_Type_;
using SGfxTextureIndex = SQelNamedIndex<GfxTextureRef_Type_>;

void RegisterNamedConstantBufferIndex(const char* name, int32_t count, SQelNamedIndex<>& index);
void RegisterNamedTextureIndex(const char* name, int32_t count, SGfxTextureIndex& index);
void RegisterNamedRWTextureIndex(const char* name, int32_t count, SQelNamedIndex<>& index);
void RegisterNamedBufferTextureIndex(const char* name, int32_t count, SQelNamedIndex<>& index);
// Registers "QelRWTexture" (8 slots) into the index the read-write texture reader uses.
void RegisterRWTextureIndex();

// The slot, or -1 (logged) for an unknown name or an offset outside the name's range.
int32_t FindNamedConstantBufferIndex(std::string_view text);
int32_t FindNamedTextureIndex(std::string_view text);
int32_t FindNamedRWTextureIndex(std::string_view text);
int32_t FindNamedBufferTextureIndex(std::string_view text);

// The engine's own ranges.
extern SQelNamedIndex<> g_QelConstantBufferIndex;      // "QelConstantBuffer", 16
extern SQelNamedIndex<> g_QelShadowmapConstantsIndex;  // "QelShadowmap", 1
extern SQelNamedIndex<> g_QelCameraIndex;              // "QelCamera", 1
extern SGfxTextureIndex g_QelTextureIndex;             // "QelTexture", 16
extern SGfxTextureIndex g_QelShadowmapTextureIndex;    // "QelShadowmap", 1
extern SQelNamedIndex<> g_QelRWTextureIndex;           // "QelRWTexture", 8
extern SQelNamedIndex<> g_QelBufferTextureIndex;       // "QelBufferTexture", 8
