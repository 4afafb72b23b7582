#include "qel_gui_values.h"

#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "qel_audio2.h"
#include "qel_data_factory.h"
#include "qel_gui_context.h"
#include "qel_gui_factory.h"
#include "qel_gui_file_desc.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_writer.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool ParseNumber(const char* text, float& value)
{
    return NScriptNumbers::ScanFloat(text, value);
}

bool ParseNumber(const char* text, int32_t& value)
{
    return NScriptNumbers::ScanInt(text, value);
}

bool IsOpenBrace(const SScriptToken& token)
{
    return token.m_Type == SCRIPT_TOKEN_OPEN_BRACE && !token.m_Quoted;
}

// A brace block of numbers. Vectors of two: "expected { ..." without a brace, extra items dropped and reported.
// Exact blocks (four floats): anything but exactly the count of numbers is a malformed token.
template <typename T>
bool ReadNumberBlock(CReader& reader, T* values, int32_t N, bool exact)
{
    if (!IsOpenBrace(reader.GetValue()))
    {
        if (exact)
            reader.ReportMalformedToken();
        else
            reader.ReportError((std::string("expected { after \"") + reader.GetKey().GetText() + "\", got").c_str());
        return false;
    }
    int32_t count = 0;
    ReadGuiValueItems(reader, [&](const SScriptToken& item) {
        T number{};
        const bool parsed = ParseNumber(item.GetText(), number);
        if (count >= N)
            reader.ReportError(exact ? "Malformed token" : "Cannot read this many items into array");
        else if (parsed)
            values[count] = number;
        else
            reader.ReportMalformedToken();
        ++count;
    });
    if (exact && count < N)
        reader.ReportMalformedToken();
    return true;
}

// A text item of a block; a line break makes it unreadable, as for single values.
std::string ReadTextItem(CReader& reader, const SScriptToken& item)
{
    if (std::strchr(item.GetText(), '\n'))
    {
        reader.ReportMalformedToken();
        return "Unreadable String";
    }
    return std::string(item.GetText(), static_cast<size_t>(item.GetTextLength()));
}

// The 19 text-valued keys whose values are keywords written bare.
const char* const kBareTextKeys[] = {
    "parentanchor",
    "widgetanchor",
    "modality",
    "focuspolicy",
    "layoutpolicy_horizontal",
    "layoutpolicy_vertical",
    "spriteType",
    "align",
    "elide",
    "fontweight",
    "layoutanchor",
    "direction",
    "scrollbarpolicy_vertical",
    "scrollbarpolicy_horizontal",
    "scrollbaralign_vertical",
    "scrollbaralign_horizontal",
    "button_trigger",
    "mirror",
    "gfxtype",
};

template <typename T>
const T* GetWritable(const SQelGuiProperty& property)
{
    return property.m_Value.GetAs<T>();
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Reading

bool ReadGuiFloatBlock(CReader& reader, float* values, int32_t count, bool exact)
{
    return ReadNumberBlock(reader, values, count, exact);
}

bool ReadGuiIntBlock(CReader& reader, int32_t* values, int32_t count, bool exact)
{
    return ReadNumberBlock(reader, values, count, exact);
}

void ReadGuiValueItems(CReader& reader, const std::function<void(const SScriptToken& token)>& item)
{
    CLexer* lexer = reader.GetLexer();
    for (;;)
    {
        const int32_t type = reader.PeekType();
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            lexer->NextToken();
            return;
        }
        lexer->NextToken();
        SScriptToken& current = lexer->GetCurrentToken();
        if (!current.m_Quoted && current.GetText()[0] == '@')
            current = reader.ResolveValueToken();
        if (IsOpenBrace(current))
        {
            reader.ReportMalformedToken();
            reader.SkipBlock();
            continue;
        }
        item(current);
    }
}

void SkipGuiValueBlock(CReader& reader)
{
    if (IsOpenBrace(reader.GetValue()))
        reader.SkipBlock();
}

bool IsGuiScalarValue(CReader& reader)
{
    if (!IsOpenBrace(reader.GetValue()))
        return true;
    reader.ReportMalformedToken();
    reader.SkipBlock();
    return false;
}

void ParsePercentComponent(const char* text, float& value, bool& percent)
{
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '%')
    {
        const std::string number(text, length - 1);
        value = static_cast<float>(std::atof(number.c_str())) * 0.01f;
        percent = true;
        return;
    }
    value = static_cast<float>(std::atof(text));
    percent = false;
}

