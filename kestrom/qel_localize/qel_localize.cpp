#include "qel_localize.h"

#include "containers/qel_robin_hood_table.h"
#include "files/file.h"
#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "math/qel_fixed_point.h"
#include "math/qel_vector.h"
#include "parser/keyword_table.h"
#include "qel_data_factory.h"
#include "text/ConvertUTF.h"
#include "text/qel_utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace
{
constexpr uint32_t kLogTextWarnings = 8;
// Output beyond this is cut, so that a runaway expansion stays bounded.
constexpr size_t kMaxExpandedLength = 31744;

struct SLocalizationTable
{
    std::string m_Name;
    CQelUnorderedMap<uint32_t, std::string> m_Texts;
};

struct SLoadedFolder
{
    std::string m_Folder;
    bool m_AllLanguages;
};

struct SLocalizationState
{
    std::vector<std::unique_ptr<SLocalizationTable>> m_Tables;
    SLocalizationTable* m_Current = nullptr;
    bool m_HasStore = false;
    std::string m_LanguageListPath;
    std::vector<SLoadedFolder> m_Folders;
    std::vector<std::pair<const void*, std::function<void()>>> m_Listeners;
};

// Lookups take it shared, loading exclusively; the public entry points take it once, helpers never.
std::shared_mutex g_Mutex;

SLocalizationState& GetState()
{
    static SLocalizationState* s_State = new SLocalizationState;
    return *s_State;
}

uint32_t HashKey(const char* key)
{
    return MurmurHash32(key, std::strlen(key));
}

SLocalizationTable* FindTable(const std::string& language)
{
    for (const std::unique_ptr<SLocalizationTable>& table : GetState().m_Tables)
    {
        if (table->m_Name == language)
            return table.get();
    }
    return nullptr;
}

SLocalizationTable* FindOrCreateTable(const std::string& language)
{
    if (SLocalizationTable* table = FindTable(language))
        return table;
    GetState().m_Tables.push_back(std::make_unique<SLocalizationTable>());
    GetState().m_Tables.back()->m_Name = language;
    return GetState().m_Tables.back().get();
}

const std::string* FindText(const char* key)
{
    const SLocalizationTable* table = GetState().m_Current;
    return table ? table->m_Texts.FindValue(HashKey(key)) : nullptr;
}

// "#" and "@" become the markup bytes 21 and 22; doubled, they stand for themselves.
std::string SubstituteMarkup(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index)
    {
        const char c = text[index];
        if (c != '#' && c != '@')
        {
            out += c;
            continue;
        }
        if (index + 1 < text.size() && text[index + 1] == c)
        {
            out += c;
            ++index;
            continue;
        }
        out += c == '#' ? '\x15' : '\x16';
    }
    return out;
}

void TrimTrailingZeros(std::string& text)
{
    if (text.find('.') == std::string::npos)
        return;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
}

std::string FormatDecimal(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.3f", value);
    std::string text = buffer;
    TrimTrailingZeros(text);
    return text;
}

std::string& LocalizeLocked(std::string& out, const char* key, const CQelDataLocalizeKeyValuePair* pairs, int32_t count,
                            int32_t depth);

void ExpandText(std::string& out, const std::string& text, const CQelDataLocalizeKeyValuePair* pairs, int32_t count,
                int32_t depth)
{
    out.clear();
    size_t cursor = 0;
    for (size_t open = text.find('$'); open != std::string::npos; open = text.find('$', cursor))
    {
        const size_t close = text.find('$', open + 1);
        if (close == std::string::npos)
        {
            QEL_LOG(kLogTextWarnings, ": Unmatched \"$\" in string \"%s\"", text.c_str());
            out.append(text, cursor, std::string::npos);
            return;
        }
        if (close == open + 1)
        {
            // "$$" stands for one "$".
            out.append(text, cursor, open + 1 - cursor);
            cursor = close + 1;
            continue;
        }
        out.append(text, cursor, open - cursor);
        const std::string reference = text.substr(open + 1, close - open - 1);
        const std::string name = reference.substr(0, reference.find('|'));
        const CQelDataLocalizeKeyValuePair* match = nullptr;
        for (int32_t index = 0; index < count && !match; ++index)
        {
            if (pairs[index].m_Kind != ELocalizePairKind::Empty && name == pairs[index].GetName())
                match = &pairs[index];
        }
        if (match)
            out += match->FormatValue();
        if (out.size() > kMaxExpandedLength)
            return;
        if (!match)
        {
            std::string nested;
            LocalizeLocked(nested, reference.c_str(), pairs, count, depth + 1);
            out += nested;
        }
        cursor = close + 1;
    }
    out.append(text, cursor, std::string::npos);
}

