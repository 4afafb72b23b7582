#include "gfx_shaderbuilder.h"

#include "containers/qel_spin_lock.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

#include <physfs.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// No line counts this many leading tabs as its indentation.
constexpr size_t kIndentLimit = 30;

// One back end's define files and the text read from them.
struct SDefineFileCache
{
    SDefineFileCache(const char* first, const char* second) : m_Files{first, second} {}

    const char* m_Files[2];
    std::atomic<uint32_t> m_Lock{0};
    std::string m_Text;
};

SDefineFileCache s_GLSLDefines("gfx/FX/ks/defines_glsl4.fxh", "gfx/FX/ks/defines_common.fxh");
SDefineFileCache s_HLSLDefines("gfx/FX/ks/defines_hlsl_dx11.fxh", "gfx/FX/ks/defines_common.fxh");

bool AppendDefineFiles(SDefineFileCache& cache, std::string& source)
{
    CQelScopedSpinLock lock(cache.m_Lock);
    // The cache counts as filled once it holds any text.
    if (cache.m_Text.empty())
    {
        for (const char* file : cache.m_Files)
        {
            if (!LoadShaderDefineFile(file, cache.m_Text))
                return false;
        }
    }
    // Appended under the lock: a reload may empty the cache meanwhile.
    source += cache.m_Text;
    return true;
}

void ClearDefineFiles(SDefineFileCache& cache)
{
    CQelScopedSpinLock lock(cache.m_Lock);
    cache.m_Text.clear();
}

bool IsBlankLine(const std::string& line)
{
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}
}  // namespace

bool LoadShaderDefineFile(const char* path, std::string& target)
{
    SVfsHandle* file = path ? VfsOpenFile(path, VFS_MODE_READ) : nullptr;
    if (!file)
    {
        QEL_LOG_ERROR("Failed to load Macros/Defines at: %s", path ? path : "");
        return false;
    }
    PHYSFS_sint64 length = PHYSFS_fileLength(file->m_File);
    if (length < 0)
        length = 0;
    // Zeroed, so that a short read leaves no stray bytes before the terminator.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    const PHYSFS_sint64 read = PHYSFS_readBytes(file->m_File, text.data(), static_cast<PHYSFS_uint64>(length));
    if (read > 0)
    {
        target.append(text.data(), std::strlen(text.data()));
        target += '\n';
    }
    VfsCloseFile(file);
    return true;
}

void AppendSectionBanner(std::string& source, const char* title)
{
    source += "\n\n// === ";
    source += title ? title : "";
    source += " === \n\n";
}

std::string StripCommonIndent(const std::string& block)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;)
    {
        const size_t end = block.find('\n', start);
        lines.push_back(block.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    size_t indent = kIndentLimit;
    for (const std::string& line : lines)
    {
        if (IsBlankLine(line))
            continue;
        size_t tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t')
            ++tabs;
        indent = std::min(indent, tabs);
    }
    if (indent == 0 || indent == kIndentLimit)
        return block;
    const std::string prefix(indent, '\t');
    std::string result;
    result.reserve(block.size());
    for (size_t index = 0; index < lines.size(); ++index)
    {
        std::string& line = lines[index];
        const size_t found = line.find(prefix);
        if (found != std::string::npos)
            line.erase(found, indent);
        if (index > 0)
            result += '\n';
        result += line;
    }
    return result;
}

void AppendStageDefine(std::string& source, int32_t stage)
{
    static const char* const kStageDefines[] = {"#define VERTEX_SHADER\n", "#define PIXEL_SHADER\n",
                                                "#define COMPUTE_SHADER\n"};
    if (stage >= 0 && stage < 3)
        source += kStageDefines[stage];
}

void AppendEffectDefines(std::string& source, const CQelArray<std::string>& defines)
{
    for (const std::string& define : defines)
    {
        source += "#define ";
        source += define;
        source += '\n';
    }
}

bool AppendGLSLDefineFiles(std::string& source)
{
    return AppendDefineFiles(s_GLSLDefines, source);
}

bool AppendHLSLDefineFiles(std::string& source)
{
    return AppendDefineFiles(s_HLSLDefines, source);
}

void ClearGLSLDefineFilesCache()
{
    ClearDefineFiles(s_GLSLDefines);
}

void ClearHLSLDefineFilesCache()
{
    ClearDefineFiles(s_HLSLDefines);
}
