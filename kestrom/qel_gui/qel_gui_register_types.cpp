// The engine's GUI vocabulary: every property keyword with its value kind, the widget kinds and the gfx types,
// registered with each GUI factory when it is made.
#include "qel_gui_register_types.h"

#include "parser/token_tree.h"
#include "qel_audio2.h"
#include "qel_data_factory.h"
#include "qel_gui_context.h"
#include "qel_gui_enums.h"
#include "qel_gui_factory.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"
#include "qel_gui_widgets.h"

#include <string>

namespace
{
enum class EKind : int32_t
{
    Bool,
    Int,
    Unsigned,
    Float,
    Vector2f,
    Vector2i,
    Vector4f,
    PercentValue,
    PercentPair,
    Text,
    Enum,
    Texture,
    Sound,
    LocalizedText,
    Widget,
    Callback,
    Special,
};

// How a kind reads, converts and writes, and the data types it stores and delivers.
struct SKindFunctions
{
    TQelGuiReadFunction m_Read;
    TQelGuiConvertFunction m_Convert;
    TQelGuiWriteFunction m_Write;
    bool m_AcceptsData;
    int32_t (*m_ValueTypeId)();
    int32_t (*m_SecondTypeId)();
};

int32_t NoTypeId()
{
    return GetInvalidDataTypeId();
}

SKindFunctions GetKindFunctions(EKind kind)
{
    switch (kind)
    {
    case EKind::Bool:
        return {&ReadGuiBoolProperty, &ConvertAnyProperty, &WriteGuiBoolProperty, true,
                &GetDataTypeId<bool>, &GetDataTypeId<bool>};
    case EKind::Int:
        return {&ReadGuiIntProperty,     &ConvertAnyProperty,    &WriteGuiIntProperty, true,
                &GetDataTypeId<int32_t>, &GetDataTypeId<int32_t>};
    case EKind::Unsigned:
        return {&ReadGuiUnsignedProperty, &ConvertAnyProperty,     &WriteGuiUnsignedProperty, true,
                &GetDataTypeId<uint32_t>, &GetDataTypeId<uint32_t>};
    case EKind::Float:
        return {&ReadGuiFloatProperty, &ConvertAnyProperty,  &WriteGuiFloatProperty, true,
                &GetDataTypeId<float>, &GetDataTypeId<float>};
    case EKind::Vector2f:
        return {&ReadGuiVector2fProperty,        &ConvertAnyProperty,
                &WriteGuiVector2fProperty,       true,
                &GetDataTypeId<CQelGuiVector2f>, &GetDataTypeId<CQelGuiVector2f>};
    case EKind::Vector2i:
        return {&ReadGuiVector2iProperty,        &ConvertAnyProperty,
                &WriteGuiVector2iProperty,       true,
                &GetDataTypeId<CQelGuiVector2i>, &GetDataTypeId<CQelGuiVector2i>};
    case EKind::Vector4f:
        return {&ReadGuiVector4fProperty,        &ConvertAnyProperty,
                &WriteGuiVector4fProperty,       true,
                &GetDataTypeId<CQelGuiVector4f>, &GetDataTypeId<CQelGuiVector4f>};
    case EKind::PercentValue:
        return {&ReadPercentValue,
                &ConvertAnyProperty,
                &WriteGuiPercentValueProperty,
                true,
                &GetDataTypeId<CQelGuiPercentValue<1, float>>,
                &GetDataTypeId<CQelGuiPercentValue<1, float>>};
    case EKind::PercentPair:
        return {&ReadPercentPair,
                &ConvertAnyProperty,
                &WriteGuiPercentPairProperty,
                true,
                &GetDataTypeId<CQelGuiPercentValue<2, float>>,
                &GetDataTypeId<CQelGuiPercentValue<2, float>>};
    case EKind::Text:
        return {&ReadGuiStringProperty,      &ConvertAnyProperty,        &WriteGuiStringProperty, true,
                &GetDataTypeId<std::string>, &GetDataTypeId<std::string>};
    case EKind::Enum:
        return {&ReadGuiStringProperty, nullptr, &WriteGuiStringProperty, true, &GetDataTypeId<std::string>, nullptr};
    case EKind::Texture:
        return {&ReadGuiStringProperty,      &ConvertTextureProperty,
                &WriteGuiStringProperty,     true,
                &GetDataTypeId<std::string>, &GetDataTypeId<CQelPtr<SQelGuiTexture>>};
    case EKind::Sound:
        return {&ReadGuiStringProperty,      &ConvertSoundProperty,
                &WriteGuiStringProperty,     true,
                &GetDataTypeId<std::string>, &GetDataTypeId<CQelAudio2EventInfo*>};
    case EKind::LocalizedText:
        return {&ReadGuiStringProperty,      &ConvertLocalizedTextProperty,       &WriteGuiStringProperty, false,
                &GetDataTypeId<std::string>, &GetDataTypeId<SQelGuiLocalizedText>};
    case EKind::Widget:
    case EKind::Callback:
    case EKind::Special: break;
    }
    return {nullptr, nullptr, nullptr, true, &NoTypeId, &NoTypeId};
}

bool WriteBlockProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const SQelGuiBlockDesc* block = property.m_Value.GetAs<SQelGuiBlockDesc>();
    if (!block || !context)
        return false;
    context->GetFactory().WriteBlockDesc(context, writer, *block);
    return true;
}

