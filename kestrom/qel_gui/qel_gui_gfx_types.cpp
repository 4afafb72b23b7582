#include "qel_gui_gfx_types.h"

#include "gfx_texture.h"
#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_gui_drawer.h"
#include "qel_gui_factory.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"

#include <algorithm>
#include <cstdio>

namespace
{
struct SGfxTokens
{
    int32_t m_Texture = LookupKeywordToken("texture");
    int32_t m_Color = LookupKeywordToken("color");
    int32_t m_TintColor = LookupKeywordToken("tintcolor");
    int32_t m_Alpha = LookupKeywordToken("alpha");
    int32_t m_Effect = LookupKeywordToken("effect");
    int32_t m_ShaderFile = LookupKeywordToken("shaderfile");
    int32_t m_EffectName = LookupKeywordToken("effectname");
    int32_t m_Margin = LookupKeywordToken("margin");
    int32_t m_ProgressTexture = LookupKeywordToken("progresstexture");
    int32_t m_NoProgressTexture = LookupKeywordToken("noprogresstexture");
};

const SGfxTokens& Tokens()
{
    static const SGfxTokens s_Tokens;
    return s_Tokens;
}

CVector4f ToVector(const CQelGuiVector4f& value)
{
    return {value[0], value[1], value[2], value[3]};
}

void RemoveProperty(SQelGuiOptimizedDesc& description, int32_t token)
{
    for (int32_t index = description.m_Properties.GetSize() - 1; index >= 0; --index)
    {
        if (description.m_Properties[index].m_Token == token)
            description.m_Properties.EraseAt(index);
    }
}

// The text of a text property of the description; empty when there is none.
std::string FindText(const SQelGuiOptimizedDesc& description, int32_t token)
{
    const SQelGuiProperty* property = description.FindProperty(token);
    const std::string* text = property ? property->m_Value.GetAs<std::string>() : nullptr;
    return text ? *text : std::string();
}

// The resolved effects in the description's "effect" property, made or replaced.
template <typename T>
void StoreEffects(SQelGuiOptimizedDesc& description, const T& effects)
{
    const int32_t token = Tokens().m_Effect;
    for (SQelGuiProperty& property : description.m_Properties)
    {
        if (property.m_Token == token)
        {
            property.m_Value.Set(effects);
            return;
        }
    }
    SQelGuiProperty& added = description.m_Properties.Emplace();
    added.m_Token = token;
    added.m_Value.Set(effects);
    added.m_DebugData = description.m_DebugData;
}

// The shader file and effect the description names, else the default; false when there is none.
bool NameEffect(const SQelGuiOptimizedDesc& description, const char* defaultEffect, SQelGuiGfxEffects& effects)
{
    const SGfxTokens& tokens = Tokens();
    const std::string effect = FindText(description, tokens.m_Effect);
    const std::string shaderFile = FindText(description, tokens.m_ShaderFile);
    if (!effect.empty() && !shaderFile.empty())
        QEL_GUI_DEFINITION_ERROR(description.m_DebugData.Get(),
                                 "Both effect and shaderfile scripted for gfxtype '%s' (widget '%s')",
                                 GetGuiKeywordText(description.m_GfxType), description.m_Name.c_str());
    if (!effect.empty())
    {
        effects.m_ShaderFile = QEL_GUI_SHADER_FILE;
        effects.m_Effect = effect;
    }
    else if (!shaderFile.empty())
    {
        effects.m_ShaderFile = shaderFile;
        effects.m_Effect = FindText(description, tokens.m_EffectName);
        if (effects.m_Effect.empty() && defaultEffect)
            effects.m_Effect = defaultEffect;
    }
    else if (defaultEffect && *defaultEffect)
    {
        effects.m_ShaderFile = QEL_GUI_SHADER_FILE;
        effects.m_Effect = defaultEffect;
    }
    if (effects.m_Effect.empty())
        return false;
    effects.m_DisabledEffect = effects.m_Effect + "Disabled";
    return true;
}

// Hooks of the gfx types, run when a description naming them has been optimized.
void DefaultEffectsHook(SQelGuiOptimizedDesc* description, const char* defaultEffect)
{
    SQelGuiGfxEffects effects;
    ResolveGfxTypeEffects(*description, defaultEffect, false, effects);
}

void GuiDefaultEffectsHook(SQelGuiOptimizedDesc* description)
{
    DefaultEffectsHook(description, QEL_GUI_DEFAULT_EFFECT);
}

void ProgressBarEffectsHook(SQelGuiOptimizedDesc* description)
{
    DefaultEffectsHook(description, "QelProgressBar");
}

void FramedProgressBarEffectsHook(SQelGuiOptimizedDesc* description)
{
    DefaultEffectsHook(description, "QelFramedProgressBar");
}

// Text boxes without a texture draw only text, so a missing shader is nothing to report.
void TextEffectsHook(SQelGuiOptimizedDesc* description)
{
    SQelGuiGfxEffects effects;
    ResolveGfxTypeEffects(*description, QEL_GUI_DEFAULT_EFFECT, !description->HasProperty(Tokens().m_Texture), effects);
}

// Every state of a button and the one slice of a pie chart need the description's own effect.
void ButtonEffectsHook(SQelGuiOptimizedDesc* description)
{
    SQelGuiGfxEffects named;
    SQelGuiButtonEffects effects;
    if (!NameEffect(*description, nullptr, named))
    {
        QEL_GUI_DEFINITION_ERROR(description->m_DebugData.Get(), "No shader specified for gfxtype '%s'",
                                 GetGuiKeywordText(description->m_GfxType));
        RemoveProperty(*description, Tokens().m_ShaderFile);
        RemoveProperty(*description, Tokens().m_EffectName);
        return;
    }
    for (SQelGuiGfxEffects& state : effects.m_States)
        state = named;
    RemoveProperty(*description, Tokens().m_ShaderFile);
    RemoveProperty(*description, Tokens().m_EffectName);
    StoreEffects(*description, effects);
}

void PieSliceEffectsHook(SQelGuiOptimizedDesc* description)
{
    SQelGuiGfxEffects effects;
    if (!NameEffect(*description, nullptr, effects))
    {
        QEL_GUI_DEFINITION_ERROR(description->m_DebugData.Get(), "No shader specified for gfxtype '%s'",
                                 GetGuiKeywordText(description->m_GfxType));
        return;
    }
    RemoveProperty(*description, Tokens().m_ShaderFile);
    RemoveProperty(*description, Tokens().m_EffectName);
    StoreEffects(*description, effects);
}

bool SetEffects(const SQelGuiProperty& property, SQelGuiGfxEffects& effects)
{
    if (property.m_Token != Tokens().m_Effect)
        return false;
    return GetGuiPropertyValue(property, effects);
}

template <typename T>
CQelGuiGfxType* Create(CQelGuiWidget* widget)
{
    return new T(widget);
}

// keyword, creator, optimize hook
struct SGfxTypeRow
{
    const char* m_Keyword;
    CQelGuiFactory::TCreateGfxType m_Create;
    CQelGuiFactory::TOptimizeHook m_Hook;
};

const SGfxTypeRow kGfxTypeRows[] = {
    {"pieslicegfx", &Create<CQelGuiGfxTypePieSlice>, &PieSliceEffectsHook},
    {"windowgfx", &Create<CQelGuiGfxTypeWindow>, &GuiDefaultEffectsHook},
    {"icongfx", &Create<CQelGuiGfxTypeImageSprite>, &GuiDefaultEffectsHook},
    {"propstretchedicongfx", &Create<CQelGuiGfxTypeProportionallyStretchedIcon>, &GuiDefaultEffectsHook},
    {"buttongfx", &Create<CQelGuiGfxTypePushButton>, &ButtonEffectsHook},
    {"framedbuttongfx", &Create<CQelGuiGfxTypeFramedPushButton>, &ButtonEffectsHook},
    {"animatedbuttongfx", &Create<CQelGuiGfxTypeAnimatedPushButton>, &ButtonEffectsHook},
    {"checkbuttongfx", &Create<CQelGuiGfxTypeCheckButton>, &ButtonEffectsHook},
    {"editboxgfx", &Create<CQelGuiGfxTypeEditbox>, &TextEffectsHook},
    {"textboxgfx", &Create<CQelGuiGfxTypeTextbox>, &TextEffectsHook},
    {"linegfx", &Create<CQelGuiGfxTypeLine>, &GuiDefaultEffectsHook},
    {"nodelinegfx", &Create<CQelGuiGfxTypeNodeLine>, &GuiDefaultEffectsHook},
    {"progressbargfx", &Create<CQelGuiGfxTypeProgressBar>, &ProgressBarEffectsHook},
    {"framedprogressbargfx", &Create<CQelGuiGfxTypeFrameProgressBar>, &FramedProgressBarEffectsHook},
};
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Paint

SQelGuiSpritePaint::SQelGuiSpritePaint() = default;
SQelGuiSpritePaint::SQelGuiSpritePaint(const SQelGuiSpritePaint& other) = default;
SQelGuiSpritePaint& SQelGuiSpritePaint::operator=(const SQelGuiSpritePaint& other) = default;
SQelGuiSpritePaint::~SQelGuiSpritePaint() = default;

bool SQelGuiSpritePaint::SetProperty(const SQelGuiProperty& property)
{
    const SGfxTokens& tokens = Tokens();
    if (property.m_Token == tokens.m_Texture)
        return GetGuiPropertyValue(property, m_Texture);
    if (property.m_Token == tokens.m_Color)
    {
        CQelGuiVector4f color;
        if (!GetGuiPropertyValue(property, color))
            return false;
        m_Color = ToVector(color);
        m_HasColor = true;
        return true;
    }
    if (property.m_Token == tokens.m_TintColor)
    {
        CQelGuiVector4f color;
        if (!GetGuiPropertyValue(property, color))
            return false;
        m_Tint = ToVector(color);
        return true;
    }
    if (property.m_Token == tokens.m_Alpha)
        return GetGuiPropertyValue(property, m_Alpha);
    return false;
}

CGfxTexture* SQelGuiSpritePaint::GetTexture() const
{
    return m_Texture ? m_Texture->m_Texture.Get() : nullptr;
}

void SQelGuiSpritePaint::Draw(CQelGuiDrawer& drawer, const SRectf& rect, float alpha) const
{
    const CVector4f color{m_Color.x * m_Tint.x, m_Color.y * m_Tint.y, m_Color.z * m_Tint.z,
                          m_Color.w * m_Tint.w * m_Alpha * alpha};
    if (CGfxTexture* texture = GetTexture())
        drawer.DrawTexturedRect(rect, texture, color);
    else if (m_HasColor)
        drawer.FillRect(rect, color);
}

// ---------------------------------------------------------------------------------------------------------
// Backgrounds

bool CQelGuiGfxTypeBackground::SetProperty(const SQelGuiProperty& property)
{
    if (m_Paint.SetProperty(property) || SetEffects(property, m_Effects))
        return true;
    if (property.m_Token != Tokens().m_Margin)
        return false;
    CQelGuiVector2f margin;
    if (!GetGuiPropertyValue(property, margin))
        return false;
    m_Margin = {margin[0], margin[1]};
    return true;
}

void CQelGuiGfxTypeBackground::Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect)
{
    const SRectf grown{screenRect.x - m_Margin.x, screenRect.y - m_Margin.y, screenRect.width + 2.0f * m_Margin.x,
                       screenRect.height + 2.0f * m_Margin.y};
    m_Paint.Draw(drawer, grown, widget.GetAlpha());
}

