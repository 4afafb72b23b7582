// Shader files: key = value files under "gfx/FX/" that declare, for one family of effects, the render states,
// samplers, buffers, constant buffers, vertex structs, shader code and effects the graphics layer builds shader
// programs from. A file is read once into a CGfxShaderFile, shared through a cache by path, with its include files
// merged into it.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_resource.h"
#include "gfx_properties.h"

#include <cstdint>
#include <string>

class CReader;

// One member line of a vertex struct or constant buffer, or a preprocessor line ("#ifdef NAME", "#else", "#endif")
// with every other text empty.
struct SGfxShaderVariable
{
    std::string m_Directive;
    std::string m_Type;
    std::string m_Name;
    std::string m_Semantic;
    // The text between "[" and "]" of the name.
    std::string m_ArraySize;
};

struct SGfxVertexStruct
{
    std::string m_Name;
    CQelArray<SGfxShaderVariable> m_Members;
};

struct SGfxConstantBufferDecl
{
    // Empty when the slot was given as a number.
    std::string m_Name;
    int32_t m_Slot = -1;
    CQelArray<SGfxShaderVariable> m_Members;
};

// A read-write buffer ("RWBuffer" first, its reference name second) or a buffer (its reference name first, its
// element type second).
struct SGfxShaderBuffer
{
    std::string m_Name;
    std::string m_First;
    std::string m_Second;
    int32_t m_Slot = -1;
};

struct SGfxTextureSampler
{
    SGfxTextureSampler();

    std::string m_Name;
    // The named texture index it binds to.
    std::string m_Ref;
    int32_t m_Slot = -1;
    SGfxSamplerProperties m_Sampler;
    int32_t m_TextureType = 1;  // "2d"
    // A texture file bound at the slot by default.
    std::string m_File;
    bool m_Srgb = false;
    bool m_Multisampled = false;
};

// One entry point of shader code with its own declarations.
struct SGfxMainCode
{
    std::string m_Name;
    std::string m_Input;
    std::string m_Output;
    std::string m_Code;
    int32_t m_NumThreads[3] = {0, 0, 0};
    CQelArray<SGfxTextureSampler> m_TextureSamplers;
    CQelArray<SGfxShaderBuffer> m_RWBuffers;
    CQelArray<SGfxShaderBuffer> m_Buffers;
    CQelArray<SGfxConstantBufferDecl> m_ConstantBuffers;
    CQelArray<SGfxVertexStruct> m_VertexStructs;
};

// One section of a shader file: the common one (the top level) or a stage's.
struct SGfxShaderStage
{
    CQelArray<SGfxTextureSampler> m_TextureSamplers;
    CQelArray<SGfxShaderBuffer> m_RWBuffers;
    CQelArray<SGfxShaderBuffer> m_Buffers;
    CQelArray<SGfxConstantBufferDecl> m_ConstantBuffers;
    CQelArray<SGfxVertexStruct> m_VertexStructs;
    CQelArray<SGfxMainCode> m_MainCodes;
    // Every code block of the section, joined.
    std::string m_Code;
};

enum class EGfxShaderSection : int32_t
{
    Common = 0,
    Vertex = 1,
    Pixel = 2,
    Compute = 3,
};
constexpr int32_t GFX_SHADER_SECTION_COUNT = 4;

// The four sections the back ends assemble source from.
struct SGfxShaderFileSections
{
    SGfxShaderStage m_Sections[GFX_SHADER_SECTION_COUNT];

    SGfxShaderStage& operator[](EGfxShaderSection section) { return m_Sections[static_cast<int32_t>(section)]; }
    const SGfxShaderStage& operator[](EGfxShaderSection section) const
    {
        return m_Sections[static_cast<int32_t>(section)];
    }
};

struct SGfxShaderFileEffect
{
    std::string m_Name;
    std::string m_VertexShader;
    std::string m_PixelShader;
    std::string m_ComputeShader;
    CQelArray<std::string> m_Defines;
    std::string m_BlendState = "BlendState";
    std::string m_DepthStencilState = "DepthStencilState";
    std::string m_RasterizerState = "RasterizerState";
};

// The named states hold the defaults of the shader-file format until their keys change them.
struct SGfxShaderFileBlendState
{
    SGfxShaderFileBlendState();
    std::string m_Name;
    SGfxBlendStateProperties m_Properties;
};

struct SGfxShaderFileDepthStencilState
{
    SGfxShaderFileDepthStencilState();
    std::string m_Name;
    SGfxDepthStencilStateProperties m_Properties;
};

struct SGfxShaderFileRasterizerState
{
    SGfxShaderFileRasterizerState();
    std::string m_Name;
    SGfxRasterizerStateProperties m_Properties;
};

class CGfxShaderFile : public CQelResource
{
public:
    CGfxShaderFile();

    // The shared file of the path, read on the first request; null when the path is empty or names no file.
    // A top-level file (isInclude clear) comes with its include files merged into it; an include file comes as it
    // stands. Threads asking for the same path at once read it once.
    static CQelPtr<CGfxShaderFile> GetOrLoad(const std::string& path, bool isInclude);
    // Takes the path out of the cache (in both its forms), so that the next GetOrLoad reads the file again.
    // Holders keep a valid object.
    static void RemoveFromCache(const std::string& path);
    // Files in the cache now.
    static int32_t GetCachedCount();

    // The first record whose name equals the name in any letter case, or null.
    const SGfxShaderFileEffect* FindEffect(const std::string& name) const;
    const SGfxShaderFileBlendState* FindBlendState(const std::string& name) const;
    const SGfxShaderFileDepthStencilState* FindDepthStencilState(const std::string& name) const;
    const SGfxShaderFileRasterizerState* FindRasterizerState(const std::string& name) const;
    // Stage 0 vertex, 1 pixel, 2 compute: the common section first, then the stage's.
    const SGfxMainCode* FindMainCode(const std::string& name, int32_t stage) const;
    const SGfxVertexStruct* FindVertexStruct(const std::string& name, int32_t stage) const;

    // Filled once by the reader and the include merge, before the file is shared; read without a lock after.
    int64_t m_Serial;
    // The include files of a top-level file, flattened: full paths, dependencies first.
    CQelArray<std::string> m_ResolvedIncludes;
    SGfxShaderFileSections m_Sections;
    CQelArray<SGfxShaderFileEffect> m_Effects;
    CQelArray<SGfxShaderFileBlendState> m_BlendStates;
    CQelArray<SGfxShaderFileDepthStencilState> m_DepthStencilStates;
    CQelArray<SGfxShaderFileRasterizerState> m_RasterizerStates;
    // As written under "includes".
    CQelArray<std::string> m_IncludeNames;
};

// The lookups of CGfxShaderFile over the sections alone, for the source builders: the common section first, then
// the stage's; names compared in any letter case.
const SGfxMainCode* FindShaderMainCode(const SGfxShaderFileSections& sections, const std::string& name, int32_t stage);
const SGfxVertexStruct* FindShaderVertexStruct(const SGfxShaderFileSections& sections, const std::string& name,
                                               int32_t stage);

// Reads a shader file's statements from the reader into the file, without resolving includes; false when any
// statement failed (the file keeps what parsed).
bool ReadShaderFile(CReader& reader, CGfxShaderFile& file);

// Writes the source that failed to compile to folder + its cache key + "_Error.shader" and, when it was written,
// opens it in the configured editor at the line the compiler message names.
void WriteErrorShader(const char* folder, const char* source, int32_t length, uint32_t flags, const char* message);
// The line of "file(line,column): error ..."; 0 when the message has no such form.
int32_t ParseCompilerErrorLine(const char* message);