bool WriteBlockOverrideProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const SQelGuiBlockOverrideDesc* blockOverride = property.m_Value.GetAs<SQelGuiBlockOverrideDesc>();
    if (!blockOverride || !context)
        return false;
    context->GetFactory().WriteBlockOverrideDesc(context, writer, *blockOverride);
    return true;
}

bool WriteTemplateProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property)
{
    const SQelGuiTemplateId* templateId = property.m_Value.GetAs<SQelGuiTemplateId>();
    if (!templateId || !context)
        return false;
    const CQelGuiFactory::STemplateDesc* found = context->GetFactory().FindTemplateByDefinitionId(templateId->m_Id);
    if (!found)
        return false;
    SQelGuiNamedFileDesc named;
    static_cast<SQelGuiFileDesc&>(named) = found->m_Desc;
    named.m_Name = found->m_Name;
    context->GetFactory().WriteTemplateDesc(context, writer, named);
    return true;
}

// keyword, kind, several values allowed
struct SPropertyRow
{
    const char* m_Keyword;
    EKind m_Kind;
    bool m_AllowMultiple;
};

const SPropertyRow kPropertyRows[] = {
    // boolean
    {"distribute_visual_state", EKind::Bool, false},
    {"inherit_visual_state", EKind::Bool, false},
    {"allow_outside", EKind::Bool, false},
    {"reuse_widgets", EKind::Bool, false},
    {"inherit_data_context", EKind::Bool, false},
    {"trigger_on_create", EKind::Bool, false},
    {"enabled", EKind::Bool, false},
    {"visible", EKind::Bool, false},
    {"alwaystransparent", EKind::Bool, false},
    {"scissor", EKind::Bool, false},
    {"modal", EKind::Bool, false},
    {"tabfocusroot", EKind::Bool, false},
    {"droptarget", EKind::Bool, false},
    {"tooltip_enabled", EKind::Bool, false},
    {"resizeparent", EKind::Bool, false},
    {"highlightchecked", EKind::Bool, false},
    {"checked", EKind::Bool, false},
    {"tile_when_scaled", EKind::Bool, false},
    {"password", EKind::Bool, false},
    {"accept_tabs", EKind::Bool, false},
    {"fontitalic", EKind::Bool, false},
    {"multiline", EKind::Bool, false},
    {"autoresize", EKind::Bool, false},
    {"snap_to_pixels", EKind::Bool, false},
    {"flipdirection", EKind::Bool, false},
    {"setitemsizefromcell", EKind::Bool, false},
    {"autoresizeviewport", EKind::Bool, false},
    {"autoresizescrollarea", EKind::Bool, false},
    {"preferscrollwidgetsize", EKind::Bool, false},
    {"autoresizezoomwidget", EKind::Bool, false},
    {"invertprogress", EKind::Bool, false},
    {"movable", EKind::Bool, false},
    {"resizable", EKind::Bool, false},
    {"restrictparent_min", EKind::Bool, false},
    {"ignoreinvisible", EKind::Bool, false},
    {"righttoleft", EKind::Bool, false},
    {"bottomtotop", EKind::Bool, false},
    {"autospacing", EKind::Bool, false},
    {"expanded", EKind::Bool, false},
    // integer
    {"layoutstretchfactor_horizontal", EKind::Int, false},
    {"layoutstretchfactor_vertical", EKind::Int, false},
    {"scripted_debug_id", EKind::Int, false},
    {"spriteborder_top", EKind::Int, false},
    {"spriteborder_bottom", EKind::Int, false},
    {"spriteborder_left", EKind::Int, false},
    {"spriteborder_right", EKind::Int, false},
    {"frame", EKind::Int, false},
    {"upframe", EKind::Int, false},
    {"downframe", EKind::Int, false},
    {"overframe", EKind::Int, false},
    {"disableframe", EKind::Int, false},
    {"maxhorizontalslots", EKind::Int, false},
    {"maxverticalslots", EKind::Int, false},
    {"datamodel_wrap", EKind::Int, false},
    // unsigned
    {"fontsize", EKind::Unsigned, false},
    {"maxcharacters", EKind::Unsigned, false},
    // float
    {"duration", EKind::Float, false},
    {"delay", EKind::Float, false},
    {"alpha", EKind::Float, false},
    {"alpha_recursive", EKind::Float, false},
    {"position_x", EKind::Float, false},
    {"position_y", EKind::Float, false},
    {"rotate_uv", EKind::Float, false},
    {"max_width", EKind::Float, false},
    {"min_width", EKind::Float, false},
    {"initial_size", EKind::Float, false},
    {"min", EKind::Float, false},
    {"max", EKind::Float, false},
    {"step", EKind::Float, false},
    {"page", EKind::Float, false},
    {"wheelstep", EKind::Float, false},
    {"value", EKind::Float, false},
    {"startangle", EKind::Float, false},
    {"endangle", EKind::Float, false},
    {"zoom", EKind::Float, false},
    {"zoom_max", EKind::Float, false},
    {"zoom_min", EKind::Float, false},
    {"loopinterval", EKind::Float, false},
    {"spacing", EKind::Float, false},
    {"margin_left", EKind::Float, false},
    {"margin_right", EKind::Float, false},
    {"margin_top", EKind::Float, false},
    {"margin_bottom", EKind::Float, false},
    {"indent", EKind::Float, false},
    {"scale", EKind::Float, false},
    // vector of two floats
    {"translate_uv", EKind::Vector2f, false},
    {"minimumsize", EKind::Vector2f, false},
    {"maximumsize", EKind::Vector2f, false},
    {"tooltip_offset", EKind::Vector2f, false},
    {"pan_position", EKind::Vector2f, false},
    {"margin", EKind::Vector2f, false},
    {"from", EKind::Vector2f, false},
    {"to", EKind::Vector2f, false},
    // vector of two integers
    {"selectedindex", EKind::Vector2i, false},
    {"framesize", EKind::Vector2i, false},
    {"spriteborder", EKind::Vector2i, false},
    // vector of four floats
    {"bezier", EKind::Vector4f, false},
    {"fontcolor", EKind::Vector4f, false},
    {"fonttintcolor", EKind::Vector4f, false},
    {"selectioncolor", EKind::Vector4f, false},
    {"cursorcolor", EKind::Vector4f, false},
    {"color", EKind::Vector4f, false},
    {"add_color", EKind::Vector4f, true},
    {"tintcolor", EKind::Vector4f, false},
    // percent values
    {"addcolumn", EKind::PercentValue, true},
    {"addrow", EKind::PercentValue, true},
    {"size", EKind::PercentPair, false},
    {"position", EKind::PercentPair, false},
    // text
    {"onpress_signal", EKind::Text, false},
    {"onenter_signal", EKind::Text, false},
    {"onleave_signal", EKind::Text, false},
    {"onrelease_signal", EKind::Text, false},
    {"ondoubleclick_signal", EKind::Text, false},
    {"name", EKind::Text, false},
    {"widgetid", EKind::Text, false},
    {"next", EKind::Text, false},
    {"shortcut", EKind::Text, true},
    {"shaderfile", EKind::Text, false},
    {"effectname", EKind::Text, false},
    {"effect", EKind::Text, false},
    {"font", EKind::Text, false},
    {"cursor", EKind::Text, false},
    {"url", EKind::Text, false},
    {"useragent", EKind::Text, false},
    // keyword enumerations
    {"stackmode", EKind::Enum, false},
    {"inherit_visibility", EKind::Enum, false},
    {"modality", EKind::Enum, false},
    {"focuspolicy", EKind::Enum, false},
    {"layoutpolicy_horizontal", EKind::Enum, false},
    {"layoutpolicy_vertical", EKind::Enum, false},
    {"tooltip_verticalbehavior", EKind::Enum, false},
    {"tooltip_horizontalbehavior", EKind::Enum, false},
    {"anchor_horizontalbehavior", EKind::Enum, false},
    {"anchor_verticalbehavior", EKind::Enum, false},
    {"parentanchor", EKind::Enum, false},
    {"widgetanchor", EKind::Enum, false},
    {"tooltip_parentanchor", EKind::Enum, false},
    {"tooltip_widgetanchor", EKind::Enum, false},
    {"filter_mouse", EKind::Enum, false},
    {"mirror", EKind::Enum, false},
    {"button_trigger", EKind::Enum, false},
    {"button_ignore", EKind::Enum, false},
    {"align", EKind::Enum, false},
    {"elide", EKind::Enum, false},
    {"fontweight", EKind::Enum, false},
    {"layoutanchor", EKind::Enum, false},
    {"direction", EKind::Enum, false},
    {"scrollbarpolicy_vertical", EKind::Enum, false},
    {"scrollbarpolicy_horizontal", EKind::Enum, false},
    {"scrollbaralign_vertical", EKind::Enum, false},
    {"scrollbaralign_horizontal", EKind::Enum, false},
    {"reorder_on_mouse", EKind::Enum, false},
    {"spriteType", EKind::Enum, false},
    {"blend_mode", EKind::Enum, false},
    // texture paths
    {"texture", EKind::Texture, false},
    {"mask", EKind::Texture, false},
    {"progresstexture", EKind::Texture, false},
    {"noprogresstexture", EKind::Texture, false},
    // sounds
    {"soundeffect", EKind::Sound, true},
    {"clicksound", EKind::Sound, false},
    {"oversound", EKind::Sound, false},
    // localised texts
    {"default_format", EKind::LocalizedText, false},
    {"tooltip", EKind::LocalizedText, false},
    {"tooltip_delayed", EKind::LocalizedText, false},
    {"text", EKind::LocalizedText, false},
    // widget-valued
    {"attachto", EKind::Widget, false},
    {"start_sound", EKind::Widget, true},
    {"end_sound", EKind::Widget, true},
    {"soundparam", EKind::Widget, true},
    {"state", EKind::Widget, true},
    {"animation", EKind::Widget, true},
    {"tooltipwidget", EKind::Widget, false},
    {"modify_texture", EKind::Widget, true},
    {"buttonText", EKind::Widget, false},
    {"dec_button", EKind::Widget, false},
    {"inc_button", EKind::Widget, false},
    {"slider", EKind::Widget, false},
    {"track", EKind::Widget, false},
    {"scrollwidget", EKind::Widget, false},
    {"viewportwidget", EKind::Widget, false},
    {"scrollbar_vertical", EKind::Widget, false},
    {"scrollbar_horizontal", EKind::Widget, false},
    {"zoomwidget", EKind::Widget, false},
    {"background", EKind::Widget, true},
    {"addtab", EKind::Widget, true},
    {"tabbar_widget", EKind::Widget, false},
    {"content_widget", EKind::Widget, false},
    {"tabbutton", EKind::Widget, false},
    {"tabcontent", EKind::Widget, false},
    {"list", EKind::Widget, false},
    {"item", EKind::Widget, false},
    {"active_item", EKind::Widget, false},
    {"expand_item", EKind::Widget, false},
    {"expandButton", EKind::Widget, false},
    // callbacks
    {"on_finish", EKind::Callback, true},
    {"on_start", EKind::Callback, true},
    {"oneditingfinished", EKind::Callback, true},
    {"ontextchanged", EKind::Callback, true},
    {"ontextedited", EKind::Callback, true},
    {"onselectionchanged", EKind::Callback, true},
    {"onexpanded", EKind::Callback, true},
    {"ontoggled", EKind::Callback, true},
    {"onreturnpressed", EKind::Callback, true},
    {"oncolorchanged", EKind::Callback, true},
    {"oncoloredited", EKind::Callback, true},
    {"onclick", EKind::Callback, true},
    {"onrightclick", EKind::Callback, true},
    {"onpressed", EKind::Callback, true},
    {"onreleased", EKind::Callback, true},
    {"onitemclicked", EKind::Callback, true},
    {"onitempressed", EKind::Callback, true},
    {"onitemreleased", EKind::Callback, true},
    {"onitemmoved", EKind::Callback, true},
    {"onvaluechanged", EKind::Callback, true},
    {"onchangestart", EKind::Callback, true},
    {"onchangefinish", EKind::Callback, true},
    {"onmouseenter", EKind::Callback, true},
    {"onmouseleave", EKind::Callback, true},
    {"onmousehierarchyenter", EKind::Callback, true},
    {"onmousehierarchyleave", EKind::Callback, true},
    {"oncreate", EKind::Callback, true},
};

