// Shared set-up of the GUI file tests: a GUI context with the engine's widget kinds and gfx types, reading and
// writing files, and a text dump of everything a load registered and resolved.
#pragma once

#include "files/file.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "qel_audio2.h"
#include "qel_gui_context.h"
#include "qel_gui_enums.h"
#include "qel_gui_factory.h"
#include "qel_gui_file_model.h"
#include "qel_gui_gfx_type.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"
#include "qel_gui_writer.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace guitest
{
namespace fs = std::filesystem;

inline fs::path TestDataDir()
{
    return fs::path(DRAVIK_TEST_DATA_DIR);
}

inline fs::path RepositoryRoot()
{
    return TestDataDir() / ".." / ".." / ".." / "..";
}

inline std::string Place(const SQelGuiDebugData* debugData)
{
    if (!debugData)
        return "@none";
    return std::string("@") + GetGuiDebugFileName(debugData) + ":" + std::to_string(debugData->m_Line);
}

// A dump of registered definitions and resolved descriptions; places (file and line) only when asked, so that a
// file written back and read again can be compared with the first load.
class CDumper
{
public:
    explicit CDumper(bool places) : m_Places(places) {}

    std::string Value(const CQelAny<32>& value, int indent)
    {
        std::ostringstream out;
        if (const bool* v = value.GetAs<bool>())
            out << "bool " << (*v ? "yes" : "no");
        else if (const int32_t* v = value.GetAs<int32_t>())
            out << "int " << *v;
        else if (const uint32_t* v = value.GetAs<uint32_t>())
            out << "unsigned " << *v;
        else if (const uint8_t* v = value.GetAs<uint8_t>())
            out << "uint8 " << static_cast<int>(*v);
        else if (const float* v = value.GetAs<float>())
            out << "float " << FormatGuiFloat(*v);
        else if (const CQelGuiVector2f* v = value.GetAs<CQelGuiVector2f>())
            out << "vector2f " << FormatGuiFloat((*v)[0]) << " " << FormatGuiFloat((*v)[1]);
        else if (const CQelGuiVector2i* v = value.GetAs<CQelGuiVector2i>())
            out << "vector2i " << (*v)[0] << " " << (*v)[1];
        else if (const CQelGuiVector4f* v = value.GetAs<CQelGuiVector4f>())
            out << "vector4f " << FormatGuiFloat((*v)[0]) << " " << FormatGuiFloat((*v)[1]) << " "
                << FormatGuiFloat((*v)[2]) << " " << FormatGuiFloat((*v)[3]);
        else if (const auto* v = value.GetAs<CQelGuiPercentValue<1, float>>())
            out << "percent " << FormatPercentComponent(v->m_Values[0], v->m_Percent[0]);
        else if (const auto* v = value.GetAs<CQelGuiPercentValue<2, float>>())
            out << "percent2 " << FormatPercentComponent(v->m_Values[0], v->m_Percent[0]) << " "
                << FormatPercentComponent(v->m_Values[1], v->m_Percent[1]);
        else if (const std::string* v = value.GetAs<std::string>())
            out << "text \"" << *v << "\"";
        else if (const auto* v = value.GetAs<SQelGuiDataPropertyValue>())
            out << (v->m_Callback ? "callback [" : "data [") << v->m_Statement << "]";
        else if (const auto* v = value.GetAs<SQelGuiLocalizedText>())
            out << "localized \"" << v->m_Text << "\"";
        else if (const auto* v = value.GetAs<QelGui::SFormatOverride>())
            out << "format_override " << v->m_Format << " -> " << v->m_Override;
        else if (const auto* v = value.GetAs<CQelArray<std::string>>())
        {
            out << "texts";
            for (const std::string& text : *v)
                out << " \"" << text << "\"";
        }
        else if (const auto* v = value.GetAs<CQelPtr<SQelGuiTexture>>())
            out << "texture \"" << ((*v) ? (*v)->m_Path : std::string("<null>")) << "\"";
        else if (const auto* v = value.GetAs<SQelGuiSpriteTextures>())
        {
            out << "sprite_textures";
            for (const CQelPtr<SQelGuiTexture>& texture : v->m_Textures)
                out << " \"" << texture->m_Path << "\"";
        }
        else if (const auto* v = value.GetAs<CQelPtr<CQelGuiIntersectionMask>>())
            out << "intersection_mask \"" << ((*v) && (*v)->m_Texture ? (*v)->m_Texture->m_Path : "") << "\"";
        else if (const auto* v = value.GetAs<QelGui::ETooltipPlacement>())
            out << "tooltip_placement " << static_cast<int>(*v);
        else if (value.GetAs<CQelPtr<CQelGuiTooltipCallback>>())
            out << "tooltip_callback";
        else if (const auto* v = value.GetAs<CQelAudio2EventInfo*>())
            out << "sound " << (*v ? "found" : "none");
        else if (const auto* v = value.GetAs<QelGui::EAnchorBehavior>())
            out << "anchor_behavior " << static_cast<int>(*v);
        else if (const auto* v = value.GetAs<CQelGuiImageSprite::ESpriteType>())
            out << "sprite_type " << static_cast<int>(*v);
        else if (const auto* v = value.GetAs<CQelGuiImageSprite::EBlendMode>())
            out << "blend_mode " << static_cast<int>(*v);
        else if (const auto* v = value.GetAs<SQelGuiGfxEffects>())
            out << "effects \"" << v->m_ShaderFile << "\" " << v->m_Effect << " " << v->m_DisabledEffect;
        else if (const auto* v = value.GetAs<SQelGuiButtonEffects>())
            out << "button_effects \"" << v->m_States[0].m_ShaderFile << "\" " << v->m_States[0].m_Effect;
        else if (!EnumValue(value, out))
        {
            if (const auto* v = value.GetAs<SQelGuiOptimizedDesc>())
                out << "optimized\n" << Optimized(*v, indent + 1);
            else if (const auto* v = value.GetAs<CQelPtr<SQelGuiRecursiveDesc>>())
                out << Recursive(*v, indent);
            else if (const auto* v = value.GetAs<SQelGuiFileDesc>())
                out << "desc\n" << FileDesc(*v, indent + 1);
            else if (const auto* v = value.GetAs<SQelGuiBlockDesc>())
                out << "block \"" << v->m_Name << "\"\n" << FileDesc(*v, indent + 1);
            else if (const auto* v = value.GetAs<SQelGuiBlockOverrideDesc>())
                out << "blockoverride \"" << v->m_Name << "\"\n" << FileDesc(*v, indent + 1);
            else if (value.GetAs<SQelGuiTemplateId>())
                out << "template marker";
            else if (const auto* v = value.GetAs<SQelGuiUsing>())
                out << "using " << v->m_Name;
            else
                out << "<unknown value>";
        }
        return out.str();
    }

    std::string Optimized(const SQelGuiOptimizedDesc& desc, int indent)
    {
        const std::string pad(static_cast<size_t>(indent) * 2, ' ');
        std::ostringstream out;
        out << pad << "kind=" << (desc.m_WidgetKind ? GetGuiKeywordText(desc.m_WidgetKind) : "0");
        if (desc.m_GfxType)
            out << " gfx=" << GetGuiKeywordText(desc.m_GfxType);
        out << " name=\"" << desc.m_Name << "\"";
        if (m_Places)
            out << " " << Place(desc.m_DebugData.Get());
        out << "\n";
        out << Properties(desc.m_Properties, indent);
        for (const SQelGuiOptimizedDesc::SBoundProperty& bound : desc.m_BoundProperties)
        {
            const std::string* callbackText = bound.m_Callback ? bound.m_Callback->GetStatementText() : nullptr;
            out << pad << "  bound " << GetGuiKeywordText(bound.m_Token) << ": ["
                << (callbackText ? *callbackText : bound.m_Statement.GetText()) << "]";
            if (m_Places)
                out << " " << Place(bound.m_DebugData.Get());
            out << "\n";
        }
        for (const SQelGuiOptimizedDesc::SStatementEntry& entry : desc.m_StatementEntries)
            out << pad << "  statement " << GetGuiKeywordText(entry.m_Token) << ": [" << entry.m_Statement.GetText()
                << "]\n";
        for (const SQelGuiOptimizedDesc& child : desc.m_Children)
            out << pad << "  child\n" << Optimized(child, indent + 2);
        return out.str();
    }

    std::string FileDesc(const SQelGuiFileDesc& desc, int indent)
    {
        const std::string pad(static_cast<size_t>(indent) * 2, ' ');
        std::ostringstream out;
        out << pad << "type=\"" << desc.m_TypeName << "\"";
        if (desc.m_Recursive)
            out << " recursive";
        for (const std::string& name : desc.m_UsingNames)
            out << " using=" << name;
        if (m_Places)
            out << " " << Place(desc.m_DebugData.Get());
        out << "\n" << Properties(desc.m_Properties, indent);
        return out.str();
    }

    std::string Factory(const CQelGuiContext& constContext)
    {
        CQelGuiContext& context = const_cast<CQelGuiContext&>(constContext);
        CQelGuiFactory& factory = context.GetFactory();
        std::ostringstream out;
        std::map<std::string, const CQelGuiFactory::STypeDesc*> types;
        factory.ForEachType([&](const CQelGuiFactory::STypeDesc& type) { types[type.m_Name] = &type; });
        for (const auto& [name, type] : types)
        {
            out << "type " << name << " base=" << type->m_BaseTypeName << " group=" << type->m_GroupName
                << " file=" << type->m_FilePath << "\n";
            out << Optimized(type->m_Optimized, 1);
        }
        std::map<std::string, const CQelGuiFactory::STemplateDesc*> templates;
        factory.ForEachTemplate([&](const CQelGuiFactory::STemplateDesc& found) { templates[found.m_Name] = &found; });
        for (const auto& [name, found] : templates)
            out << "template " << name << "\n" << FileDesc(found->m_Desc, 1);
        std::map<std::string, const CQelGuiFactory::SGuiAsset*> assets;
        factory.ForEachGuiAsset([&](const CQelGuiFactory::SGuiAsset& asset) { assets[asset.m_Path] = &asset; });
        for (const auto& [path, asset] : assets)
            out << "asset " << path << "\n" << Optimized(asset->m_Optimized, 1);
        return out.str();
    }

private:
    // One line per property; nested descriptions show their own places.
    std::string Properties(const CQelArray<SQelGuiProperty>& properties, int indent)
    {
        const std::string pad(static_cast<size_t>(indent) * 2, ' ');
        std::ostringstream out;
        for (const SQelGuiProperty& property : properties)
        {
            const std::string value = Value(property.m_Value, indent + 1);
            out << pad << "  " << GetGuiKeywordText(property.m_Token) << ": " << value;
            if (value.find('\n') == std::string::npos)
                out << (m_Places ? " " + Place(property.m_DebugData.Get()) : std::string()) << "\n";
        }
        return out.str();
    }

    bool EnumValue(const CQelAny<32>& value, std::ostringstream& out)
    {
#define GUI_DUMP_ENUM(T)                                                                                               \
    if (const auto* v = value.GetAs<T>())                                                                              \
    {                                                                                                                  \
        out << #T << " " << static_cast<int>(*v);                                                                      \
        return true;                                                                                                   \
    }
        GUI_DUMP_ENUM(QelGui::EDirection)
        GUI_DUMP_ENUM(QelGui::EAnchor)
        GUI_DUMP_ENUM(QelGui::EModality)
        GUI_DUMP_ENUM(QelGui::EStackMode)
        GUI_DUMP_ENUM(QelGui::EInheritVisibilityMode)
        GUI_DUMP_ENUM(QelGui::EScrollBarPolicy)
        GUI_DUMP_ENUM(QelGui::EAlign)
        GUI_DUMP_ENUM(QelGui::ELayoutPolicy)
        GUI_DUMP_ENUM(QelGui::EElide)
        GUI_DUMP_ENUM(QelGui::EFontWeight)
        GUI_DUMP_ENUM(QelGui::EButtonTrigger)
        GUI_DUMP_ENUM(QelGui::EButtonIgnore)
        GUI_DUMP_ENUM(QelGui::EReorderOnMouse)
#undef GUI_DUMP_ENUM
        return false;
    }

    std::string Recursive(const CQelPtr<SQelGuiRecursiveDesc>& recursive, int indent)
    {
        const auto found = std::find(m_Recursive.begin(), m_Recursive.end(), recursive.Get());
        if (found != m_Recursive.end())
            return "recursive #" + std::to_string(found - m_Recursive.begin());
        m_Recursive.push_back(recursive.Get());
        const std::string number = std::to_string(m_Recursive.size() - 1);
        return "recursive #" + number + "\n" + Optimized(recursive->m_Optimized, indent + 1);
    }

    bool m_Places;
    std::vector<const SQelGuiRecursiveDesc*> m_Recursive;
};

// Writes a file model the way the editor saves it: into memory, text form, starting at depth 0.
inline std::string WriteModel(CQelGuiContext& context, const std::string& path, bool* written = nullptr)
{
    GuiFile::SFile* model = context.GetFactory().FindFileModel(path);
    if (!model)
        return std::string();
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    CWriter writer(&file);
    const bool ok = context.WriteGuiFile(writer, *model);
    if (written)
        *written = ok;
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

// A GUI context with the test kinds, reading texts as files.
class CGuiTest : public CRecordingLoggerTest
{
protected:
    CGuiTest()
    {
        // No file system is mounted: the context's missing shortcuts file is no part of what these tests read.
        m_Log.Clear();
    }

    bool Read(const std::string& text, const std::string& path = "gui/test.gui", bool reload = false)
    {
        return m_Context.ReadGuiFile(path, text.data(), text.size(), reload);
    }

    // Reads and resolves one file.
    bool Load(const std::string& text, const std::string& path = "gui/test.gui", bool reload = false)
    {
        const bool read = Read(text, path, reload);
        m_Context.ApplyLoadedGui(reload);
        return read;
    }

    std::string Write(const std::string& path = "gui/test.gui") { return WriteModel(m_Context, path); }

    CQelGuiFactory& Factory() { return m_Context.GetFactory(); }

    // The top description of a file as read.
    const SQelGuiFileDesc* TopDesc(const std::string& path = "gui/test.gui")
    {
        const CQelGuiFactory::SGuiAsset* asset = Factory().FindGuiAsset(path);
        return asset ? &asset->m_Desc : nullptr;
    }

    const SQelGuiOptimizedDesc* Widget(const char* name, const char* path = "gui/test.gui")
    {
        return Factory().FindWidgetDefinition(path, name);
    }

    // Error lines logged so far, joined.
    std::string Errors() const
    {
        std::string text;
        for (const std::string& line : m_Log.GetTexts(LOG_KESTROM_ERROR))
            text += line + (line.empty() || line.back() != '\n' ? "\n" : "");
        return text;
    }

    CQelGuiContext m_Context;
};
}  // namespace guitest
