// The drawing styles of widgets (gfx types) and the backgrounds drawn before a widget, in least form: a texture or a
// colour drawn through the drawer with the GUI's default effect, and the effect names a description asks for.
#pragma once

#include "containers/qel_refcount.h"
#include "math/qel_geometry.h"
#include "math/qel_vector.h"

#include <cstdint>
#include <string>

class CGfxTexture;
class CQelGuiDrawer;
class CQelGuiWidget;
struct SQelGuiOptimizedDesc;
struct SQelGuiProperty;
struct SQelGuiTexture;

// The effects a gfx type draws with: the shader file, the effect and its form for a disabled widget.
struct SQelGuiGfxEffects
{
    std::string m_ShaderFile;
    std::string m_Effect;
    std::string m_DisabledEffect;

    bool operator==(const SQelGuiGfxEffects& other) const = default;
};

// The four button states, each with its effects.
struct SQelGuiButtonEffects
{
    static constexpr int32_t kStateCount = 4;
    SQelGuiGfxEffects m_States[kStateCount];

    bool operator==(const SQelGuiButtonEffects& other) const = default;
};

class CQelGuiGfxType : public CQelRefCounted
{
public:
    virtual bool SetProperty(const SQelGuiProperty& property) { return false; }
    // Draws into the widget's screen rectangle; called on the render thread.
    virtual void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) {}
    virtual void AppendDebugText(std::string& text) {}
    virtual void OnScaleChanged(float effectiveScale) {}

    // The keyword token of the gfx type it was made as.
    int32_t GetToken() const { return m_Token; }
    void SetToken(int32_t token) { m_Token = token; }

private:
    int32_t m_Token = 0;
};

// A texture or a colour, tinted: what image sprites, buttons and backgrounds draw.
struct SQelGuiSpritePaint
{
    SQelGuiSpritePaint();
    SQelGuiSpritePaint(const SQelGuiSpritePaint& other);
    SQelGuiSpritePaint& operator=(const SQelGuiSpritePaint& other);
    ~SQelGuiSpritePaint();

    // "texture", "color", "tintcolor" and "alpha"; false for any other keyword.
    bool SetProperty(const SQelGuiProperty& property);
    // The texture times colour and tint, or the colour alone when no texture was loaded; nothing without either.
    void Draw(CQelGuiDrawer& drawer, const SRectf& rect, float alpha) const;
    CGfxTexture* GetTexture() const;

    CQelPtr<SQelGuiTexture> m_Texture;
    CVector4f m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    CVector4f m_Tint{1.0f, 1.0f, 1.0f, 1.0f};
    float m_Alpha = 1.0f;
    bool m_HasColor = false;
};

class CQelGuiGfxTypeBackground : public CQelRefCounted
{
public:
    explicit CQelGuiGfxTypeBackground(CQelGuiWidget* widget) : m_Widget(widget) {}

    // The sprite's keywords, "margin" (grows the drawn rectangle on every side) and the resolved "effect".
    virtual bool SetProperty(const SQelGuiProperty& property);
    virtual void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect);

    CQelGuiWidget* m_Widget;
    SQelGuiSpritePaint m_Paint;
    CVector2f m_Margin;
    SQelGuiGfxEffects m_Effects;
};

CQelGuiGfxTypeBackground* CreateGfxTypeBackground(CQelGuiWidget* widget);

// Puts the effects of a gfx type into an optimized description: "effect" names an effect of the GUI's shader file,
// "shaderfile" with "effectname" another file's effect, else the default effect name. The result replaces the
// "effect" property; "shaderfile" and "effectname" are removed. False, logged unless quiet, when no effect can be
// named.
bool ResolveGfxTypeEffects(SQelGuiOptimizedDesc& description, const char* defaultEffect, bool quiet,
                           SQelGuiGfxEffects& effects);
// A "background" block is drawn by a background gfx type: its effects are resolved into it.
void PrepareBackgroundDesc(SQelGuiOptimizedDesc& background);