std::string& LocalizeLocked(std::string& out, const char* key, const CQelDataLocalizeKeyValuePair* pairs, int32_t count,
                            int32_t depth)
{
    if (depth > kLocalizeMaxDepth)
    {
        out = "MAX_RECURSIVE_DEPTH";
        return out;
    }
    const std::string* text = FindText(key);
    if (!text)
    {
        out = key;
        return out;
    }
    ExpandText(out, *text, pairs, count, depth);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Statements

void AppendDataValue(const CQelDataValue& value, std::string& out)
{
    if (const std::string* text = value.GetAs<std::string>())
        out += *text;
    else if (const int32_t* number = value.GetAs<int32_t>())
        out += std::to_string(*number);
    else if (const uint32_t* unsignedNumber = value.GetAs<uint32_t>())
        out += std::to_string(*unsignedNumber);
    else if (const bool* flag = value.GetAs<bool>())
        out += *flag ? "1" : "0";
    else if (const float* decimal = value.GetAs<float>())
        out += FormatDecimal(*decimal);
    else if (const CFixedPoint* fixed = value.GetAs<CFixedPoint>())
        out += SScriptToken::FromFixedPoint(*fixed).GetText();
}

// The constant values of an element's argument statements, as a call's arguments.
CQelArray<CQelDataValue> GetArgumentValues(const SStatementElement& element)
{
    CQelArray<CQelDataValue> values;
    for (const SQelDataStatement& argument : element.m_Arguments)
        values.Add(argument.m_Constant);
    return values;
}

bool IsStatementName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
    {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return true;
}

// A part in brackets: one global function, or a chain of names starting with a global promote, each further name a
// promote of the type reached and the last a function of it. Names without arguments only; names the factory does
// not know are asked of the callback. False leaves the part in the text as written.
bool EvaluateSimpleStatement(const std::string& statement, std::string& out,
                             CQelDataFactoryMissingStatementCallback* callback)
{
    const CQelDataFactory* factory = GetDataFactory();
    if (!factory || statement.empty())
        return false;
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t dot = statement.find('.'); dot != std::string::npos; dot = statement.find('.', start))
    {
        names.push_back(statement.substr(start, dot - start));
        start = dot + 1;
    }
    names.push_back(statement.substr(start));
    for (const std::string& name : names)
    {
        if (!IsStatementName(name))
            return false;
    }
    CQelDataValue value;
    if (names.size() == 1)
    {
        if (factory->FindGlobalFunction(names[0]))
        {
            if (!factory->CallGlobalFunction(names[0], nullptr, 0, value))
                return false;
            AppendDataValue(value, out);
            return true;
        }
        SStatementElement element;
        element.m_Name = names[0];
        if (!callback || !callback->ResolveFunction(names[0].c_str(), element) || !element.m_HasFunction ||
            !element.m_Function.m_ConstFunction)
        {
            QEL_LOG_ERROR("Could not find function for '%s' in '%s'", names[0].c_str(), statement.c_str());
            return false;
        }
        CQelArray<CQelDataValue> arguments = GetArgumentValues(element);
        const SQelDataCallArgs call{&arguments, 0, &element.m_Function};
        if (!element.m_Function.m_ConstFunction(nullptr, &value, call))
            return false;
        AppendDataValue(value, out);
        return true;
    }

    const void* object = nullptr;
    int32_t type = GetInvalidDataTypeId();
    // The object a resolved name leads to may live in its arguments: they last as long as the statement.
    CQelArray<CQelDataValue> firstArguments;
    if (const SQelDataPromoteDesc* promote = factory->FindGlobalPromote(names[0]))
    {
        object = factory->CallGlobalPromote(names[0], nullptr, 0);
        type = promote->m_ReturnType;
    }
    else if (factory->FindTypeByName(names[0]) >= 0)
        return false;
    else
    {
        SStatementElement element;
        element.m_Name = names[0];
        if (!callback || !callback->ResolvePromote(names[0].c_str(), element) || !element.m_HasPromote ||
            !element.m_Promote.m_ConstPromote)
        {
            QEL_LOG_ERROR("Could not find promote for '%s' in '%s'", names[0].c_str(), statement.c_str());
            return false;
        }
        firstArguments = GetArgumentValues(element);
        const SQelDataCallArgs call{&firstArguments, 0, &element.m_Promote};
        object = element.m_Promote.m_ConstPromote(nullptr, call);
        type = element.m_Promote.m_ReturnType;
    }
    for (size_t index = 1; index < names.size(); ++index)
    {
        const CQelDataFactory::SDataType* record = object ? factory->GetType(type) : nullptr;
        if (!record)
            return false;
        const SQelDataCallArgs call{};
        if (index + 1 < names.size())
        {
            const SQelDataPromoteDesc* promote = factory->FindTypePromote(*record, names[index]);
            if (!promote || !promote->m_ConstPromote)
                return false;
            object = promote->m_ConstPromote(object, call);
            type = promote->m_ReturnType;
            continue;
        }
        const SQelDataFunctionDesc* function = factory->FindTypeFunction(*record, names[index]);
        if (!function || !function->m_ConstFunction || !function->m_ConstFunction(object, &value, call))
            return false;
        AppendDataValue(value, out);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Files

bool IsLocalizationWhitespace(char32_t c)
{
    return (c >= 9 && c <= 13) || c == 20 || (c >= 28 && c <= 32) || c == 160 || c == 8199 || c == 8239;
}

bool IsKeyCharacter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '-' ||
           c == '.' || c == '_';
}

std::string ToUtf8(const std::u32string& text)
{
    std::string out;
    AppendUtf32Text(out, text.c_str());
    return out;
}

struct SReaderContext
{
    const char* m_FileName;
    bool m_Replace;
    SLocalizationTable* m_Table = nullptr;
};

void AddKey(SReaderContext& context, const std::string& key, const std::string& text)
{
    if (!context.m_Table)
    {
        QEL_LOG_ERROR("Trying to import a localization key outside of a language: %s", key.c_str());
        return;
    }
    const std::string stored = SubstituteMarkup(text);
    const auto inserted = context.m_Table->m_Texts.FindOrInsert(HashKey(key.c_str()), stored);
    if (inserted.second || context.m_Replace)
    {
        if (!inserted.second)
            inserted.first->m_Value = stored;
        return;
    }
    QEL_LOG(kLogTextWarnings, "%s: Duplicate localization found, key: %s, file: %s, value: %s",
            context.m_Table->m_Name.c_str(), key.c_str(), context.m_FileName, text.c_str());
    // Of two definitions the one whose text sorts first is kept, whatever the order the files were read in.
    if (stored < inserted.first->m_Value)
        inserted.first->m_Value = stored;
}

void ReadLine(SReaderContext& context, const std::u32string& line, int32_t lineNumber)
{
    const char* file = context.m_FileName;
    size_t position = 0;
    while (position < line.size() && IsLocalizationWhitespace(line[position]))
        ++position;
    if (position == line.size() || line[position] == '#')
        return;
    const size_t keyStart = position;
    while (position < line.size() && IsKeyCharacter(line[position]))
        ++position;
    if (position == keyStart)
    {
        QEL_LOG_ERROR("Invalid key name at line %d and column %d in %s", lineNumber, static_cast<int32_t>(position + 1),
                      file);
        return;
    }
    const std::string key = ToUtf8(line.substr(keyStart, position - keyStart));
    if (position == line.size() || line[position] != ':')
    {
        QEL_LOG_ERROR("Expected colon(:) at line %d and column %d in %s", lineNumber,
                      static_cast<int32_t>(position + 1), file);
        return;
    }
    ++position;
    while (position < line.size() && line[position] >= '0' && line[position] <= '9')
        ++position;
    while (position < line.size() && IsLocalizationWhitespace(line[position]))
        ++position;
    if (position == line.size())
    {
        context.m_Table = FindOrCreateTable(key);
        return;
    }
    if (line[position] != '"')
    {
        QEL_LOG_ERROR("Expected quotation mark (\") at line %d and column %d in %s", lineNumber,
                      static_cast<int32_t>(position + 1), file);
        return;
    }
    const size_t valueStart = position + 1;
    size_t valueEnd = line.size();
    while (valueEnd > valueStart && line[valueEnd - 1] != '"')
        --valueEnd;
    if (valueEnd == valueStart)
    {
        if (line.size() - valueStart >= 2)
            QEL_LOG_ERROR("Expected quotation mark (\") at end of line %d in %s", lineNumber, file);
        AddKey(context, key, std::string());
        return;
    }
    // valueEnd - 1 is the closing quote.
    std::u32string value;
    for (size_t index = valueStart; index + 1 < valueEnd; ++index)
    {
        const char32_t c = line[index];
        if (c != '\\' || index + 2 == valueEnd)
        {
            value += c;
            continue;
        }
        const char32_t next = line[++index];
        if (next == '"' || next == '\\')
            value += next;
        else if (next == 'n' || next == 'N')
            value += U'\n';
        else if (next == 't' || next == 'T')
            value += U'\t';
        else
            QEL_LOG_ERROR("Illegal break character (utf32=%u) at line %d and column %d in %s",
                          static_cast<uint32_t>(next), lineNumber, static_cast<int32_t>(index + 1), file);
    }
    AddKey(context, key, ToUtf8(value));
}

void ParseBufferLocked(const char* data, size_t size, const char* fileName, bool replace)
{
    const char* name = fileName ? fileName : "Unknown file";
    if (size < 3 || std::memcmp(data, "\xEF\xBB\xBF", 3) != 0)
    {
        QEL_LOG_ERROR("Missing UTF8 BOM in %s", name);
        return;
    }
    SReaderContext context{name, replace};
    int32_t lineNumber = 0;
    size_t position = 3;
    while (position < size)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(data + position, '\n', size - position));
        size_t length = (lineEnd ? static_cast<size_t>(lineEnd - data) : size) - position;
        const size_t next = position + length + 1;
        if (lineEnd && length > 0 && data[position + length - 1] == '\r')
            --length;
        ++lineNumber;
        std::u32string line;
        std::unique_ptr<char32_t[]> buffer(new char32_t[length > 0 ? length : 1]);
        uint32_t count = 0;
        if (ConvertUtf8TextToUtf32(data + position, static_cast<uint32_t>(length), buffer.get(),
                                   static_cast<uint32_t>(length), &count))
            ReadLine(context, std::u32string(buffer.get(), count), lineNumber);
        position = next;
    }
}

