// What the back ends' source builders share when they turn an effect of a shader file into shader source: the stage
// and effect define lines, the section banners, the removal of a code block's common indentation, and the define
// files every generated source starts with, read once per back end.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

// The bytes a builder reserves for one stage's source before it starts.
constexpr size_t GFX_SHADER_SOURCE_RESERVE = 16384;

// Appends the file's text and one "\n" (nothing for an empty file; text after a zero byte is left out). False,
// with "Failed to load Macros/Defines at: %s", when the file cannot be opened.
bool LoadShaderDefineFile(const char* path, std::string& target);
// "\n\n// === title === \n\n".
void AppendSectionBanner(std::string& source, const char* title);
// The block without the leading tabs all its non-blank lines share; unchanged when one of them starts without a
// tab or none is left.
std::string StripCommonIndent(const std::string& block);
// "#define VERTEX_SHADER\n", "#define PIXEL_SHADER\n" or "#define COMPUTE_SHADER\n" for stage 0, 1 or 2; nothing
// for any other stage.
void AppendStageDefine(std::string& source, int32_t stage);
// "#define " + name + "\n" for each name in order.
void AppendEffectDefines(std::string& source, const CQelArray<std::string>& defines);

// The back end's define files ("gfx/FX/ks/defines_glsl4.fxh" or "gfx/FX/ks/defines_hlsl_dx11.fxh", then
// "gfx/FX/ks/defines_common.fxh"), read into its cache on first use, appended whole. False when loading failed;
// what loaded before the failure stays cached.
bool AppendGLSLDefineFiles(std::string& source);
bool AppendHLSLDefineFiles(std::string& source);
// Empties the back end's cache, so that edited define files are read again by the next build.
void ClearGLSLDefineFilesCache();
void ClearHLSLDefineFilesCache();
