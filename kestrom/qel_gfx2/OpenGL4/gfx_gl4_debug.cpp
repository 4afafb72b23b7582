#include "OpenGL4/gfx_gl4_debug.h"

#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "log/qel_log.h"

#include <GL/glew.h>

#include <cstring>

namespace
{
struct SGLName
{
    GLenum m_Value;
    const char* m_Name;
};

// value, name
const SGLName kSources[] = {
    {GL_DEBUG_SOURCE_API, "API"},
    {GL_DEBUG_SOURCE_WINDOW_SYSTEM, "WINDOW SYSTEM"},
    {GL_DEBUG_SOURCE_SHADER_COMPILER, "SHADER_COMPILER"},
    {GL_DEBUG_SOURCE_THIRD_PARTY, "THIRD PARTY"},
    {GL_DEBUG_SOURCE_APPLICATION, "APPLICATION"},
    {GL_DEBUG_SOURCE_OTHER, "OTHER"},
};
const SGLName kTypes[] = {
    {GL_DEBUG_TYPE_ERROR, "ERROR"},
    {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, "DEPRECATED_BEHAVIOR"},
    {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, "UNDEFINED_BEHAVIOR"},
    {GL_DEBUG_TYPE_PORTABILITY, "PORTABILITY"},
    {GL_DEBUG_TYPE_PERFORMANCE, "PERFORMANCE"},
    {GL_DEBUG_TYPE_OTHER, "OTHER"},
    {GL_DEBUG_TYPE_MARKER, "MARKER"},
};
const SGLName kSeverities[] = {
    {GL_DEBUG_SEVERITY_HIGH, "HIGH"},
    {GL_DEBUG_SEVERITY_MEDIUM, "MEDIUM"},
    {GL_DEBUG_SEVERITY_LOW, "LOW"},
};

template <size_t N>
const char* FindName(const SGLName (&table)[N], GLenum value)
{
    for (const SGLName& row : table)
    {
        if (row.m_Value == value)
            return row.m_Name;
    }
    return "";
}

void GLAPIENTRY OnGLDebugMessage(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei length,
                                 const GLchar* message, const void*)
{
    LogGLDebugMessage(source, type, severity, message, length);
}
}  // namespace

std::string FormatGLDebugMessage(uint32_t source, uint32_t type, uint32_t severity, const char* message, int32_t length)
{
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return std::string();
    std::string line = "OpenGL: ";
    line += FindName(kTypes, type);
    line += " severity: ";
    line += FindName(kSeverities, severity);
    line += "\n\tSource: ";
    line += FindName(kSources, source);
    line += "\n\t";
    if (message)
        line.append(message, length >= 0 ? static_cast<size_t>(length) : std::strlen(message));
    return line;
}

void LogGLDebugMessage(uint32_t source, uint32_t type, uint32_t severity, const char* message, int32_t length)
{
    const std::string line = FormatGLDebugMessage(source, type, severity, message, length);
    if (!line.empty())
        QEL_LOG_DEBUG("%s", line.c_str());
}

void EnableGLDebugOutput(SGfxGL4Context* context, bool debug)
{
    if (!debug || !context || !GLEW_KHR_debug || !glDebugMessageCallback)
        return;
    SGfxGL4Context* previous = GetGLCurrentContext();
    const bool switched = previous != context;
    if (switched && !MakeGLContextCurrent(context))
        return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&OnGLDebugMessage, nullptr);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    if (switched)
        MakeGLContextCurrent(previous);
}
