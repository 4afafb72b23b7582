// The render context: the state cache of what is bound for the next draw, the draws themselves and the passes.
// The base records what it was asked to do, which is all the null and test renderers do; a drawing back end
// derives from it and hands the flushed state to its driver.
#pragma once

#include "containers/qel_refcount.h"
#include "gfx_resources.h"

#include <cstdint>

enum EGfxPrimitive : int32_t
{
    GFX_PRIMITIVE_TRIANGLE_LIST = 0,
    GFX_PRIMITIVE_TRIANGLE_STRIP = 1,
    GFX_PRIMITIVE_LINE_LIST = 2,
    GFX_PRIMITIVE_LINE_STRIP = 3,
    GFX_PRIMITIVE_POINT_LIST = 4,
};

// Primitives that vertexCount vertices make; 0 for too few vertices or an unknown kind.
uint32_t GetPrimitiveCount(EGfxPrimitive primitive, uint32_t vertexCount);

// The bindings a draw uses.
struct SGfxBindings
{
    static constexpr int32_t SLOT_COUNT = 8;

    CQelPtr<CGfxBuffer> m_ConstantBuffers[SLOT_COUNT];
    CQelPtr<CGfxBuffer> m_VertexBuffers[SLOT_COUNT];
    CQelPtr<CGfxTexture> m_Textures[SLOT_COUNT];
};

// Bindings are collected and reach the draw state only when flushed, so that a back end sends each change once.
class CGfxStateCache
{
public:
    // A slot outside [0, SLOT_COUNT) is logged and ignored; null unbinds.
    void SetConstantBuffer(int32_t slot, CGfxBuffer* buffer);
    void SetVertexBuffer(int32_t slot, CGfxBuffer* buffer);
    void SetTexture(int32_t slot, CGfxTexture* texture);
    void SetPrimitive(EGfxPrimitive primitive) { m_Primitive = primitive; }
    // Takes the effect's shaders and vertex layout for the following draws.
    void ApplyShaderState(CGfxEffect* effect) { m_Effect = effect; }
    void FlushDirtyBindings();
    // Forgets every binding, flushed or not, and the effect.
    void Reset();

    bool HasDirtyBindings() const { return m_Dirty; }
    const SGfxBindings& GetPending() const { return m_Pending; }
    const SGfxBindings& GetFlushed() const { return m_Flushed; }
    EGfxPrimitive GetPrimitive() const { return m_Primitive; }
    CGfxEffect* GetEffect() const { return m_Effect.Get(); }

private:
    SGfxBindings m_Pending;
    SGfxBindings m_Flushed;
    EGfxPrimitive m_Primitive = GFX_PRIMITIVE_TRIANGLE_LIST;
    CQelPtr<CGfxEffect> m_Effect;
    bool m_Dirty = false;
};

// What one draw used.
struct SGfxDrawRecord
{
    CQelPtr<CGfxEffect> m_Effect;
    EGfxPrimitive m_Primitive = GFX_PRIMITIVE_TRIANGLE_LIST;
    uint32_t m_VertexCount = 0;
    uint32_t m_FirstVertex = 0;
    uint32_t m_PrimitiveCount = 0;
    SGfxBindings m_Bindings;
};

class CGfxMasterContextInterface;

class CGfxRenderContext
{
public:
    explicit CGfxRenderContext(CGfxMasterContextInterface* masterContext) : m_MasterContext(masterContext) {}
    virtual ~CGfxRenderContext() = default;
    CGfxRenderContext(const CGfxRenderContext&) = delete;
    CGfxRenderContext& operator=(const CGfxRenderContext&) = delete;

    CGfxStateCache& GetStateCache() { return m_StateCache; }

    // Makes the device's main render target current; the state cache starts empty whenever the target changes.
    void MakeMainTargetCurrent();
    bool IsMainTargetCurrent() const { return m_MainTargetCurrent; }

    // Replaces the first size bytes of the buffer; false (logged) for no buffer or more bytes than it holds.
    virtual bool UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size);
    // Draws with the flushed bindings, the primitive kind and the applied effect. Refused (logged) without an
    // effect or vertex buffer 0, or when the vertices run past the end of that buffer.
    virtual bool Draw(uint32_t vertexCount, uint32_t firstVertex);
    virtual void BeginPass();
    virtual void EndPass();

    uint64_t GetDrawCount() const { return m_DrawCount; }
    // The last draw since the start; empty before the first.
    const SGfxDrawRecord& GetLastDraw() const { return m_LastDraw; }
    uint64_t GetPassCount() const { return m_PassCount; }
    bool IsInPass() const { return m_InPass; }

private:
    CGfxMasterContextInterface* m_MasterContext;
    CGfxStateCache m_StateCache;
    bool m_MainTargetCurrent = false;
    bool m_InPass = false;
    uint64_t m_DrawCount = 0;
    uint64_t m_PassCount = 0;
    SGfxDrawRecord m_LastDraw;
};