// The enumerations whose keywords belong to the widgets.
struct SWidgetEnumRow
{
    const char* m_Keyword;
    TQelGuiConvertFunction m_Convert;
    int32_t (*m_SecondTypeId)();
};

const SWidgetEnumRow kWidgetEnumRows[] = {
    {"tooltip_verticalbehavior", &ConvertAnchorBehaviorProperty, &GetDataTypeId<QelGui::EAnchorBehavior>},
    {"tooltip_horizontalbehavior", &ConvertAnchorBehaviorProperty, &GetDataTypeId<QelGui::EAnchorBehavior>},
    {"anchor_horizontalbehavior", &ConvertAnchorBehaviorProperty, &GetDataTypeId<QelGui::EAnchorBehavior>},
    {"anchor_verticalbehavior", &ConvertAnchorBehaviorProperty, &GetDataTypeId<QelGui::EAnchorBehavior>},
    {"spriteType", &ConvertSpriteTypeProperty, &GetDataTypeId<CQelGuiImageSprite::ESpriteType>},
    {"blend_mode", &ConvertBlendModeProperty, &GetDataTypeId<CQelGuiImageSprite::EBlendMode>},
};

// keyword, read, convert, write, data statements accepted, several values allowed, stored and delivered types
struct SSpecialRow
{
    const char* m_Keyword;
    TQelGuiReadFunction m_Read;
    TQelGuiConvertFunction m_Convert;
    TQelGuiWriteFunction m_Write;
    bool m_AcceptsData;
    bool m_AllowMultiple;
    int32_t (*m_ValueTypeId)();
    int32_t (*m_SecondTypeId)();
};