bool LoadFileLocked(const std::string& path, bool replace)
{
    if (path.empty() || !VfsExists(path.c_str()))
        return false;
    CQelArray<uint8_t> bytes;
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, VFS_MODE_READ);
        file.ReadAll(bytes);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Could not read localization file '%s': %s", path.c_str(), exception.GetDescription().c_str());
        return false;
    }
    if (bytes.IsEmpty())
        return false;
    const char* data = reinterpret_cast<const char*>(bytes.GetData());
    const size_t size = static_cast<size_t>(bytes.GetSize());
    if (size < 3 || std::memcmp(data, "\xEF\xBB\xBF", 3) != 0)
        QEL_LOG_ERROR("Localization file '%s' should be in in utf-8-bom encoding", path.c_str());
    ParseBufferLocked(data, size, path.c_str(), replace);
    return true;
}

bool LoadFolderLocked(const std::string& folder, bool allLanguages)
{
    SLocalizationState& state = GetState();
    if (!state.m_HasStore || (!state.m_Current && !allLanguages))
        return false;
    if (!folder.empty() && VfsExists(folder.c_str()))
    {
        std::vector<std::string> names;
        VfsListFilesCached(folder.c_str(), names, ".yml", -1);
        const std::string language = state.m_Current ? state.m_Current->m_Name : std::string();
        std::vector<std::string> replaceFiles;
        for (const std::string& name : names)
        {
            if (!allLanguages && name.find(language) == std::string::npos)
                continue;
            const std::string path = folder + "/" + name;
            if (path == state.m_LanguageListPath)
                continue;
            if (path.find("/replace/") != std::string::npos)
                replaceFiles.push_back(path);
            else
                LoadFileLocked(path, false);
        }
        for (const std::string& path : replaceFiles)
            LoadFileLocked(path, true);
    }
    state.m_Folders.push_back(SLoadedFolder{folder, allLanguages});
    return true;
}

