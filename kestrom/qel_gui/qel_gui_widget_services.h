// What the GUI files need of the widgets, text and fonts, in least form: textures through the texture cache,
// sprite textures, tooltip types, the sprite and anchor-behaviour keywords, intersection masks, localised texts,
// the text formatter's formats and icons, and the widget settings registry.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "containers/qel_robin_hood_table.h"
#include "qel_gui_file_desc.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_property_functions.h"

#include <cstdint>
#include <string>

class CGfxTexture;
class CQelGuiFactory;

// A texture named by a GUI property. The device texture is empty when the file does not load or no graphics
// device exists; the path stays.
struct SQelGuiTexture : public CQelRefCounted
{
    SQelGuiTexture();
    ~SQelGuiTexture() override;

    std::string m_Path;
    CQelPtr<CGfxTexture> m_Texture;
};

// The one place where the GUI asks the texture cache for a texture.
CQelPtr<SQelGuiTexture> LoadGuiTexture(const std::string& path);

// The "textures" block of a sprite as read: its texture paths in order.
struct SQelGuiSpriteTexturesFile
{
    CQelArray<std::string> m_Paths;

    bool operator==(const SQelGuiSpriteTexturesFile& other) const;
};

// The same textures loaded.
struct SQelGuiSpriteTextures
{
    CQelArray<CQelPtr<SQelGuiTexture>> m_Textures;
};

// A named tooltip provider that tooltip widgets look up through the GUI factory.
class CQelGuiTooltipCallback : public CQelRefCounted
{
public:
    ~CQelGuiTooltipCallback() override = default;
};

// An image whose opaque pixels decide where a widget takes the mouse.
class CQelGuiIntersectionMask : public CQelRefCounted
{
public:
    CQelPtr<SQelGuiTexture> m_Texture;
};

namespace QelGui
{
// Where a tooltip opens when its type is a placement rather than a named provider.
enum class ETooltipPlacement : int32_t
{
    Mouse = 0,
    Widget = 1,
    Window = 2,
};

// What a tooltip or an anchored widget does at the edge of the screen.
enum class EAnchorBehavior : int32_t
{
    None = 0,
    Flip = 1,
    Shift = 2,
};
}  // namespace QelGui

class CQelGuiImageSprite
{
public:
    enum class ESpriteType : int32_t
    {
        Normal = 0,
        CorneredStretched = 1,
        CorneredTiled = 2,
    };

    enum class EBlendMode : int32_t
    {
        Normal = 0,
        Add = 1,
        Multiply = 2,
        Overlay = 3,
    };
};

// A text with localisation keys and data statements, kept as written until a widget shows it.
struct SQelGuiLocalizedText
{
    std::string m_Text;

    bool operator==(const SQelGuiLocalizedText& other) const = default;
};

// Converters of the properties these services own.
bool ConvertTextureProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                            const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertSpriteTexturesProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                   const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                   bool allowMultiple);
bool ConvertTooltipTypeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                bool allowMultiple);
bool ConvertAnchorBehaviorProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                   const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                   bool allowMultiple);
bool ConvertSpriteTypeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                               const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                               bool allowMultiple);
bool ConvertBlendModeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                              const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertIntersectionMaskProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                     const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                     bool allowMultiple);
bool ConvertLocalizedTextProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                  const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                  bool allowMultiple);
bool ReadSpriteTexturesProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                                bool allowMultiple, SQelGuiDebugData* debugData);
bool WriteSpriteTexturesProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);

// Named text formats and inline icons of formatted text.
class CQelTextFormatter
{
public:
    struct SIconSize
    {
        int32_t m_FontSize = 0;
        int32_t m_Size[2] = {-1, -1};
        int32_t m_Offset[2] = {0, 0};
        // Left, top, width, height in texture coordinates.
        float m_UvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        CQelPtr<SQelGuiTexture> m_Texture;
    };

    // Names are kept lower-cased; a name given again is logged and replaced.
    void AddFormat(const std::string& name, const std::string& format);
    void RemoveFormat(const std::string& name);
    // Null when there is none.
    const std::string* FindFormat(const std::string& name) const;
    int32_t GetFormatCount() const { return m_Formats.GetSize(); }
    // Nothing for an empty path; otherwise the texture is loaded and the size added to the icon of that name.
    void AddIconSize(const std::string& icon, const std::string& texturePath, const SIconSize& size);
    void RemoveIcon(const std::string& icon);
    const CQelArray<SIconSize>* FindIcon(const std::string& icon) const;
    int32_t GetIconCount() const { return m_Icons.GetSize(); }
    template <typename TVisit>
    void ForEachFormat(TVisit&& visit) const
    {
        for (const auto& entry : m_Formats)
            visit(entry.m_Key, entry.m_Value);
    }
    template <typename TVisit>
    void ForEachIcon(TVisit&& visit) const
    {
        for (const auto& entry : m_Icons)
            visit(entry.m_Key, entry.m_Value);
    }

private:
    CQelUnorderedMap<std::string, std::string> m_Formats;
    CQelUnorderedMap<std::string, CQelArray<SIconSize>> m_Icons;
};

// The "widgetsettings" sections: named sets of widget descriptions that code applies to widgets.
class CQelGuiWidgetSettingsRegistry
{
public:
    struct STarget
    {
        std::string m_Name;
        SQelGuiFileDesc m_Desc;
        SQelGuiOptimizedDesc m_Optimized;
    };

    struct SSettings
    {
        CQelArray<STarget> m_Targets;
        bool m_Reload = false;
    };

    // Takes the targets of one section; a name given again replaces the earlier settings.
    void Register(const std::string& name, CQelArray<STarget>&& targets, bool reload);
    // Resolves and optimizes every target; run after every load.
    void Refresh(CQelGuiFactory& factory);
    const SSettings* Find(const std::string& name) const;
    int32_t GetCount() const { return m_Settings.GetSize(); }
    template <typename TVisit>
    void ForEach(TVisit&& visit) const
    {
        for (const auto& entry : m_Settings)
            visit(entry.m_Key, entry.m_Value);
    }

private:
    CQelUnorderedMap<std::string, SSettings> m_Settings;
};
