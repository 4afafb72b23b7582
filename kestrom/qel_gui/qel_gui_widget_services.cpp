#include "qel_gui_widget_services.h"

#include "gfx_resources.h"
#include "gfx_texture.h"
#include "log/qel_log.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_enums.h"
#include "qel_gui_factory.h"
#include "qel_gui_values.h"
#include "qel_gui_writer.h"
#include "system/qel_system_utils.h"

namespace
{
// keyword, value
const SQelGuiEnumKeyword kAnchorBehaviorKeywords[] = {{"none", 0}, {"flip", 1}, {"shift", 2}};
const SQelGuiEnumKeyword kSpriteTypeKeywords[] = {{"normal", 0}, {"corneredstretched", 1}, {"corneredtiled", 2}};
const SQelGuiEnumKeyword kBlendModeKeywords[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"overlay", 3}};

const SQelGuiEnumTable kAnchorBehavior = {kAnchorBehaviorKeywords, 3, 0, "Unknown tooltip behavior '%s'"};
const SQelGuiEnumTable kSpriteType = {kSpriteTypeKeywords, 3, 0, "Unknown sprite type '%s'"};
const SQelGuiEnumTable kBlendMode = {kBlendModeKeywords, 4, 0, "Unknown blend mode '%s'"};

// These keyword readers refuse an unknown keyword: the property is left out.
template <typename TEnum>
bool ConvertWidgetEnum(const SQelGuiEnumTable& table, const char* typeName, const SQelGuiProperty& property,
                       SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    if (!text)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for %s", typeName);
        return false;
    }
    int32_t value = table.m_Default;
    if (!ReadEnumKeyword(table, value, property))
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), table.m_UnknownMessage, text->c_str());
        return false;
    }
    return StoreConvertedProperty(property, static_cast<TEnum>(value), optimized, allowMultiple);
}

std::string ToLowerCopy(const std::string& text)
{
    std::string lower = text;
    ToLowerInPlace(lower);
    return lower;
}
}  // namespace

SQelGuiTexture::SQelGuiTexture() = default;
SQelGuiTexture::~SQelGuiTexture() = default;

CQelPtr<SQelGuiTexture> LoadGuiTexture(const std::string& path)
{
    CQelPtr<SQelGuiTexture> texture(new SQelGuiTexture());
    texture->m_Path = path;
    texture->m_Texture = GetOrLoadTextureByPath(path.c_str());
    return texture;
}

bool SQelGuiSpriteTexturesFile::operator==(const SQelGuiSpriteTexturesFile& other) const
{
    if (m_Paths.GetSize() != other.m_Paths.GetSize())
        return false;
    for (int32_t index = 0; index < m_Paths.GetSize(); ++index)
    {
        if (m_Paths[index] != other.m_Paths[index])
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Converters

bool ConvertTextureProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                            const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const std::string* path = property.m_Value.GetAs<std::string>();
    if (!path)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for texture");
        return false;
    }
    if (path->empty())
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Empty texture path");
        return false;
    }
    return StoreConvertedProperty(property, LoadGuiTexture(*path), optimized, allowMultiple);
}

bool ConvertSpriteTexturesProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                   const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                   bool allowMultiple)
{
    const SQelGuiSpriteTexturesFile* file = property.m_Value.GetAs<SQelGuiSpriteTexturesFile>();
    if (!file || file->m_Paths.IsEmpty())
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Invalid textures property");
        return false;
    }
    SQelGuiSpriteTextures textures;
    for (const std::string& path : file->m_Paths)
        textures.m_Textures.Add(LoadGuiTexture(path));
    return StoreConvertedProperty(property, textures, optimized, allowMultiple);
}

bool ConvertTooltipTypeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                bool allowMultiple)
{
    std::string text;
    if (!GetGuiPropertyString(property, text))
        return false;
    const std::string lower = ToLowerCopy(text);
    if (lower == "mouse")
        return StoreConvertedProperty(property, QelGui::ETooltipPlacement::Mouse, optimized, allowMultiple);
    if (lower == "widget")
        return StoreConvertedProperty(property, QelGui::ETooltipPlacement::Widget, optimized, allowMultiple);
    if (lower == "window")
        return StoreConvertedProperty(property, QelGui::ETooltipPlacement::Window, optimized, allowMultiple);
    CQelGuiTooltipCallback* callback = context ? context->GetFactory().FindTooltipCallback(lower) : nullptr;
    if (!callback)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Could not resolve tooltip_type '%s'", text.c_str());
        return false;
    }
    return StoreConvertedProperty(property, CQelPtr<CQelGuiTooltipCallback>(callback), optimized, allowMultiple);
}

bool ConvertAnchorBehaviorProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                   const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                   bool allowMultiple)
{
    return ConvertWidgetEnum<QelGui::EAnchorBehavior>(kAnchorBehavior, "EAnchorBehavior", property, optimized,
                                                      allowMultiple);
}

bool ConvertSpriteTypeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                               const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    return ConvertWidgetEnum<CQelGuiImageSprite::ESpriteType>(kSpriteType, "ESpriteType", property, optimized,
                                                              allowMultiple);
}