CQelGuiGfxTypeBackground* CreateGfxTypeBackground(CQelGuiWidget* widget)
{
    return new CQelGuiGfxTypeBackground(widget);
}

bool ResolveGfxTypeEffects(SQelGuiOptimizedDesc& description, const char* defaultEffect, bool quiet,
                           SQelGuiGfxEffects& effects)
{
    const SGfxTokens& tokens = Tokens();
    // Optimized once already: its effects stand.
    if (const SQelGuiProperty* resolved = description.FindProperty(tokens.m_Effect))
    {
        if (const SQelGuiGfxEffects* held = resolved->m_Value.GetAs<SQelGuiGfxEffects>())
        {
            effects = *held;
            return true;
        }
    }
    const bool named = NameEffect(description, defaultEffect, effects);
    if (!named && !quiet)
        QEL_GUI_DEFINITION_ERROR(description.m_DebugData.Get(), "No shader specified for gfxtype '%s' (widget '%s')",
                                 GetGuiKeywordText(description.m_GfxType), description.m_Name.c_str());
    RemoveProperty(description, tokens.m_ShaderFile);
    RemoveProperty(description, tokens.m_EffectName);
    if (named)
        StoreEffects(description, effects);
    return named;
}

void PrepareBackgroundDesc(SQelGuiOptimizedDesc& background)
{
    SQelGuiGfxEffects effects;
    ResolveGfxTypeEffects(background, QEL_GUI_DEFAULT_EFFECT, true, effects);
}

