#include "gfx_shaderfile.h"

#include "containers/qel_resource_cache.h"
#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "gfx_named_index.h"
#include "gfx_shader_cache.h"
#include "gfx_types.h"
#include "log/qel_file_logger.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace
{
// Keys of the shader-file format.
constexpr int32_t TOKEN_FILE = 26;
constexpr int32_t TOKEN_EFFECT = 89;
constexpr int32_t TOKEN_TYPE = 225;
constexpr int32_t TOKEN_TEXTURE = 415;
constexpr int32_t TOKEN_BORDER_COLOR = 461;
constexpr int32_t TOKEN_INCLUDES = 522;
constexpr int32_t TOKEN_INDEX = 524;
constexpr int32_t TOKEN_MAGFILTER = 525;
constexpr int32_t TOKEN_MINFILTER = 526;
constexpr int32_t TOKEN_MIPFILTER = 527;
constexpr int32_t TOKEN_MIPMAPLODBIAS = 530;
constexpr int32_t TOKEN_MIPMAPMAXLOD = 531;
constexpr int32_t TOKEN_MIPMAPMINLOD = 532;
constexpr int32_t TOKEN_VERTEXSTRUCT = 533;
constexpr int32_t TOKEN_CONSTANTBUFFER = 534;
constexpr int32_t TOKEN_VERTEXSHADER = 535;
constexpr int32_t TOKEN_PIXELSHADER = 536;
constexpr int32_t TOKEN_MAINCODE = 537;
constexpr int32_t TOKEN_CODE = 538;
constexpr int32_t TOKEN_DEFINES = 539;
constexpr int32_t TOKEN_BLENDSTATE = 540;
constexpr int32_t TOKEN_BLENDENABLE = 541;
constexpr int32_t TOKEN_ALPHATOCOVERAGE = 542;
constexpr int32_t TOKEN_SOURCEBLEND = 544;
constexpr int32_t TOKEN_DESTBLEND = 545;
constexpr int32_t TOKEN_BLENDOP = 546;
constexpr int32_t TOKEN_SOURCEALPHA = 547;
constexpr int32_t TOKEN_DESTALPHA = 548;
constexpr int32_t TOKEN_BLENDOPALPHA = 549;
constexpr int32_t TOKEN_WRITEMASK = 550;
constexpr int32_t TOKEN_DEPTHSTENCILSTATE = 551;
constexpr int32_t TOKEN_DEPTHENABLE = 552;
constexpr int32_t TOKEN_DEPTHFUNCTION = 554;
constexpr int32_t TOKEN_STENCILENABLE = 555;
constexpr int32_t TOKEN_STENCILREADMASK = 556;
constexpr int32_t TOKEN_STENCILWRITEMASK = 557;
constexpr int32_t TOKEN_FRONTSTENCILFAILOP = 558;
constexpr int32_t TOKEN_FRONTSTENCILDEPTHFAILOP = 559;
constexpr int32_t TOKEN_FRONTSTENCILPASSOP = 560;
constexpr int32_t TOKEN_FRONTSTENCILFUNC = 561;
constexpr int32_t TOKEN_RASTERIZERSTATE = 562;
constexpr int32_t TOKEN_FILLMODE = 563;
constexpr int32_t TOKEN_CULLMODE = 564;
constexpr int32_t TOKEN_FRONTCCW = 565;
constexpr int32_t TOKEN_DEPTHBIAS = 566;
constexpr int32_t TOKEN_DEPTHBIASCLAMP = 567;
constexpr int32_t TOKEN_SLOPESCALEDEPTHBIAS = 568;
constexpr int32_t TOKEN_SCISSOR = 569;
constexpr int32_t TOKEN_MULTISAMPLE = 570;
constexpr int32_t TOKEN_MAXANISOTROPY = 667;
constexpr int32_t TOKEN_DEPTHWRITEENABLE = 879;
constexpr int32_t TOKEN_BACKSTENCILFAILOP = 880;
constexpr int32_t TOKEN_BACKSTENCILDEPTHFAILOP = 881;
constexpr int32_t TOKEN_BACKSTENCILPASSOP = 882;
constexpr int32_t TOKEN_BACKSTENCILFUNC = 883;
constexpr int32_t TOKEN_DEPTHCLIP = 884;
constexpr int32_t TOKEN_SAMPLEMODEU = 885;
constexpr int32_t TOKEN_SAMPLEMODEV = 886;
constexpr int32_t TOKEN_SAMPLEMODEW = 887;
constexpr int32_t TOKEN_TEXTURESAMPLER = 888;
constexpr int32_t TOKEN_SAMPLER = 889;
constexpr int32_t TOKEN_SRGB = 890;
constexpr int32_t TOKEN_INPUT = 902;
constexpr int32_t TOKEN_OUTPUT = 903;
constexpr int32_t TOKEN_COMPUTESHADER = 966;
constexpr int32_t TOKEN_NUMTHREADS = 967;
constexpr int32_t TOKEN_RWBUFFER = 968;
constexpr int32_t TOKEN_STENCILREF = 998;
constexpr int32_t TOKEN_COMPAREFUNCTION = 1101;
constexpr int32_t TOKEN_SAMPLERTYPE = 1102;
constexpr int32_t TOKEN_REF = 1143;
constexpr int32_t TOKEN_BUFFER = 1465;
constexpr int32_t TOKEN_MULTISAMPLED = 1481;

// Named ranges past whose size a slot counts as unbound.
constexpr int32_t kNamedTextureSlots = 64;
constexpr int32_t kNamedConstantBufferSlots = 64;
constexpr int32_t kNamedRWTextureSlots = 16;
constexpr int32_t kNamedBufferTextureSlots = 16;

const char kIncludeFolder[] = "gfx/FX/";

std::atomic<int64_t> s_NextSerial{0};

// Token helpers ---------------------------------------------------------------------------------------------------

const SScriptToken& Current(CReader& reader)
{
    return reader.GetLexer()->GetCurrentToken();
}

bool IsCurrent(CReader& reader, int32_t type)
{
    return Current(reader).m_Type == type;
}

// The next raw token; false at the end of the input.
bool NextToken(CReader& reader)
{
    if (reader.GetLexer()->NextToken() == 0)
    {
        reader.GetLexer()->GetCurrentToken().Set(SCRIPT_TOKEN_END, "", 0);
        return false;
    }
    return true;
}

bool IsBlockEnd(CReader& reader)
{
    return IsCurrent(reader, SCRIPT_TOKEN_CLOSE_BRACE) || IsCurrent(reader, SCRIPT_TOKEN_END);
}

// "Unexpected token" for the statement, and the block that follows it skipped: its value block, or the block
// after a name. A "}" taken as the token after the key is given back to close its block.
void ReportUnexpectedStatement(CReader& reader)
{
    const int32_t after = Current(reader).m_Type;
    // Skips a "{" standing after the key.
    reader.ReportUnexpectedToken();
    if (reader.HasOperator() || after == SCRIPT_TOKEN_OPEN_BRACE || after == SCRIPT_TOKEN_END)
        return;
    if (after == SCRIPT_TOKEN_CLOSE_BRACE)
    {
        reader.GetLexer()->SetLookAhead(1);
        return;
    }
    if (reader.PeekType() == SCRIPT_TOKEN_OPEN_BRACE)
    {
        NextToken(reader);
        reader.SkipBlock();
    }
}

// The value of the statement is a "{" block, written with or without "=".
bool IsBlockValue(CReader& reader)
{
    return reader.HasOperator() ? reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE
                                : IsCurrent(reader, SCRIPT_TOKEN_OPEN_BRACE);
}

// A value word read through one of the state-name parsers.
template <typename TParse>
bool ReadStateName(CReader& reader, int32_t& field, TParse parse)
{
    std::string word;
    if (!reader.GetStringValue(word))
        return false;
    parse(word.c_str(), &field);
    return true;
}

// A decimal number kept to its low 8 bits, or one character in single quotes.
bool ReadByte(CReader& reader, uint8_t& field)
{
    char value;
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_NONE || !reader.GetValue().GetChar(value))
        return reader.ReportMalformedToken();
    field = static_cast<uint8_t>(value);
    return true;
}