const SSpecialRow kSpecialRows[] = {
    {"gfxtype", &ReadGuiStringProperty, &ConvertGfxTypeProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<std::string>},
    {"tooltip_type", &ReadGuiStringProperty, &ConvertTooltipTypeProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<CQelPtr<CQelGuiTooltipCallback>>},
    {"datacontext", &ReadGuiStringProperty, &ConvertDataContextProperty, &WriteGuiStringProperty, false, true,
     &GetDataTypeId<std::string>, &GetDataTypeId<std::string>},
    {"datamodel", &ReadGuiStringProperty, &RefuseDataProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<std::string>},
    {"format_override", &ReadFormatOverrideProperty, &ConvertAnyProperty, &WriteFormatOverrideProperty, true, true,
     &GetDataTypeId<QelGui::SFormatOverride>, &GetDataTypeId<QelGui::SFormatOverride>},
    {"taborder", &ReadGuiTextListProperty, &ConvertAnyProperty, &WriteGuiTextListProperty, true, false,
     &GetDataTypeId<CQelArray<std::string>>, &GetDataTypeId<CQelArray<std::string>>},
    {"textures", &ReadSpriteTexturesProperty, &ConvertSpriteTexturesProperty, &WriteSpriteTexturesProperty, true, false,
     &GetDataTypeId<SQelGuiSpriteTexturesFile>, &GetDataTypeId<SQelGuiSpriteTextures>},
    // No text form: never read from a file, and nothing is written for it.
    {"constantbuffers", &RefuseGuiPropertyRead, &ConvertAnyProperty, nullptr, true, false, &NoTypeId, &NoTypeId},
    {"intersectionmask", &ReadGuiBoolProperty, &ConvertIntersectionMaskProperty, &WriteGuiBoolProperty, true, false,
     &GetDataTypeId<bool>, &GetDataTypeId<CQelPtr<CQelGuiIntersectionMask>>},
    {"intersectionmask_texture", &ReadGuiStringProperty, &AcceptPlainProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<std::string>},
    {"text_validator", &ReadGuiStringProperty, &AcceptPlainProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<std::string>},
    {"default_oversound", &ReadGuiStringProperty, &ConvertDefaultSoundProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<CQelAudio2EventInfo*>},
    {"default_clicksound", &ReadGuiStringProperty, &ConvertDefaultSoundProperty, &WriteGuiStringProperty, true, false,
     &GetDataTypeId<std::string>, &GetDataTypeId<CQelAudio2EventInfo*>},
    {"recursive", &ReadRecursiveProperty, &ConvertNothing, &WriteRecursiveProperty, true, false, &GetDataTypeId<bool>,
     &GetDataTypeId<bool>},
    {"recursive_desc", &RefuseRecursiveDescRead, &ConvertRecursiveDescProperty, &RefuseRecursiveDescWrite, true, false,
     &GetDataTypeId<CQelPtr<SQelGuiRecursiveDesc>>, &GetDataTypeId<CQelPtr<SQelGuiRecursiveDesc>>},
    // The file reader reads these three itself.
    {"block", nullptr, &ConvertNothing, &WriteBlockProperty, true, false, &GetDataTypeId<SQelGuiBlockDesc>,
     &GetDataTypeId<SQelGuiBlockDesc>},
    {"blockoverride", nullptr, &ConvertNothing, &WriteBlockOverrideProperty, true, false,
     &GetDataTypeId<SQelGuiBlockOverrideDesc>, &GetDataTypeId<SQelGuiBlockOverrideDesc>},
    {"template", nullptr, &ConvertNothing, &WriteTemplateProperty, true, false, &GetDataTypeId<SQelGuiTemplateId>,
     &GetDataTypeId<SQelGuiTemplateId>},
    {"using", nullptr, &ConvertNothing, nullptr, false, true, &GetDataTypeId<SQelGuiUsing>,
     &GetDataTypeId<SQelGuiUsing>},
};

