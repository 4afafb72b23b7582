// Turns one stage of an effect of a shader file into a complete GLSL 4.10 source: a fixed preamble, the effect's
// defines, the GLSL macro files, declarations made from the file's descriptions, the file's code, the chosen main
// code as a plain function and a generated main that moves data between GL's interface variables and the shader's
// input and output structures.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

struct SGfxShaderFileSections;

// Upper-cased prefix + "_" + semantic.
std::string MakeGLSLVariableName(const std::string& prefix, const std::string& semantic);
// True when the type text starts with "int" or "uint".
bool IsGLSLIntegerType(const std::string& type);

// Stage 0 vertex, 1 pixel, 2 compute. False, logged, when the main code or its structures are missing, a define
// file does not load or a buffer texture has an element type GLSL cannot read; the section banners are still
// written. Without clip control the preamble defines QEL_USE_CLIPCONTROL_WORKAROUND.
bool BuildGLSLSource(std::string& source, int32_t stage, const SGfxShaderFileSections& file,
                     const std::string& mainCodeName, const CQelArray<std::string>& defines, bool hasClipControl);
