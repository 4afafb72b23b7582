#include "gfx_named_index.h"

namespace
{
struct SConstantBufferKind;
struct STextureKind;
struct SRWTextureKind;
struct SBufferTextureKind;

using CConstantBufferIndices = CQelNamedIndexRegistry<SConstantBufferKind>;
using CTextureIndices = CQelNamedIndexRegistry<STextureKind>;
using CRWTextureIndices = CQelNamedIndexRegistry<SRWTextureKind>;
using CBufferTextureIndices = CQelNamedIndexRegistry<SBufferTextureKind>;
}  // namespace

SQelNamedIndex<> g_QelConstantBufferIndex;
SQelNamedIndex<> g_QelShadowmapConstantsIndex;
SQelNamedIndex<> g_QelCameraIndex;
SGfxTextureIndex g_QelTextureIndex;
SGfxTextureIndex g_QelShadowmapTextureIndex;
SQelNamedIndex<> g_QelRWTextureIndex;
SQelNamedIndex<> g_QelBufferTextureIndex;

void RegisterNamedConstantBufferIndex(const char* name, int32_t count, SQelNamedIndex<>& index)
{
    CConstantBufferIndices::Register(name, count, index);
}

void RegisterNamedTextureIndex(const char* name, int32_t count, SGfxTextureIndex& index)
{
    CTextureIndices::Register(name, count, index);
}

void RegisterNamedRWTextureIndex(const char* name, int32_t count, SQelNamedIndex<>& index)
{
    CRWTextureIndices::Register(name, count, index);
}

void RegisterNamedBufferTextureIndex(const char* name, int32_t count, SQelNamedIndex<>& index)
{
    CBufferTextureIndices::Register(name, count, index);
}

void RegisterRWTextureIndex()
{
    RegisterNamedRWTextureIndex("QelRWTexture", 8, g_QelRWTextureIndex);
}

int32_t FindNamedConstantBufferIndex(std::string_view text)
{
    return CConstantBufferIndices::Find(text);
}

int32_t FindNamedTextureIndex(std::string_view text)
{
    return CTextureIndices::Find(text);
}

int32_t FindNamedRWTextureIndex(std::string_view text)
{
    return CRWTextureIndices::Find(text);
}

int32_t FindNamedBufferTextureIndex(std::string_view text)
{
    return CBufferTextureIndices::Find(text);
}

namespace
{
// The engine's ranges, registered before main runs.
struct SEngineIndexRegistration
{
    SEngineIndexRegistration()
    {
        // name, slots, index
        const struct
        {
            const char* m_Name;
            int32_t m_Count;
            SQelNamedIndex<>* m_Index;
        } constantBuffers[] = {
            {"QelConstantBuffer", 16, &g_QelConstantBufferIndex},
            {"QelShadowmap", 1, &g_QelShadowmapConstantsIndex},
            {"QelCamera", 1, &g_QelCameraIndex},
        };
        for (const auto& row : constantBuffers)
            RegisterNamedConstantBufferIndex(row.m_Name, row.m_Count, *row.m_Index);
        RegisterNamedTextureIndex("QelTexture", 16, g_QelTextureIndex);
        RegisterNamedTextureIndex("QelShadowmap", 1, g_QelShadowmapTextureIndex);
        RegisterRWTextureIndex();
        RegisterNamedBufferTextureIndex("QelBufferTexture", 8, g_QelBufferTextureIndex);
    }
};
const SEngineIndexRegistration s_EngineIndexRegistration;
}  // namespace