TQelGuiConvertFunction FindWidgetEnumConverter(const std::string& keyword, int32_t& secondTypeId)
{
    for (const SWidgetEnumRow& row : kWidgetEnumRows)
    {
        if (keyword == row.m_Keyword)
        {
            secondTypeId = row.m_SecondTypeId();
            return row.m_Convert;
        }
    }
    return nullptr;
}

enum class EPropertyRun : int32_t
{
    Main,
    Late,
    Last,
};

const char* const kLateProperties[] = {"from",        "to",           "color",  "add_color", "tintcolor",
                                       "expand_item", "expandButton", "indent", "scale"};
const char* const kLastProperties[] = {"url", "useragent"};

EPropertyRun GetPropertyRun(const char* keyword)
{
    const std::string text = keyword;
    for (const char* late : kLateProperties)
    {
        if (text == late)
            return EPropertyRun::Late;
    }
    for (const char* last : kLastProperties)
    {
        if (text == last)
            return EPropertyRun::Last;
    }
    return EPropertyRun::Main;
}

void RegisterPropertyRow(CQelGuiFactory* factory, const SPropertyRow& row)
{
    const int32_t token = LookupKeywordToken(row.m_Keyword);
    if (row.m_Kind == EKind::Widget)
    {
        factory->RegisterWidgetProperty(token, row.m_AllowMultiple);
        return;
    }
    if (row.m_Kind == EKind::Callback)
    {
        factory->RegisterCallbackProperty(token);
        return;
    }
    const SKindFunctions functions = GetKindFunctions(row.m_Kind);
    CQelGuiFactory::SPropertyEntry entry;
    entry.m_Token = token;
    entry.m_Read = functions.m_Read;
    entry.m_Convert = functions.m_Convert;
    entry.m_Write = functions.m_Write;
    entry.m_AcceptsData = functions.m_AcceptsData;
    entry.m_AllowMultiple = row.m_AllowMultiple;
    entry.m_ValueTypeId = functions.m_ValueTypeId();
    if (row.m_Kind == EKind::Enum)
    {
        entry.m_Convert = FindGuiEnumConverter(row.m_Keyword);
        entry.m_SecondTypeId = GetGuiEnumValueTypeId(row.m_Keyword);
        if (!entry.m_Convert)
            entry.m_Convert = FindWidgetEnumConverter(row.m_Keyword, entry.m_SecondTypeId);
    }
    else
    {
        entry.m_SecondTypeId = functions.m_SecondTypeId();
    }
    factory->RegisterProperty(entry);
}