// ---------------------------------------------------------------------------------------------------------
// Gfx types

bool CQelGuiGfxTypeImageSprite::SetProperty(const SQelGuiProperty& property)
{
    return m_Paint.SetProperty(property) || SetEffects(property, m_Effects);
}

void CQelGuiGfxTypeImageSprite::Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect)
{
    m_Paint.Draw(drawer, screenRect, widget.GetAlpha());
}

void CQelGuiGfxTypeImageSprite::AppendDebugText(std::string& text)
{
    if (m_Paint.m_Texture)
        text += "Texture: " + m_Paint.m_Texture->m_Path + "\n";
}

void CQelGuiGfxTypeImageSprite::SetColor(const CVector4f& color)
{
    m_Paint.m_Color = color;
    m_Paint.m_HasColor = true;
}

void CQelGuiGfxTypeImageSprite::SetTintColor(const CVector4f& color)
{
    m_Paint.m_Tint = color;
}

bool CQelGuiGfxTypeButtonBase::SetProperty(const SQelGuiProperty& property)
{
    if (m_Paint.SetProperty(property))
        return true;
    if (property.m_Token != Tokens().m_Effect)
        return false;
    return GetGuiPropertyValue(property, m_Effects);
}

void CQelGuiGfxTypeButtonBase::Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect)
{
    m_Paint.Draw(drawer, screenRect, widget.GetAlpha());
}