void InitStoreLocked(const std::string& languageListPath)
{
    SLocalizationState& state = GetState();
    state.m_Folders.clear();
    state.m_Tables.clear();
    state.m_Current = nullptr;
    state.m_HasStore = true;
    state.m_LanguageListPath = languageListPath;
    LoadFileLocked(languageListPath, true);
}

void NotifyListeners()
{
    // A copy: a listener may register or unregister others while it runs.
    std::vector<std::pair<const void*, std::function<void()>>> listeners;
    {
        std::shared_lock lock(g_Mutex);
        listeners = GetState().m_Listeners;
    }
    for (const auto& listener : listeners)
        listener.second();
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Pairs

CQelDataLocalizeKeyValuePair CQelDataLocalizeKeyValuePair::MakeText(const std::string& name, const std::string& text)
{
    CQelDataLocalizeKeyValuePair pair;
    pair.m_Kind = ELocalizePairKind::Text;
    pair.m_NameString = name;
    pair.m_Text = text;
    return pair;
}

CQelDataLocalizeKeyValuePair CQelDataLocalizeKeyValuePair::MakeInt(const std::string& name, int32_t value)
{
    CQelDataLocalizeKeyValuePair pair;
    pair.m_Kind = ELocalizePairKind::Int;
    pair.m_NameString = name;
    pair.m_Value.m_Int = value;
    return pair;
}

CQelDataLocalizeKeyValuePair CQelDataLocalizeKeyValuePair::MakeUnsigned(const std::string& name, uint32_t value)
{
    CQelDataLocalizeKeyValuePair pair;
    pair.m_Kind = ELocalizePairKind::Unsigned;
    pair.m_NameString = name;
    pair.m_Value.m_Unsigned = value;
    return pair;
}

CQelDataLocalizeKeyValuePair CQelDataLocalizeKeyValuePair::MakeFixedPoint(const std::string& name, CFixedPoint value)
{
    CQelDataLocalizeKeyValuePair pair;
    pair.m_Kind = ELocalizePairKind::FixedPoint;
    pair.m_NameString = name;
    pair.m_FixedPoint = value.GetRaw();
    return pair;
}

CQelDataLocalizeKeyValuePair CQelDataLocalizeKeyValuePair::MakeFloat(const std::string& name, float value)
{
    CQelDataLocalizeKeyValuePair pair;
    pair.m_Kind = ELocalizePairKind::Float;
    pair.m_NameString = name;
    pair.m_Value.m_Float = value;
    return pair;
}

std::string CQelDataLocalizeKeyValuePair::FormatValue() const
{
    switch (m_Kind)
    {
    case ELocalizePairKind::Empty: return std::string();
    case ELocalizePairKind::Text: return m_Text;
    case ELocalizePairKind::TextPointer: return m_Value.m_TextPointer ? m_Value.m_TextPointer : "";
    case ELocalizePairKind::Float: return FormatDecimal(m_Value.m_Float);
    case ELocalizePairKind::Double: return FormatDecimal(m_Value.m_Double);
    case ELocalizePairKind::Int: return std::to_string(m_Value.m_Int);
    case ELocalizePairKind::Unsigned: return std::to_string(m_Value.m_Unsigned);
    case ELocalizePairKind::FixedPoint:
        return SScriptToken::FromFixedPoint(CFixedPoint::FromRaw(m_FixedPoint)).GetText();
    case ELocalizePairKind::FixedPoint15: return FormatDecimal(static_cast<double>(m_FixedPoint15) / 32768.0);
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------------------------
// Lookup

std::string& Localize(std::string& out, const char* key, const CQelDataLocalizeKeyValuePair* pairs, int32_t count,
                      int32_t depth)
{
    std::shared_lock lock(g_Mutex);
    return LocalizeLocked(out, key ? key : "", pairs, count, depth);
}

std::string LocalizeKey(const std::string& key)
{
    std::string out;
    return Localize(out, key.c_str(), nullptr, 0, 0);
}

std::string LocalizeStringKey(const std::string& key)
{
    return LocalizeKey(key);
}

std::string LocalizeWithText(const std::string& key, const std::string& name, const std::string& text)
{
    return LocalizeWithPairs(key, {CQelDataLocalizeKeyValuePair::MakeText(name, text)});
}

std::string LocalizeWithTwoTexts(const std::string& key, const std::string& firstName, const std::string& firstText,
                                 const std::string& secondName, const std::string& secondText)
{
    return LocalizeWithPairs(key, {CQelDataLocalizeKeyValuePair::MakeText(firstName, firstText),
                                   CQelDataLocalizeKeyValuePair::MakeText(secondName, secondText)});
}

std::string LocalizeWithPairs(const std::string& key, const std::vector<CQelDataLocalizeKeyValuePair>& pairs)
{
    std::string out;
    return Localize(out, key.c_str(), pairs.data(), static_cast<int32_t>(pairs.size()), 0);
}

std::string& LocalizeWithData(std::string& out, const char* key, const CQelDataLocalizeKeyValuePair* pairs,
                              int32_t count, const CQelAnyDataContainer* container,
                              CQelDataFactoryMissingStatementCallback* callback)
{
    std::string text;
    Localize(text, key, pairs, count, 0);
    out.clear();
    size_t cursor = 0;
    while (cursor < text.size())
    {
        const size_t open = text.find('[', cursor);
        if (open == std::string::npos)
            break;
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
        {
            QEL_LOG_ERROR("Unterminated '[' when reading property '%s'", key ? key : "");
            out.append(text, cursor, open - cursor);
            return out;
        }
        out.append(text, cursor, open - cursor);
        const std::string statement = text.substr(open + 1, close - open - 1);
        if (!EvaluateSimpleStatement(statement, out, callback))
            out.append(text, open, close + 1 - open);
        cursor = close + 1;
    }
    if (cursor < text.size())
        out.append(text, cursor, std::string::npos);
    return out;
}

std::string& LocalizeDataKey(std::string& out, const char* key)
{
    return LocalizeWithData(out, key, nullptr, 0, nullptr, nullptr);
}

std::string LocalizeDataKeyString(const std::string& key)
{
    std::string out;
    return LocalizeDataKey(out, key.c_str());
}

bool HasLocalizationKey(const std::string& key)
{
    std::shared_lock lock(g_Mutex);
    return FindText(key.c_str()) != nullptr;
}

std::string MakeIndentString(int32_t count)
{
    return count > 0 ? std::string(static_cast<size_t>(count) * 3, ' ') : std::string();
}

std::string RemoveColorCodes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index)
    {
        if (text[index] != '\x15')
        {
            out += text[index];
            continue;
        }
        while (index < text.size() && text[index] != ' ' && text[index] != '!')
            ++index;
        // The blank that ends a code belongs to the text, the "!" to the code.
        if (index < text.size() && text[index] == ' ')
            out += ' ';
    }
    return out;
}

namespace
{
std::string ColorComponentText(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    std::string out = text;
    if (out.find('.') != std::string::npos)
    {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}
}  // namespace

std::string MakeColoredText(const CVector4f& color, const std::string& text)
{
    return "\x15"
           "COLOR:{" +
           ColorComponentText(color.x) + "," + ColorComponentText(color.y) + "," + ColorComponentText(color.z) + "," +
           ColorComponentText(color.w) + "} " + text + "\x15!";
}

// ---------------------------------------------------------------------------------------------------------
// Loading

bool InitLocalization(const std::string& language, const std::string& folder, const std::string& languageListPath)
{
    std::unique_lock lock(g_Mutex);
    InitStoreLocked(languageListPath);
    SLocalizationState& state = GetState();
    if (state.m_Tables.empty())
        return false;
    SLocalizationTable* table = FindTable(language);
    state.m_Current = table ? table : state.m_Tables.front().get();
    LoadFolderLocked(folder, false);
    return true;
}

void ParseLocalizationBuffer(const char* data, size_t size, const char* fileName, bool replace)
{
    std::unique_lock lock(g_Mutex);
    GetState().m_HasStore = true;
    ParseBufferLocked(data, size, fileName, replace);
}

bool LoadLocalizationFile(const std::string& path, bool replace)
{
    std::unique_lock lock(g_Mutex);
    GetState().m_HasStore = true;
    return LoadFileLocked(path, replace);
}

bool LoadLocalizationFolder(const std::string& folder, bool allLanguages)
{
    std::unique_lock lock(g_Mutex);
    return LoadFolderLocked(folder, allLanguages);
}

bool ReloadLocalization()
{
    bool loaded = true;
    {
        std::unique_lock lock(g_Mutex);
        SLocalizationState& state = GetState();
        if (!state.m_HasStore || !state.m_Current)
            return false;
        const std::string language = state.m_Current->m_Name;
        const std::vector<SLoadedFolder> folders = state.m_Folders;
        InitStoreLocked(state.m_LanguageListPath);
        state.m_Current = FindOrCreateTable(language);
        for (const SLoadedFolder& folder : folders)
            loaded = LoadFolderLocked(folder.m_Folder, folder.m_AllLanguages) && loaded;
    }
    if (loaded)
        NotifyListeners();
    return loaded;
}

void SetCurrentLanguage(const std::string& language)
{
    std::unique_lock lock(g_Mutex);
    GetState().m_HasStore = true;
    GetState().m_Current = FindOrCreateTable(language);
}

std::string GetCurrentLanguage()
{
    std::shared_lock lock(g_Mutex);
    return GetState().m_Current ? GetState().m_Current->m_Name : std::string();
}

std::string GetLanguageName(const std::string& language)
{
    std::shared_lock lock(g_Mutex);
    const SLocalizationTable* table = FindTable(language);
    const std::string* name = table ? table->m_Texts.FindValue(HashKey(language.c_str())) : nullptr;
    return name && !name->empty() ? *name : language;
}

bool SwitchLocalizationLanguage(const std::string& language)
{
    {
        std::unique_lock lock(g_Mutex);
        SLocalizationState& state = GetState();
        if (!state.m_HasStore)
            return false;
        state.m_Current = FindOrCreateTable(language);
    }
    return ReloadLocalization();
}

std::vector<std::string> GetLocalizationLanguages()
{
    std::shared_lock lock(g_Mutex);
    std::vector<std::string> names;
    for (const std::unique_ptr<SLocalizationTable>& table : GetState().m_Tables)
        names.push_back(table->m_Name);
    return names;
}

void ShutdownLocalization()
{
    std::unique_lock lock(g_Mutex);
    SLocalizationState& state = GetState();
    state.m_Tables.clear();
    state.m_Current = nullptr;
    state.m_HasStore = false;
    state.m_Folders.clear();
}

void RegisterLocalizationListener(const void* owner, std::function<void()> callback)
{
    std::unique_lock lock(g_Mutex);
    GetState().m_Listeners.emplace_back(owner, std::move(callback));
}

bool UnregisterLocalizationListener(const void* owner)
{
    std::unique_lock lock(g_Mutex);
    auto& listeners = GetState().m_Listeners;
    const auto found = std::find_if(listeners.begin(), listeners.end(),
                                    [owner](const auto& listener) { return listener.first == owner; });
    if (found == listeners.end())
        return false;
    listeners.erase(found);
    return true;
}