// The slot of a named range, or -1 when the name is unknown or lies past the range's slots.
int32_t NamedSlot(int32_t found, int32_t slots)
{
    return found >= slots ? -1 : found;
}

bool IsNumberWord(const SScriptToken& token)
{
    const char first = token.GetText()[0];
    return (first >= '0' && first <= '9') || first == '-';
}

// The name of "name[size]" and its size text; the size runs to the end when there is no "]".
void SplitArraySize(SGfxShaderVariable& member)
{
    const size_t open = member.m_Name.find('[');
    if (open == std::string::npos)
        return;
    const size_t close = member.m_Name.find(']', open + 1);
    member.m_ArraySize =
        member.m_Name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    member.m_Name.resize(open);
}

// Named blocks -----------------------------------------------------------------------------------------------------

// The token after the key is the record's name; the block follows it.
bool ReadNamedBlock(CReader& reader, CPersistent& blockReader, std::string& name)
{
    if (reader.HasOperator() || IsCurrent(reader, SCRIPT_TOKEN_OPEN_BRACE) || IsBlockEnd(reader))
    {
        ReportUnexpectedStatement(reader);
        return false;
    }
    name = Current(reader).GetText();
    if (reader.PeekType() != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportError("Unexpected token");
        return true;
    }
    NextToken(reader);
    reader.ReadBlock(&blockReader);
    return true;
}

// The readers of the format: each fills one record, appended to its owner's list by the owner.

class SGfxShaderEffectReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        switch (key)
        {
        case TOKEN_VERTEXSHADER: return reader.GetStringValue(m_Record.m_VertexShader);
        case TOKEN_PIXELSHADER: return reader.GetStringValue(m_Record.m_PixelShader);
        case TOKEN_COMPUTESHADER: return reader.GetStringValue(m_Record.m_ComputeShader);
        case TOKEN_BLENDSTATE: return reader.GetStringValue(m_Record.m_BlendState);
        case TOKEN_DEPTHSTENCILSTATE: return reader.GetStringValue(m_Record.m_DepthStencilState);
        case TOKEN_RASTERIZERSTATE: return reader.GetStringValue(m_Record.m_RasterizerState);
        case TOKEN_DEFINES: reader.ReadStringList(m_Record.m_Defines); return true;
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxShaderFileEffect m_Record;
};

class SGfxBlendStateReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        // Every key but alpha-to-coverage sets render target 0 alone.
        SGfxRenderTargetBlendProperties& target = m_Record.m_Properties.m_RenderTargets[0];
        switch (key)
        {
        case TOKEN_ALPHATOCOVERAGE: return reader.GetBoolValue(m_Record.m_Properties.m_AlphaToCoverage);
        case TOKEN_BLENDENABLE: return reader.GetBoolValue(target.m_BlendEnable);
        case TOKEN_SOURCEBLEND: return ReadStateName(reader, target.m_SourceBlend, ParseBlendFactor);
        case TOKEN_DESTBLEND: return ReadStateName(reader, target.m_DestBlend, ParseBlendFactor);
        case TOKEN_BLENDOP: return ReadStateName(reader, target.m_BlendOp, ParseBlendOp);
        case TOKEN_SOURCEALPHA: return ReadStateName(reader, target.m_SourceBlendAlpha, ParseBlendFactor);
        case TOKEN_DESTALPHA: return ReadStateName(reader, target.m_DestBlendAlpha, ParseBlendFactor);
        case TOKEN_BLENDOPALPHA: return ReadStateName(reader, target.m_BlendOpAlpha, ParseBlendOp);
        case TOKEN_WRITEMASK:
        {
            std::string text;
            if (!reader.GetStringValue(text))
                return false;
            ParseColorWriteMask(text.c_str(), &target.m_WriteMask);
            return true;
        }
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxShaderFileBlendState m_Record;
};

class SGfxDepthStencilStateReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        SGfxDepthStencilStateProperties& state = m_Record.m_Properties;
        switch (key)
        {
        case TOKEN_DEPTHENABLE: return reader.GetBoolValue(state.m_DepthEnable);
        case TOKEN_DEPTHWRITEENABLE: return reader.GetBoolValue(state.m_DepthWriteEnable);
        case TOKEN_DEPTHFUNCTION: return ReadStateName(reader, state.m_DepthFunction, ParseComparison);
        case TOKEN_STENCILENABLE: return reader.GetBoolValue(state.m_StencilEnable);
        case TOKEN_STENCILREADMASK: return ReadByte(reader, state.m_StencilReadMask);
        case TOKEN_STENCILWRITEMASK: return ReadByte(reader, state.m_StencilWriteMask);
        case TOKEN_FRONTSTENCILFAILOP: return ReadStateName(reader, state.m_FrontFace.m_FailOp, ParseStencilOp);
        case TOKEN_FRONTSTENCILDEPTHFAILOP:
            return ReadStateName(reader, state.m_FrontFace.m_DepthFailOp, ParseStencilOp);
        case TOKEN_FRONTSTENCILPASSOP: return ReadStateName(reader, state.m_FrontFace.m_PassOp, ParseStencilOp);
        case TOKEN_FRONTSTENCILFUNC: return ReadStateName(reader, state.m_FrontFace.m_Func, ParseComparison);
        case TOKEN_BACKSTENCILFAILOP: return ReadStateName(reader, state.m_BackFace.m_FailOp, ParseStencilOp);
        case TOKEN_BACKSTENCILDEPTHFAILOP: return ReadStateName(reader, state.m_BackFace.m_DepthFailOp, ParseStencilOp);
        case TOKEN_BACKSTENCILPASSOP: return ReadStateName(reader, state.m_BackFace.m_PassOp, ParseStencilOp);
        case TOKEN_BACKSTENCILFUNC: return ReadStateName(reader, state.m_BackFace.m_Func, ParseComparison);
        case TOKEN_STENCILREF: return reader.GetUnsignedValue(state.m_StencilRef);
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxShaderFileDepthStencilState m_Record;
};

class SGfxRasterizerStateReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        SGfxRasterizerStateProperties& state = m_Record.m_Properties;
        switch (key)
        {
        case TOKEN_FILLMODE: return ReadStateName(reader, state.m_FillMode, ParseFillMode);
        case TOKEN_CULLMODE: return ReadStateName(reader, state.m_CullMode, ParseCullMode);
        case TOKEN_FRONTCCW: return reader.GetBoolValue(state.m_FrontCounterClockwise);
        case TOKEN_DEPTHBIAS: return reader.GetIntValue(state.m_DepthBias);
        case TOKEN_DEPTHBIASCLAMP: return reader.GetFloatValue(state.m_DepthBiasClamp);
        case TOKEN_SLOPESCALEDEPTHBIAS: return reader.GetFloatValue(state.m_SlopeScaledDepthBias);
        case TOKEN_DEPTHCLIP: return reader.GetBoolValue(state.m_DepthClip);
        case TOKEN_SCISSOR: return reader.GetBoolValue(state.m_Scissor);
        case TOKEN_MULTISAMPLE: return reader.GetBoolValue(state.m_Multisample);
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxShaderFileRasterizerState m_Record;
};

class SGfxTextureSamplerReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        SGfxSamplerProperties& sampler = m_Record.m_Sampler;
        switch (key)
        {
        case TOKEN_INDEX:
        {
            // A bad number counts as 0: the first slot of the range.
            int32_t offset = 0;
            const bool read = reader.GetIntValue(offset);
            m_Record.m_Slot = offset + g_QelTextureIndex.Get();
            return read;
        }
        case TOKEN_REF:
            if (!reader.GetStringValue(m_Record.m_Ref))
                return false;
            m_Record.m_Slot = NamedSlot(FindNamedTextureIndex(m_Record.m_Ref), kNamedTextureSlots);
            return true;
        case TOKEN_MINFILTER: return ReadStateName(reader, sampler.m_MinFilter, ParseFilterType);
        case TOKEN_MAGFILTER: return ReadStateName(reader, sampler.m_MagFilter, ParseFilterType);
        case TOKEN_MIPFILTER: return ReadStateName(reader, sampler.m_MipFilter, ParseFilterType);
        case TOKEN_MIPMAPLODBIAS: return reader.GetFloatValue(sampler.m_MipLodBias);
        case TOKEN_MIPMAPMINLOD: return reader.GetFloatValue(sampler.m_MinLod);
        case TOKEN_MIPMAPMAXLOD: return reader.GetFloatValue(sampler.m_MaxLod);
        case TOKEN_MAXANISOTROPY: return reader.GetIntValue(sampler.m_MaxAnisotropy);
        case TOKEN_SAMPLEMODEU: return ReadStateName(reader, sampler.m_AddressU, ParseSampleMode);
        case TOKEN_SAMPLEMODEV: return ReadStateName(reader, sampler.m_AddressV, ParseSampleMode);
        case TOKEN_SAMPLEMODEW: return ReadStateName(reader, sampler.m_AddressW, ParseSampleMode);
        case TOKEN_BORDER_COLOR:
            if (!IsBlockValue(reader) && !reader.HasOperator())
            {
                ReportUnexpectedStatement(reader);
                return false;
            }
            reader.ReadColor4(sampler.m_BorderColor);
            return true;
        case TOKEN_COMPAREFUNCTION: return ReadStateName(reader, sampler.m_ComparisonFunction, ParseComparison);
        case TOKEN_SAMPLERTYPE: return ReadStateName(reader, sampler.m_SamplerType, ParseSamplerType);
        case TOKEN_FILE: return reader.GetStringValue(m_Record.m_File);
        case TOKEN_TYPE: return ReadStateName(reader, m_Record.m_TextureType, ParseTextureType);
        case TOKEN_SRGB: return reader.GetBoolValue(m_Record.m_Srgb);
        case TOKEN_MULTISAMPLED: return reader.GetBoolValue(m_Record.m_Multisampled);
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxTextureSampler m_Record;
};

class SGfxRWTextureReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        switch (key)
        {
        case TOKEN_INDEX:
        {
            int32_t offset = 0;
            const bool read = reader.GetIntValue(offset);
            m_Record.m_Slot = offset + g_QelRWTextureIndex.Get();
            return read;
        }
        case TOKEN_REF:
            if (!reader.GetStringValue(m_Record.m_Second))
                return false;
            m_Record.m_Slot = NamedSlot(FindNamedRWTextureIndex(m_Record.m_Second), kNamedRWTextureSlots);
            return true;
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxShaderBuffer m_Record;
};

class SGfxBufferReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        switch (key)
        {
        case TOKEN_TYPE: return reader.GetStringValue(m_Record.m_Second);
        case TOKEN_INDEX:
        {
            // Read like atoi: a bad number is no error and counts as 0.
            const int32_t offset = std::atoi(reader.GetValue().GetText());
            m_Record.m_Slot = offset + g_QelBufferTextureIndex.Get();
            return true;
        }
        case TOKEN_REF:
            if (!reader.GetStringValue(m_Record.m_First))
                return false;
            m_Record.m_Slot = NamedSlot(FindNamedBufferTextureIndex(m_Record.m_First), kNamedBufferTextureSlots);
            return true;
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

    SGfxShaderBuffer m_Record;
};

// Declarations a stage block and a main code share.
struct SDeclarationLists
{
    CQelArray<SGfxTextureSampler>& m_TextureSamplers;
    CQelArray<SGfxShaderBuffer>& m_RWBuffers;
    CQelArray<SGfxShaderBuffer>& m_Buffers;
    CQelArray<SGfxConstantBufferDecl>& m_ConstantBuffers;
    CQelArray<SGfxVertexStruct>& m_VertexStructs;
};

void ReadVertexStruct(CReader& reader, CQelArray<SGfxVertexStruct>& structs)
{
    if (reader.HasOperator() || IsCurrent(reader, SCRIPT_TOKEN_OPEN_BRACE) || IsBlockEnd(reader))
    {
        ReportUnexpectedStatement(reader);
        return;
    }
    SGfxVertexStruct vertexStruct;
    vertexStruct.m_Name = Current(reader).GetText();
    if (reader.PeekType() != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportError("Unexpected token");
        return;
    }
    NextToken(reader);
    // Members: "type name : semantic", or "@ifdef name", "@else" and "@endif". A "}" where a member needs another
    // token ends the struct.
    for (;;)
    {
        NextToken(reader);
        if (IsBlockEnd(reader))
            break;
        SGfxShaderVariable member;
        member.m_Type = Current(reader).GetText();
        bool ended = false;
        auto take = [&](std::string& field) {
            NextToken(reader);
            if (IsBlockEnd(reader))
            {
                reader.ReportError("Unexpected token");
                ended = true;
                return false;
            }
            field = Current(reader).GetText();
            return true;
        };
        if (member.m_Type[0] != '@')
        {
            std::string colon;
            if (take(member.m_Name) && take(colon))
            {
                if (colon != ":")
                    reader.ReportError("Unexpected token");
                take(member.m_Semantic);
            }
        }
        else
        {
            if (member.m_Type.compare(0, 6, "@ifdef") == 0)
            {
                std::string macro;
                if (take(macro))
                    member.m_Directive = "#ifdef " + macro;
            }
            else if (member.m_Type.compare(0, 6, "@endif") == 0)
            {
                member.m_Directive = "#endif";
            }
            else if (member.m_Type.compare(0, 5, "@else") == 0)
            {
                member.m_Directive = "#else";
            }
            member.m_Type.clear();
        }
        if (ended)
            break;
        vertexStruct.m_Members.Add(std::move(member));
    }
    structs.Add(std::move(vertexStruct));
}