std::string FormatPercentComponent(float value, bool percent)
{
    if (!percent)
        return FormatGuiFloat(value);
    // The percentage that the reader's rule (times 0.01 in single precision) turns back into this value.
    const double hundredfold = static_cast<double>(value) * 100.0;
    for (int precision = 0; precision <= 6; ++precision)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.*f%%", precision, hundredfold);
        float parsed = 0.0f;
        bool flagged = false;
        ParsePercentComponent(text, parsed, flagged);
        // The first precision that reads back is the shortest, so it ends in no zero after the point.
        if (parsed == value)
            return text;
    }
    return FormatGuiFloat(value * 100.0f) + "%";
}

bool ReadGuiBoolProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                         bool allowMultiple, SQelGuiDebugData* debugData)
{
    bool value = false;
    if (IsGuiScalarValue(reader))
        reader.GetBoolValue(value);
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool ReadGuiIntProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                        bool allowMultiple, SQelGuiDebugData* debugData)
{
    int32_t value = 0;
    if (IsGuiScalarValue(reader))
        reader.GetIntValue(value);
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool ReadGuiUnsignedProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData)
{
    uint32_t value = 0;
    if (IsGuiScalarValue(reader))
        reader.GetUnsignedValue(value);
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool ReadGuiFloatProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                          bool allowMultiple, SQelGuiDebugData* debugData)
{
    float value = 0.0f;
    if (IsGuiScalarValue(reader))
        reader.GetFloatValue(value);
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool ReadGuiVector2fProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData)
{
    float values[2] = {0.0f, 0.0f};
    ReadNumberBlock(reader, values, 2, false);
    return desc.AddTypedProperty(token, CQelGuiVector2f(values[0], values[1]), allowMultiple, debugData);
}

bool ReadGuiVector2iProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData)
{
    int32_t values[2] = {0, 0};
    ReadNumberBlock(reader, values, 2, false);
    return desc.AddTypedProperty(token, CQelGuiVector2i(values[0], values[1]), allowMultiple, debugData);
}

bool ReadGuiVector4fProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData)
{
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ReadNumberBlock(reader, values, 4, true);
    return desc.AddTypedProperty(token, CQelGuiVector4f(values[0], values[1], values[2], values[3]), allowMultiple,
                                 debugData);
}

bool ReadGuiStringProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                           bool allowMultiple, SQelGuiDebugData* debugData)
{
    std::string text;
    if (IsGuiScalarValue(reader))
        reader.GetStringValue(text);
    return desc.AddTypedProperty(token, std::move(text), allowMultiple, debugData);
}

bool ReadPercentValue(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                      bool allowMultiple, SQelGuiDebugData* debugData)
{
    CQelGuiPercentValue<1, float> value;
    if (IsGuiScalarValue(reader))
        ParsePercentComponent(reader.GetValue().GetText(), value.m_Values[0], value.m_Percent[0]);
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool ReadPercentPair(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc, bool allowMultiple,
                     SQelGuiDebugData* debugData)
{
    if (!IsOpenBrace(reader.GetValue()))
    {
        reader.ReportMalformedToken();
        reader.SkipBlock();
        return false;
    }
    CQelGuiPercentValue<2, float> value;
    int32_t index = 0;
    ReadGuiValueItems(reader, [&](const SScriptToken& item) {
        if (index >= 2)
        {
            QEL_LOG_ERROR("Index out of bounds for gui percent value %d >= %d at:%s", index, 2,
                          reader.GetErrorPosition().c_str());
        }
        else
        {
            ParsePercentComponent(item.GetText(), value.m_Values[index], value.m_Percent[index]);
        }
        ++index;
    });
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool ReadGuiTextListProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData)
{
    if (!IsOpenBrace(reader.GetValue()))
    {
        reader.ReportMalformedToken();
        return false;
    }
    CQelArray<std::string> texts;
    ReadGuiValueItems(reader, [&](const SScriptToken& item) { texts.Add(ReadTextItem(reader, item)); });
    return desc.AddTypedProperty(token, std::move(texts), allowMultiple, debugData);
}

bool ReadFormatOverrideProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                                bool allowMultiple, SQelGuiDebugData* debugData)
{
    if (!IsOpenBrace(reader.GetValue()))
    {
        reader.ReportMalformedToken();
        return false;
    }
    std::string texts[2];
    int32_t count = 0;
    ReadGuiValueItems(reader, [&](const SScriptToken& item) {
        if (count >= 2)
            reader.ReportError("Cannot read this many items into array");
        else
            texts[count] = ReadTextItem(reader, item);
        ++count;
    });
    QelGui::SFormatOverride value;
    value.m_Format = texts[0];
    value.m_Override = texts[1];
    ToLowerInPlace(value.m_Format);
    ToLowerInPlace(value.m_Override);
    return desc.AddTypedProperty(token, std::move(value), allowMultiple, debugData);
}