CQelGuiGfxTypeFramedPushButton::CQelGuiGfxTypeFramedPushButton(CQelGuiWidget* widget)
    : CQelGuiGfxTypePushButton(widget), m_Frames{1, 2, 3, 4}
{
}

CQelGuiGfxTypeAnimatedPushButton::CQelGuiGfxTypeAnimatedPushButton(CQelGuiWidget* widget)
    : CQelGuiGfxTypePushButton(widget), m_Animation(2.0f)
{
}

template <typename T>
bool CQelGuiGfxTypeTextWidgetOf<T>::SetProperty(const SQelGuiProperty& property)
{
    return m_Paint.SetProperty(property) || SetEffects(property, m_Effects);
}

template <typename T>
void CQelGuiGfxTypeTextWidgetOf<T>::Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect)
{
    m_Paint.Draw(drawer, screenRect, widget.GetAlpha());
}

template class CQelGuiGfxTypeTextWidgetOf<CQelGuiTextWidget>;
template class CQelGuiGfxTypeTextWidgetOf<CQelGuiEditbox>;
template class CQelGuiGfxTypeTextWidgetOf<CQelGuiTextbox>;

CQelGuiGfxTypeEditbox::CQelGuiGfxTypeEditbox(CQelGuiWidget* widget)
    : CQelGuiGfxTypeTextWidgetOf(widget, 0), m_Settings{1.0f, 1.0f, 1.0f, 1.0f}
{
}

bool CQelGuiGfxTypeLine::SetProperty(const SQelGuiProperty& property)
{
    return SetEffects(property, m_Effects);
}

bool CQelGuiGfxTypePieSlice::SetProperty(const SQelGuiProperty& property)
{
    return SetEffects(property, m_Effects);
}

bool CQelGuiGfxTypeProgressBarBase::SetProperty(const SQelGuiProperty& property)
{
    const SGfxTokens& tokens = Tokens();
    if (property.m_Token == tokens.m_ProgressTexture)
        return GetGuiPropertyValue(property, m_Progress.m_Texture);
    if (property.m_Token == tokens.m_NoProgressTexture)
        return GetGuiPropertyValue(property, m_NoProgress.m_Texture);
    if (SetEffects(property, m_Effects))
        return true;
    // A colour paints the shown part.
    return m_Progress.SetProperty(property);
}

void CQelGuiGfxTypeProgressBarBase::Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect)
{
    m_NoProgress.Draw(drawer, screenRect, widget.GetAlpha());
    if (!m_Widget)
        return;
    const float fraction = m_Widget->GetFraction();
    SRectf shown = screenRect;
    shown.width *= fraction;
    if (m_Widget->IsInverted())
        shown.x += screenRect.width - shown.width;
    m_Progress.Draw(drawer, shown, widget.GetAlpha());
}

void RegisterGuiGfxTypes(CQelGuiFactory* factory)
{
    for (const SGfxTypeRow& row : kGfxTypeRows)
        factory->RegisterGfxType(LookupKeywordToken(row.m_Keyword), row.m_Create, row.m_Hook);
}