void ReadConstantBuffer(CReader& reader, CQelArray<SGfxConstantBufferDecl>& buffers)
{
    if (reader.HasOperator() || !IsCurrent(reader, SCRIPT_TOKEN_OPEN_PAREN))
    {
        ReportUnexpectedStatement(reader);
        return;
    }
    SGfxConstantBufferDecl buffer;
    NextToken(reader);
    const SScriptToken& slot = Current(reader);
    if (IsNumberWord(slot))
    {
        int32_t offset = 0;
        if (std::sscanf(slot.GetText(), "%i", &offset) != 1)
            reader.ReportMalformedToken();
        buffer.m_Slot = offset + g_QelConstantBufferIndex.Get();
    }
    else if (!IsBlockEnd(reader))
    {
        buffer.m_Name = slot.GetText();
        buffer.m_Slot = NamedSlot(FindNamedConstantBufferIndex(buffer.m_Name), kNamedConstantBufferSlots);
    }
    NextToken(reader);
    if (!IsCurrent(reader, SCRIPT_TOKEN_CLOSE_PAREN))
        reader.ReportError("Unexpected token");
    else
        NextToken(reader);
    if (!IsCurrent(reader, SCRIPT_TOKEN_OPEN_BRACE))
    {
        // Without its block the members cannot be told from the statements that follow.
        reader.ReportError("Unexpected token");
        if (IsCurrent(reader, SCRIPT_TOKEN_CLOSE_BRACE))
            reader.GetLexer()->SetLookAhead(1);
        return;
    }
    // Members: "type name" or "type name[size]". A member whose type is followed by "}" ends the buffer.
    for (;;)
    {
        NextToken(reader);
        if (IsBlockEnd(reader))
            break;
        SGfxShaderVariable member;
        member.m_Type = Current(reader).GetText();
        NextToken(reader);
        if (IsBlockEnd(reader))
        {
            reader.ReportError("Unexpected token");
            break;
        }
        member.m_Name = Current(reader).GetText();
        SplitArraySize(member);
        buffer.m_Members.Add(std::move(member));
    }
    buffers.Add(std::move(buffer));
}

// The declarations both stage blocks and main codes take; false for any other key.
bool ReadDeclaration(CReader& reader, int32_t key, SDeclarationLists& lists)
{
    switch (key)
    {
    case TOKEN_VERTEXSTRUCT: ReadVertexStruct(reader, lists.m_VertexStructs); return true;
    case TOKEN_CONSTANTBUFFER: ReadConstantBuffer(reader, lists.m_ConstantBuffers); return true;
    case TOKEN_TEXTURESAMPLER:
    {
        SGfxTextureSamplerReader samplerReader;
        if (ReadNamedBlock(reader, samplerReader, samplerReader.m_Record.m_Name))
            lists.m_TextureSamplers.Add(std::move(samplerReader.m_Record));
        return true;
    }
    case TOKEN_RWBUFFER:
    {
        SGfxRWTextureReader bufferReader;
        if (ReadNamedBlock(reader, bufferReader, bufferReader.m_Record.m_Name))
        {
            bufferReader.m_Record.m_First = "RWBuffer";
            lists.m_RWBuffers.Add(std::move(bufferReader.m_Record));
        }
        return true;
    }
    case TOKEN_BUFFER:
    {
        SGfxBufferReader bufferReader;
        if (ReadNamedBlock(reader, bufferReader, bufferReader.m_Record.m_Name))
            lists.m_Buffers.Add(std::move(bufferReader.m_Record));
        return true;
    }
    default: return false;
    }
}

// "code [[" followed by raw text up to "]]". Blanks after "[[" are skipped up to the first line break, which is
// dropped, so text on the next line keeps its indentation and text on the "[[" line starts at its first non-blank.
void ReadCodeBlock(CReader& reader, std::string& code)
{
    if (reader.HasOperator() || std::strcmp(Current(reader).GetText(), "[[") != 0)
    {
        ReportUnexpectedStatement(reader);
        return;
    }
    CLexer* lexer = reader.GetLexer();
    std::string text;
    char c;
    while (lexer->ReadRawCharacter(c))
    {
        if (c == '\n')
            break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f')
            continue;
        text += c;
        break;
    }
    while (!(text.size() >= 2 && text[text.size() - 2] == ']' && text.back() == ']') && lexer->ReadRawCharacter(c))
        text += c;
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    code += text;
}

class SGfxMainCodeReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override
    {
        SDeclarationLists lists{m_Record.m_TextureSamplers, m_Record.m_RWBuffers, m_Record.m_Buffers,
                                m_Record.m_ConstantBuffers, m_Record.m_VertexStructs};
        switch (key)
        {
        case TOKEN_INPUT: return reader.GetStringValue(m_Record.m_Input);
        case TOKEN_OUTPUT: return reader.GetStringValue(m_Record.m_Output);
        case TOKEN_CODE: ReadCodeBlock(reader, m_Record.m_Code); return true;
        case TOKEN_NUMTHREADS: reader.ReadInt3(m_Record.m_NumThreads); return true;
        default:
            if (ReadDeclaration(reader, key, lists))
                return true;
            ReportUnexpectedStatement(reader);
            return false;
        }
    }

    SGfxMainCode m_Record;
};

class SGfxShaderStageReader : public CPersistent
{
public:
    explicit SGfxShaderStageReader(SGfxShaderStage& stage) : m_Stage(stage) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        SDeclarationLists lists{m_Stage.m_TextureSamplers, m_Stage.m_RWBuffers, m_Stage.m_Buffers,
                                m_Stage.m_ConstantBuffers, m_Stage.m_VertexStructs};
        switch (key)
        {
        case TOKEN_MAINCODE:
        {
            SGfxMainCodeReader mainCodeReader;
            if (ReadNamedBlock(reader, mainCodeReader, mainCodeReader.m_Record.m_Name))
                m_Stage.m_MainCodes.Add(std::move(mainCodeReader.m_Record));
            return true;
        }
        case TOKEN_CODE: ReadCodeBlock(reader, m_Stage.m_Code); return true;
        default:
            if (ReadDeclaration(reader, key, lists))
                return true;
            ReportUnexpectedStatement(reader);
            return false;
        }
    }