bool ReadRecursiveProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                           bool allowMultiple, SQelGuiDebugData* debugData)
{
    bool value = false;
    std::string text;
    if (IsGuiScalarValue(reader))
        text = reader.GetValue().GetText();
    ToLowerInPlace(text);
    if (text == "yes")
        value = true;
    else if (text != "no")
        reader.ReportMalformedToken();
    if (!value)
        QEL_LOG_ERROR("recursive property must be yes - %s:%d", reader.GetFileName().c_str(), reader.GetLine());
    desc.m_Recursive = 1;
    return desc.AddTypedProperty(token, value, allowMultiple, debugData);
}

bool RefuseGuiPropertyRead(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                           bool allowMultiple, SQelGuiDebugData* debugData)
{
    SkipGuiValueBlock(reader);
    return false;
}

bool RefuseRecursiveDescRead(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData)
{
    QEL_LOG_ERROR("recursive_desc is not a scriptable property - %s:%d", reader.GetFileName().c_str(),
                  reader.GetLine());
    SkipGuiValueBlock(reader);
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Converting

bool ConvertAnyProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                        SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    return optimized.AddProperty(property, allowMultiple);
}

bool ConvertNothing(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                    SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    return true;
}

bool ConvertWidgetProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                           const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const SQelGuiResolvedDesc* nested = property.m_Value.GetAs<SQelGuiResolvedDesc>();
    if (!nested || !context)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    SQelGuiProperty converted;
    converted.m_Token = property.m_Token;
    converted.m_DebugData = property.m_DebugData;
    SQelGuiOptimizedDesc nestedOptimized(*nested);
    context->GetFactory().Optimize(*nested, nestedOptimized);
    converted.m_Value.Set(std::move(nestedOptimized));
    return optimized.AddProperty(converted, allowMultiple);
}

bool ConvertRecursiveDescProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                  const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                  bool allowMultiple)
{
    const CQelPtr<SQelGuiRecursiveDesc>* recursive = property.m_Value.GetAs<CQelPtr<SQelGuiRecursiveDesc>>();
    if (!recursive)
    {
        LogWrongGuiPropertyType();
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Recursive property has wrong type");
        return false;
    }
    if (!*recursive || !context)
        return false;
    SQelGuiRecursiveDesc& expansion = **recursive;
    if (!expansion.m_IsOptimized)
    {
        // Flagged first, so the occurrences met while optimizing it do not optimize it again.
        expansion.m_IsOptimized = true;
        expansion.m_Optimized = SQelGuiOptimizedDesc(expansion.m_Resolved);
        context->GetFactory().Optimize(expansion.m_Resolved, expansion.m_Optimized);
    }
    return optimized.AddProperty(property, false);
}

bool ConvertDataContextProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                bool allowMultiple)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    if (!text)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for datacontext property");
        return false;
    }
    // The value is written in square brackets; a text too short to hold them holds no statement.
    if (text->size() < 2)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Invalid datacontext statement '%s'", text->c_str());
        return false;
    }
    const CQelDataFactory* data = GetDataFactory();
    if (!data)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "No data system for datacontext statement '%s'",
                                 text->c_str());
        return false;
    }
    const char* statementText = text->data() + 1;
    const int32_t length = static_cast<int32_t>(text->size() - 2);
    CQelPtr<CQelGuiDataContextCallback> callback(new CQelGuiDataContextCallback());
    if (!data->CompileStatement(statementText, length, callback->m_Statement, 0))
        return false;
    for (const SQelDataStatementRead& read : callback->m_Statement.GetReadTypes())
        callback->m_ContextKeys.Add(read.m_TypeId);
    callback->m_ValueCount = callback->m_Statement.GetValueCount();
    callback->m_ContextType = data->GetStatementContextType(statementText, length);
    for (const SQelDataStatementRead& read : callback->m_Statement.GetReadTypes())
    {
        if (read.m_TypeId == callback->m_ContextType)
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(),
                                     "datacontext statement '%s' is reading and writing the same context (%s) this is "
                                     "not allowed",
                                     callback->m_Statement.GetText().c_str(), "Unavailable");
    }
    SQelGuiOptimizedDesc::SBoundProperty bound;
    bound.m_Token = property.m_Token;
    bound.m_Callback = callback;
    bound.m_DebugData = property.m_DebugData;
    return optimized.AddBoundProperty(bound, true);
}

