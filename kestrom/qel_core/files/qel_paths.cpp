#include "files/qel_paths.h"

#include "containers/qel_robin_hood_table.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "text/qel_text.h"

namespace
{
const char kPathsSettingsFile[] = "paths.settings";

// Filled once on the main thread at start-up, read from any thread afterwards.
CQelUnorderedMap<int32_t, std::string>& GetPathTable()
{
    static CQelUnorderedMap<int32_t, std::string> table;
    return table;
}

// Keys are keywords; structural tokens, values and words the table does not know have type ids that stand for no
// keyword text.
bool IsKeywordKey(int32_t type)
{
    if (type < 11)
        return false;
    return !((type >= SCRIPT_TOKEN_NUMBER && type <= SCRIPT_TOKEN_UNSIGNED) || type == SCRIPT_TOKEN_WORD_TEXT);
}

void ReadStatement(CReader& reader)
{
    reader.ReadNext();
    const SScriptToken& key = reader.GetKey();
    const SScriptToken& value = reader.GetValue();
    if (!reader.HasOperator())
    {
        // Without "=" the value slot holds the previous statement's path; storing it would be silently wrong.
        QEL_LOG_ERROR("Expected \"=\" after [%s] in paths.settings:%s", key.GetText(),
                      reader.GetErrorPosition().c_str());
        return;
    }
    if (!IsKeywordKey(key.m_Type))
    {
        QEL_LOG_ERROR("unrecognized token [%s]. Make sure to only used compile-time tokens", key.GetText());
        reader.SkipIfBlock();
        return;
    }
    CQelUnorderedMap<int32_t, std::string>& table = GetPathTable();
    if (table.FindValue(key.m_Type))
    {
        QEL_LOG_ERROR("Path for \"%s\" defined multiple times: %s", GetTokenText(key.m_Type).c_str(),
                      reader.GetErrorPosition().c_str());
        reader.SkipIfBlock();
        return;
    }
    if (value.m_Type == SCRIPT_TOKEN_OPEN_BRACE || value.m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
    {
        // A block (or the brace of a cut-off statement) is no path; its words must not be read as statements.
        QEL_LOG_ERROR("Expected a path for [%s] in paths.settings:%s", key.GetText(),
                      reader.GetErrorPosition().c_str());
        reader.SkipIfBlock();
        return;
    }
    if (value.GetTextLength() == 0)
        return;
    const std::string& path = table.FindOrInsert(key.m_Type, value.GetText()).first->m_Value;
    if (!VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("paths.settings contains a path that does not exist! [%s = %s]", key.GetText(), path.c_str());
    }
}
}  // namespace

void ReadPathsSettings()
{
    // Reading the file again replaces what an earlier read left.
    GetPathTable() = CQelUnorderedMap<int32_t, std::string>();
    if (!VfsExists(kPathsSettingsFile))
    {
        QEL_LOG_ERROR("Could not find \"%s\". Files will fail to load.", kPathsSettingsFile);
        return;
    }
    CReader reader(new CTextLexer(kPathsSettingsFile, LEXER_MODE_RAW), true);
    for (int32_t type = reader.PeekType(); type != SCRIPT_TOKEN_END; type = reader.PeekType())
    {
        if (type == SCRIPT_TOKEN_OPEN_BRACE || type == SCRIPT_TOKEN_CLOSE_BRACE)
        {
            // A stray brace would take the next word as its statement's operator.
            reader.GetLexer()->NextToken();
            QEL_LOG_ERROR("Unexpected [%s] in paths.settings:%s", type == SCRIPT_TOKEN_OPEN_BRACE ? "{" : "}",
                          reader.GetErrorPosition().c_str());
            reader.SkipBlock();
            continue;
        }
        ReadStatement(reader);
    }
}

const std::string* FindPathSetting(int32_t token)
{
    return GetPathTable().FindValue(token);
}

const std::string& GetPathSetting(int32_t token)
{
    const std::string* path = FindPathSetting(token);
    return path ? *path : GetEmptyString();
}