private:
    SGfxShaderStage& m_Stage;
};

class SGfxShaderFileReader : public CPersistent
{
public:
    explicit SGfxShaderFileReader(CGfxShaderFile& file) : m_File(file) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        switch (key)
        {
        case TOKEN_INCLUDES: reader.ReadStringList(m_File.m_IncludeNames); return true;
        case TOKEN_EFFECT:
        {
            SGfxShaderEffectReader effectReader;
            if (ReadNamedBlock(reader, effectReader, effectReader.m_Record.m_Name))
                m_File.m_Effects.Add(std::move(effectReader.m_Record));
            return true;
        }
        case TOKEN_BLENDSTATE:
        {
            SGfxBlendStateReader stateReader;
            if (ReadNamedBlock(reader, stateReader, stateReader.m_Record.m_Name))
                m_File.m_BlendStates.Add(std::move(stateReader.m_Record));
            return true;
        }
        case TOKEN_DEPTHSTENCILSTATE:
        {
            SGfxDepthStencilStateReader stateReader;
            if (ReadNamedBlock(reader, stateReader, stateReader.m_Record.m_Name))
                m_File.m_DepthStencilStates.Add(std::move(stateReader.m_Record));
            return true;
        }
        case TOKEN_RASTERIZERSTATE:
        {
            SGfxRasterizerStateReader stateReader;
            if (ReadNamedBlock(reader, stateReader, stateReader.m_Record.m_Name))
                m_File.m_RasterizerStates.Add(std::move(stateReader.m_Record));
            return true;
        }
        case TOKEN_VERTEXSHADER: return ReadStage(reader, EGfxShaderSection::Vertex);
        case TOKEN_PIXELSHADER: return ReadStage(reader, EGfxShaderSection::Pixel);
        case TOKEN_COMPUTESHADER: return ReadStage(reader, EGfxShaderSection::Compute);
        case TOKEN_VERTEXSTRUCT:
        case TOKEN_CONSTANTBUFFER:
        case TOKEN_MAINCODE:
        case TOKEN_CODE:
        case TOKEN_TEXTURESAMPLER:
        case TOKEN_BUFFER:
        {
            SGfxShaderStageReader common(m_File.m_Sections[EGfxShaderSection::Common]);
            common.ReadMember(reader, key);
            return true;
        }
        case TOKEN_TEXTURE:
        case TOKEN_SAMPLER:
            // Taken without effect; a block after them is skipped whole, so that its "}" cannot end the file.
            if (IsBlockValue(reader))
                reader.SkipBlock();
            else if (!reader.HasOperator() && !IsBlockEnd(reader) && reader.PeekType() == SCRIPT_TOKEN_OPEN_BRACE)
            {
                NextToken(reader);
                reader.SkipBlock();
            }
            return true;
        default: ReportUnexpectedStatement(reader); return false;
        }
    }

private:
    bool ReadStage(CReader& reader, EGfxShaderSection section)
    {
        if (!IsBlockValue(reader))
        {
            ReportUnexpectedStatement(reader);
            return false;
        }
        SGfxShaderStageReader stageReader(m_File.m_Sections[section]);
        reader.ReadBlock(&stageReader);
        return true;
    }

    CGfxShaderFile& m_File;
};

// The cache -------------------------------------------------------------------------------------------------------

// An include file is read as it stands and a top-level file with its includes, so the two forms of one path are
// two entries.
struct SShaderFileKey
{
    std::string m_Path;
    bool m_Include = false;

    uint64_t GetHash() const { return MurmurHash32(m_Path.data(), m_Path.size()) * 2u + (m_Include ? 1u : 0u); }
    bool operator==(const SShaderFileKey& other) const = default;
};

struct SShaderFileKeyHash
{
    size_t operator()(const SShaderFileKey& key) const { return static_cast<size_t>(key.GetHash()); }
};

struct SShaderFileCache
{
    CQelResourceCache<CGfxShaderFile, SShaderFileKey> m_Cache;
    // The cache's own reference to each file it holds; under the cache mutex.
    std::unordered_map<SShaderFileKey, CQelPtr<CGfxShaderFile>, SShaderFileKeyHash> m_Kept;
};

SShaderFileCache& GetShaderFileCache()
{
    static SShaderFileCache cache;
    return cache;
}

void CollectIncludes(const CQelArray<std::string>& names, CQelArray<std::string>& visited,
                     CQelArray<std::string>& resolved)
{
    for (const std::string& name : names)
    {
        const std::string path = kIncludeFolder + name;
        if (std::find(visited.begin(), visited.end(), path) != visited.end())
            continue;
        visited.Add(path);
        CQelPtr<CGfxShaderFile> include = CGfxShaderFile::GetOrLoad(path, true);
        if (!include)
        {
            QEL_LOG_ERROR("Shader include file '%s' not loaded", path.c_str());
            continue;
        }
        CollectIncludes(include->m_IncludeNames, visited, resolved);
        resolved.Add(path);
    }
}

template <typename T>
void InsertAtFront(CQelArray<T>& list, const CQelArray<T>& front)
{
    list.InsertRange(0, front.GetData(), front.GetSize());
}

template <typename T>
void Append(CQelArray<T>& list, const CQelArray<T>& tail)
{
    list.InsertRange(list.GetSize(), tail.GetData(), tail.GetSize());
}