bool ConvertBlendModeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                              const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    return ConvertWidgetEnum<CQelGuiImageSprite::EBlendMode>(kBlendMode, "EBlendMode", property, optimized,
                                                             allowMultiple);
}

bool ConvertIntersectionMaskProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                     const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                     bool allowMultiple)
{
    const bool* enabled = property.m_Value.GetAs<bool>();
    if (!enabled)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing bool property for intersectionmask");
        return false;
    }
    if (!*enabled)
        return true;
    static const int32_t s_TextureToken = LookupKeywordToken("intersectionmask_texture");
    const std::string* path = nullptr;
    for (const SQelGuiProperty& other : resolved.m_Properties)
    {
        if (other.m_Token == s_TextureToken)
        {
            path = other.m_Value.GetAs<std::string>();
            break;
        }
    }
    if (!path || path->empty())
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing texture property for intersectionmask");
        return false;
    }
    CQelPtr<CQelGuiIntersectionMask> mask(new CQelGuiIntersectionMask());
    mask->m_Texture = LoadGuiTexture(*path);
    return StoreConvertedProperty(property, mask, optimized, allowMultiple);
}

bool ConvertLocalizedTextProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                  const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                  bool allowMultiple)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    if (!text)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for localized text");
        return false;
    }
    if (text->empty())
        return true;
    if (HasDataStatement(*text))
    {
        CQelPtr<CQelGuiLocalizedTextCallback> callback(new CQelGuiLocalizedTextCallback());
        if (callback->Compile(*text))
        {
            SQelGuiOptimizedDesc::SBoundProperty bound;
            bound.m_Token = property.m_Token;
            bound.m_Callback = callback;
            bound.m_DebugData = property.m_DebugData;
            return optimized.AddBoundProperty(bound, allowMultiple);
        }
        // The text is still shown, as written.
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Failed setting data property for localized text");
    }
    return StoreConvertedProperty(property, SQelGuiLocalizedText{*text}, optimized, allowMultiple);
}

bool ReadSpriteTexturesProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                                bool allowMultiple, SQelGuiDebugData* debugData)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE || reader.GetValue().m_Quoted)
    {
        reader.ReportMalformedToken();
        return false;
    }
    SQelGuiSpriteTexturesFile file;
    ReadGuiValueItems(reader, [&](const SScriptToken& item) {
        file.m_Paths.Add(std::string(item.GetText(), static_cast<size_t>(item.GetTextLength())));
    });
    return desc.AddTypedProperty(token, std::move(file), allowMultiple, debugData);
}

bool WriteSpriteTexturesProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const SQelGuiSpriteTexturesFile* file = property.m_Value.GetAs<SQelGuiSpriteTexturesFile>();
    if (!file)
        return false;
    GuiWriteKeyAssign(writer, property.m_Token);
    GuiWriteTextList(writer, file->m_Paths);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Text formatter

void CQelTextFormatter::AddFormat(const std::string& name, const std::string& format)
{
    const std::string key = ToLowerCopy(name);
    if (m_Formats.FindValue(key))
        QEL_LOG_ERROR("Format '%s' already registered, will overwrite with '%s'", key.c_str(), format.c_str());
    m_Formats.InsertOrAssign(key, format);
}

void CQelTextFormatter::RemoveFormat(const std::string& name)
{
    m_Formats.Erase(ToLowerCopy(name));
}

const std::string* CQelTextFormatter::FindFormat(const std::string& name) const
{
    return m_Formats.FindValue(ToLowerCopy(name));
}

void CQelTextFormatter::AddIconSize(const std::string& icon, const std::string& texturePath, const SIconSize& size)
{
    if (texturePath.empty())
        return;
    SIconSize added = size;
    added.m_Texture = LoadGuiTexture(texturePath);
    m_Icons[icon].Add(std::move(added));
}

void CQelTextFormatter::RemoveIcon(const std::string& icon)
{
    m_Icons.Erase(icon);
}

const CQelArray<CQelTextFormatter::SIconSize>* CQelTextFormatter::FindIcon(const std::string& icon) const
{
    return m_Icons.FindValue(icon);
}

// ---------------------------------------------------------------------------------------------------------
// Widget settings

void CQelGuiWidgetSettingsRegistry::Register(const std::string& name, CQelArray<STarget>&& targets, bool reload)
{
    SSettings settings;
    settings.m_Targets = std::move(targets);
    settings.m_Reload = reload;
    m_Settings.InsertOrAssign(name, std::move(settings));
}

void CQelGuiWidgetSettingsRegistry::Refresh(CQelGuiFactory& factory)
{
    for (auto& entry : m_Settings)
    {
        for (STarget& target : entry.m_Value.m_Targets)
        {
            factory.ResolveAndOptimize(target.m_Desc, target.m_Optimized);
            // The name picks the target; it is no setting to apply.
            for (int32_t index = target.m_Optimized.m_Properties.GetSize() - 1; index >= 0; --index)
            {
                if (target.m_Optimized.m_Properties[index].m_Token == GUI_TOKEN_NAME)
                    target.m_Optimized.m_Properties.EraseAt(index);
            }
        }
    }
}

const CQelGuiWidgetSettingsRegistry::SSettings* CQelGuiWidgetSettingsRegistry::Find(const std::string& name) const
{
    return m_Settings.FindValue(name);
}