void RegisterSpecialRow(CQelGuiFactory* factory, const SSpecialRow& row)
{
    CQelGuiFactory::SPropertyEntry entry;
    entry.m_Token = LookupKeywordToken(row.m_Keyword);
    entry.m_Read = row.m_Read;
    entry.m_Convert = row.m_Convert;
    entry.m_Write = row.m_Write;
    entry.m_AcceptsData = row.m_AcceptsData;
    entry.m_AllowMultiple = row.m_AllowMultiple;
    entry.m_ValueTypeId = row.m_ValueTypeId();
    entry.m_SecondTypeId = row.m_SecondTypeId();
    factory->RegisterProperty(entry);
}

void RegisterPropertyRows(CQelGuiFactory* factory, EPropertyRun run)
{
    for (const SPropertyRow& row : kPropertyRows)
    {
        if (GetPropertyRun(row.m_Keyword) == run)
            RegisterPropertyRow(factory, row);
    }
    for (const SSpecialRow& row : kSpecialRows)
    {
        if (GetPropertyRun(row.m_Keyword) == run)
            RegisterSpecialRow(factory, row);
    }
}

struct SRegisterGuiTypesAtStart
{
    SRegisterGuiTypesAtStart() { GetPendingFactoryRegistrations().Add(&RegisterGuiTypes); }
} s_RegisterGuiTypesAtStart;
}  // namespace

void RegisterGuiTypes(CQelGuiFactory* factory)
{
    // The properties of the tree and the pie chart come after the first widget kinds, the web window's after the
    // gfx types; the order only matters against other registrants, where the first registration wins.
    RegisterPropertyRows(factory, EPropertyRun::Main);
    RegisterGuiWidgetKinds(factory, false);
    RegisterPropertyRows(factory, EPropertyRun::Late);
    RegisterGuiWidgetKinds(factory, true);
    RegisterGuiGfxTypes(factory);
    RegisterPropertyRows(factory, EPropertyRun::Last);
}