// Each include once, its section contents before the file's own and its states after them.
void ResolveIncludes(CGfxShaderFile& file, const std::string& ownPath)
{
    CQelArray<std::string> visited;
    visited.Add(ownPath);
    CollectIncludes(file.m_IncludeNames, visited, file.m_ResolvedIncludes);
    for (int32_t index = file.m_ResolvedIncludes.GetSize() - 1; index >= 0; --index)
    {
        CQelPtr<CGfxShaderFile> include = CGfxShaderFile::GetOrLoad(file.m_ResolvedIncludes[index], true);
        if (!include)
            continue;
        Append(file.m_BlendStates, include->m_BlendStates);
        Append(file.m_DepthStencilStates, include->m_DepthStencilStates);
        Append(file.m_RasterizerStates, include->m_RasterizerStates);
        for (int32_t section = 0; section < GFX_SHADER_SECTION_COUNT; ++section)
        {
            SGfxShaderStage& into = file.m_Sections.m_Sections[section];
            const SGfxShaderStage& from = include->m_Sections.m_Sections[section];
            InsertAtFront(into.m_TextureSamplers, from.m_TextureSamplers);
            InsertAtFront(into.m_RWBuffers, from.m_RWBuffers);
            InsertAtFront(into.m_ConstantBuffers, from.m_ConstantBuffers);
            InsertAtFront(into.m_VertexStructs, from.m_VertexStructs);
            InsertAtFront(into.m_MainCodes, from.m_MainCodes);
            InsertAtFront(into.m_Buffers, from.m_Buffers);
            into.m_Code = from.m_Code + into.m_Code;
        }
    }
}