bool ConvertGfxTypeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                            const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    if (!text)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for SGfxType");
        return false;
    }
    const int32_t token = LookupKeywordToken(text->c_str());
    if (!context || !context->GetFactory().FindGfxTypeEntry(token))
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Invalid gfxtype '%s'", text->c_str());
        return false;
    }
    optimized.m_GfxType = token;
    return true;
}

CQelAudio2EventInfo* FindSoundEvent(const SQelGuiProperty& property, bool reportMissing)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    if (!text)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for sound");
        return nullptr;
    }
    CQelAudio2* audio = GetAudio2Instance();
    if (text->empty() || !audio)
        return nullptr;
    return audio->GetEventInfo(text->c_str(), reportMissing);
}

bool ConvertSoundProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                          SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    SQelGuiProperty converted;
    converted.m_Token = property.m_Token;
    converted.m_DebugData = property.m_DebugData;
    converted.m_Value.Set(FindSoundEvent(property, true));
    return optimized.AddProperty(converted, allowMultiple);
}

bool ConvertDefaultSoundProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                 const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                 bool allowMultiple)
{
    if (!context)
        return false;
    CQelAudio2EventInfo* sound = FindSoundEvent(property, false);
    if (property.m_Token == LookupKeywordToken("default_oversound"))
        context->SetDefaultOverSound(sound);
    else
        context->SetDefaultClickSound(sound);
    return true;
}

bool RefuseDataProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                        SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Invalid data property '%s'", text ? text->c_str() : "");
    return false;
}

bool AcceptPlainProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                         SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

bool IsBareGuiTextKey(int32_t token)
{
    static const std::vector<int32_t> s_Tokens = [] {
        std::vector<int32_t> tokens;
        for (const char* keyword : kBareTextKeys)
            tokens.push_back(LookupKeywordToken(keyword));
        return tokens;
    }();
    return std::find(s_Tokens.begin(), s_Tokens.end(), token) != s_Tokens.end();
}

bool WriteGuiBoolProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const bool* value = GetWritable<bool>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteText(writer, *value ? "yes" : "no");
    return true;
}

bool WriteGuiIntProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const int32_t* value = GetWritable<int32_t>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteText(writer, std::to_string(*value));
    return true;
}

bool WriteGuiUnsignedProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const uint32_t* value = GetWritable<uint32_t>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteText(writer, std::to_string(*value));
    return true;
}

bool WriteGuiFloatProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const float* value = GetWritable<float>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteFloat(writer, *value);
    return true;
}

bool WriteGuiVector2fProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const CQelGuiVector2f* value = GetWritable<CQelGuiVector2f>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteFloats(writer, value->data(), 2);
    return true;
}

bool WriteGuiVector2iProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const CQelGuiVector2i* value = GetWritable<CQelGuiVector2i>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteInts(writer, value->data(), 2);
    return true;
}

bool WriteGuiVector4fProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const CQelGuiVector4f* value = GetWritable<CQelGuiVector4f>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteFloats(writer, value->data(), 4);
    return true;
}

bool WriteGuiPercentValueProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const CQelGuiPercentValue<1, float>* value = GetWritable<CQelGuiPercentValue<1, float>>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteText(writer, FormatPercentComponent(value->m_Values[0], value->m_Percent[0]));
    return true;
}

bool WriteGuiPercentPairProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const CQelGuiPercentValue<2, float>* value = GetWritable<CQelGuiPercentValue<2, float>>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteText(writer, "{ " + FormatPercentComponent(value->m_Values[0], value->m_Percent[0]) + " " +
                             FormatPercentComponent(value->m_Values[1], value->m_Percent[1]) + " }");
    return true;
}

bool WriteGuiStringProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const std::string* value = GetWritable<std::string>(property);
    if (!value)
        return false;
    GuiWriteKeyString(writer, property.m_Token, *value, !IsBareGuiTextKey(property.m_Token));
    return true;
}

bool WriteGuiTextListProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const CQelArray<std::string>* value = GetWritable<CQelArray<std::string>>(property);
    if (!value)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteTextList(writer, *value);
    return true;
}

bool WriteFormatOverrideProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const QelGui::SFormatOverride* value = GetWritable<QelGui::SFormatOverride>(property);
    if (!value)
        return false;
    CQelArray<std::string> texts;
    texts.Add(value->m_Format);
    texts.Add(value->m_Override);
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteTextList(writer, texts);
    return true;
}

bool WriteRecursiveProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    // Written back so that the definition stays recursive when the file is read again.
    return WriteGuiBoolProperty(context, writer, property);
}

bool RefuseRecursiveDescWrite(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    QEL_LOG_ERROR("recursive_desc is not a scriptable property");
    return false;
}