template <typename T>
const T* FindByName(const CQelArray<T>& list, const std::string& name)
{
    for (const T& entry : list)
    {
        if (strcasecmp(entry.m_Name.c_str(), name.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

const SGfxShaderStage* StageSection(const SGfxShaderFileSections& sections, int32_t stage)
{
    return stage >= 0 && stage < GFX_SHADER_SECTION_COUNT - 1 ? &sections.m_Sections[stage + 1] : nullptr;
}
}  // namespace

SGfxTextureSampler::SGfxTextureSampler()
{
    m_Sampler.m_MinFilter = static_cast<int32_t>(EGfxFilter::Linear);
    m_Sampler.m_MagFilter = static_cast<int32_t>(EGfxFilter::Linear);
    m_Sampler.m_MipFilter = static_cast<int32_t>(EGfxFilter::Linear);
    m_Sampler.m_MipLodBias = 0.0f;
    m_Sampler.m_MinLod = std::numeric_limits<float>::lowest();
    m_Sampler.m_MaxLod = std::numeric_limits<float>::max();
    m_Sampler.m_MaxAnisotropy = -1;
    m_Sampler.m_AddressU = static_cast<int32_t>(EGfxSampleMode::Wrap);
    m_Sampler.m_AddressV = static_cast<int32_t>(EGfxSampleMode::Wrap);
    m_Sampler.m_AddressW = static_cast<int32_t>(EGfxSampleMode::Wrap);
    m_Sampler.m_ComparisonFunction = static_cast<int32_t>(EGfxComparison::Never);
    m_Sampler.m_SamplerType = static_cast<int32_t>(EGfxSamplerType::Regular);
}

SGfxShaderFileBlendState::SGfxShaderFileBlendState()
{
    for (SGfxRenderTargetBlendProperties& target : m_Properties.m_RenderTargets)
    {
        target.m_BlendEnable = false;
        target.m_SourceBlend = static_cast<int32_t>(EGfxBlendFactor::One);
        target.m_DestBlend = static_cast<int32_t>(EGfxBlendFactor::Zero);
        target.m_BlendOp = static_cast<int32_t>(EGfxBlendOp::Add);
        target.m_SourceBlendAlpha = static_cast<int32_t>(EGfxBlendFactor::One);
        target.m_DestBlendAlpha = static_cast<int32_t>(EGfxBlendFactor::Zero);
        target.m_BlendOpAlpha = static_cast<int32_t>(EGfxBlendOp::Add);
        target.m_WriteMask = GFX_WRITE_ALL;
    }
}

SGfxShaderFileDepthStencilState::SGfxShaderFileDepthStencilState()
{
    m_Properties.m_DepthEnable = true;
    m_Properties.m_DepthWriteEnable = true;
    m_Properties.m_DepthFunction = static_cast<int32_t>(EGfxComparison::Less);
    m_Properties.m_StencilEnable = false;
    m_Properties.m_StencilReadMask = 255;
    m_Properties.m_StencilWriteMask = 255;
    for (SGfxStencilFaceProperties* face : {&m_Properties.m_FrontFace, &m_Properties.m_BackFace})
    {
        face->m_FailOp = static_cast<int32_t>(EGfxStencilOp::Keep);
        face->m_DepthFailOp = static_cast<int32_t>(EGfxStencilOp::Keep);
        face->m_PassOp = static_cast<int32_t>(EGfxStencilOp::Keep);
        face->m_Func = static_cast<int32_t>(EGfxComparison::Always);
    }
    m_Properties.m_StencilRef = 0;
}

SGfxShaderFileRasterizerState::SGfxShaderFileRasterizerState()
{
    m_Properties.m_FillMode = static_cast<int32_t>(EGfxFillMode::Solid);
    m_Properties.m_CullMode = static_cast<int32_t>(EGfxCullMode::Back);
    m_Properties.m_FrontCounterClockwise = false;
    m_Properties.m_DepthBias = 0;
    m_Properties.m_DepthBiasClamp = 0.0f;
    m_Properties.m_SlopeScaledDepthBias = 0.0f;
    m_Properties.m_DepthClip = true;
    m_Properties.m_Scissor = false;
    m_Properties.m_Multisample = true;
}

CGfxShaderFile::CGfxShaderFile() : m_Serial(s_NextSerial.fetch_add(1))
{
}

bool ReadShaderFile(CReader& reader, CGfxShaderFile& file)
{
    SGfxShaderFileReader fileReader(file);
    return reader.ReadBlock(&fileReader);
}

CQelPtr<CGfxShaderFile> CGfxShaderFile::GetOrLoad(const std::string& path, bool isInclude)
{
    SShaderFileCache& shared = GetShaderFileCache();
    const SShaderFileKey key{path, isInclude};
    SQelResourceCacheCreateGuard<> guard;
    CQelPtr<CGfxShaderFile> file = shared.m_Cache.Find(key, guard);
    if (file)
        return file;
    // Nothing is logged for a missing file: the caller reports it.
    if (path.empty() || !VfsExists(path.c_str()))
        return file;
    file = CQelPtr<CGfxShaderFile>(new CGfxShaderFile);
    {
        // The bytes as they stand: shader files carry no byte-order mark.
        CTextLexer lexer(path.c_str(), LEXER_MODE_RAW);
        CReader reader(&lexer, false);
        ReadShaderFile(reader, *file);
    }
    // Includes are loaded while this path's creation is in flight; the path itself is visited from the start, so
    // an include chain leading back here is skipped rather than waited for.
    if (!isInclude)
        ResolveIncludes(*file, path);
    std::lock_guard<CQelRecursiveMutex> lock(shared.m_Cache.GetMutex());
    shared.m_Cache.Insert(key, file.Get(), guard);
    shared.m_Kept[key] = file;
    return file;
}

void CGfxShaderFile::RemoveFromCache(const std::string& path)
{
    SShaderFileCache& shared = GetShaderFileCache();
    CQelPtr<CGfxShaderFile> released[2];
    {
        std::lock_guard<CQelRecursiveMutex> lock(shared.m_Cache.GetMutex());
        for (const bool include : {false, true})
        {
            const SShaderFileKey key{path, include};
            shared.m_Cache.Detach(key);
            const auto kept = shared.m_Kept.find(key);
            if (kept != shared.m_Kept.end())
            {
                released[include ? 1 : 0] = std::move(kept->second);
                shared.m_Kept.erase(kept);
            }
        }
    }
    // The cache's references go outside its lock; holders keep their files.
}

int32_t CGfxShaderFile::GetCachedCount()
{
    return GetShaderFileCache().m_Cache.GetSize();
}

const SGfxShaderFileEffect* CGfxShaderFile::FindEffect(const std::string& name) const
{
    return FindByName(m_Effects, name);
}

const SGfxShaderFileBlendState* CGfxShaderFile::FindBlendState(const std::string& name) const
{
    return FindByName(m_BlendStates, name);
}

const SGfxShaderFileDepthStencilState* CGfxShaderFile::FindDepthStencilState(const std::string& name) const
{
    return FindByName(m_DepthStencilStates, name);
}

const SGfxShaderFileRasterizerState* CGfxShaderFile::FindRasterizerState(const std::string& name) const
{
    return FindByName(m_RasterizerStates, name);
}

const SGfxMainCode* FindShaderMainCode(const SGfxShaderFileSections& sections, const std::string& name, int32_t stage)
{
    if (const SGfxMainCode* found = FindByName(sections[EGfxShaderSection::Common].m_MainCodes, name))
        return found;
    const SGfxShaderStage* section = StageSection(sections, stage);
    return section ? FindByName(section->m_MainCodes, name) : nullptr;
}

const SGfxVertexStruct* FindShaderVertexStruct(const SGfxShaderFileSections& sections, const std::string& name,
                                               int32_t stage)
{
    if (const SGfxVertexStruct* found = FindByName(sections[EGfxShaderSection::Common].m_VertexStructs, name))
        return found;
    const SGfxShaderStage* section = StageSection(sections, stage);
    return section ? FindByName(section->m_VertexStructs, name) : nullptr;
}

const SGfxMainCode* CGfxShaderFile::FindMainCode(const std::string& name, int32_t stage) const
{
    return FindShaderMainCode(m_Sections, name, stage);
}

const SGfxVertexStruct* CGfxShaderFile::FindVertexStruct(const std::string& name, int32_t stage) const
{
    return FindShaderVertexStruct(m_Sections, name, stage);
}

void WriteErrorShader(const char* folder, const char* source, int32_t length, uint32_t flags, const char* message)
{
    const std::string path =
        std::string(folder ? folder : "") + BuildShaderCacheKey(source, length, flags) + "_Error.shader";
    bool written = false;
    {
        ScopedVfsFile file(path, VFS_MODE_WRITE);
        written = file.IsOpen() && source && length >= 0 && file.WriteText(source, static_cast<size_t>(length));
    }
    // Only a dump that exists is worth an editor.
    if (written)
        OpenFileInEditor(path, ParseCompilerErrorLine(message));
}

int32_t ParseCompilerErrorLine(const char* message)
{
    if (!message)
        return 0;
    const char* error = std::strstr(message, ": error ");
    if (!error)
        return 0;
    const char* open = nullptr;
    for (const char* at = message; at < error; ++at)
    {
        if (*at == '(')
            open = at;
    }
    if (!open)
        return 0;
    const char* comma = static_cast<const char*>(std::memchr(open + 1, ',', static_cast<size_t>(error - open - 1)));
    if (!comma)
        return 0;
    return std::atoi(std::string(open + 1, comma).c_str());
}
