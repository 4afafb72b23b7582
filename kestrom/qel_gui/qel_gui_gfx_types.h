// The engine's gfx types in least form: each bound to the widget class it draws, drawing a texture or a colour
// through the drawer.
#pragma once

#include "qel_gui_gfx_type.h"
#include "qel_gui_widgets.h"

// A gfx type bound to one widget class; it holds no widget when the widget is of another class.
template <typename T>
class CQelGuiGfxTypeWidget : public CQelGuiGfxType
{
public:
    explicit CQelGuiGfxTypeWidget(CQelGuiWidget* widget) : m_Widget(dynamic_cast<T*>(widget)) {}
    T* GetWidget() const { return m_Widget; }

protected:
    T* m_Widget;
};

class CQelGuiGfxTypeImageSprite : public CQelGuiGfxTypeWidget<CQelGuiWidget>
{
public:
    using CQelGuiGfxTypeWidget::CQelGuiGfxTypeWidget;

    bool SetProperty(const SQelGuiProperty& property) override;
    void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) override;
    void AppendDebugText(std::string& text) override;
    void SetColor(const CVector4f& color);
    void SetTintColor(const CVector4f& color);

    SQelGuiSpritePaint m_Paint;
    SQelGuiGfxEffects m_Effects;
};

class CQelGuiGfxTypeProportionallyStretchedIcon : public CQelGuiGfxTypeImageSprite
{
public:
    using CQelGuiGfxTypeImageSprite::CQelGuiGfxTypeImageSprite;
};

class CQelGuiGfxTypeWindow : public CQelGuiGfxTypeImageSprite
{
public:
    using CQelGuiGfxTypeImageSprite::CQelGuiGfxTypeImageSprite;
};

class CQelGuiGfxTypeButtonBase : public CQelGuiGfxTypeWidget<CQelGuiButtonBase>
{
public:
    using SButtonEffects = SQelGuiButtonEffects;
    using CQelGuiGfxTypeWidget::CQelGuiGfxTypeWidget;

    bool SetProperty(const SQelGuiProperty& property) override;
    void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) override;

    SQelGuiSpritePaint m_Paint;
    SButtonEffects m_Effects;
};

class CQelGuiGfxTypePushButton : public CQelGuiGfxTypeButtonBase
{
public:
    using CQelGuiGfxTypeButtonBase::CQelGuiGfxTypeButtonBase;
};

class CQelGuiGfxTypeFramedPushButton : public CQelGuiGfxTypePushButton
{
public:
    explicit CQelGuiGfxTypeFramedPushButton(CQelGuiWidget* widget);
    // Up, over, down, disabled.
    int32_t m_Frames[4];
};

class CQelGuiGfxTypeAnimatedPushButton : public CQelGuiGfxTypePushButton
{
public:
    explicit CQelGuiGfxTypeAnimatedPushButton(CQelGuiWidget* widget);
    float m_Animation;
};

class CQelGuiGfxTypeCheckButton : public CQelGuiGfxTypePushButton
{
public:
    using CQelGuiGfxTypePushButton::CQelGuiGfxTypePushButton;
};

// Text is drawn by the text widgets' own drawing; the gfx type draws the box behind it.
template <typename T>
class CQelGuiGfxTypeTextWidgetOf : public CQelGuiGfxTypeWidget<T>
{
public:
    CQelGuiGfxTypeTextWidgetOf(CQelGuiWidget* widget, int32_t mode) : CQelGuiGfxTypeWidget<T>(widget), m_Mode(mode) {}

    bool SetProperty(const SQelGuiProperty& property) override;
    void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) override;

    SQelGuiSpritePaint m_Paint;
    SQelGuiGfxEffects m_Effects;
    int32_t m_Mode;
};

class CQelGuiGfxTypeTextWidget : public CQelGuiGfxTypeTextWidgetOf<CQelGuiTextWidget>
{
public:
    using CQelGuiGfxTypeTextWidgetOf::CQelGuiGfxTypeTextWidgetOf;
};

class CQelGuiGfxTypeEditbox : public CQelGuiGfxTypeTextWidgetOf<CQelGuiEditbox>
{
public:
    explicit CQelGuiGfxTypeEditbox(CQelGuiWidget* widget);
    float m_Settings[4];
};

class CQelGuiGfxTypeTextbox : public CQelGuiGfxTypeTextWidgetOf<CQelGuiTextbox>
{
public:
    explicit CQelGuiGfxTypeTextbox(CQelGuiWidget* widget) : CQelGuiGfxTypeTextWidgetOf(widget, 0) {}
};

class CQelGuiGfxTypeLine : public CQelGuiGfxTypeWidget<CQelGuiLine>
{
public:
    using CQelGuiGfxTypeWidget::CQelGuiGfxTypeWidget;
    bool SetProperty(const SQelGuiProperty& property) override;

    SQelGuiGfxEffects m_Effects;
};

class CQelGuiGfxTypeNodeLine : public CQelGuiGfxTypeLine
{
public:
    using CQelGuiGfxTypeLine::CQelGuiGfxTypeLine;
};

class CQelGuiGfxTypePieSlice : public CQelGuiGfxTypeWidget<CQelGuiPieSlice>
{
public:
    using CQelGuiGfxTypeWidget::CQelGuiGfxTypeWidget;
    bool SetProperty(const SQelGuiProperty& property) override;

    SQelGuiGfxEffects m_Effects;
};

// "noprogresstexture" under the whole bar, "progresstexture" over the shown part.
class CQelGuiGfxTypeProgressBarBase : public CQelGuiGfxTypeWidget<CQelGuiProgressBar>
{
public:
    using CQelGuiGfxTypeWidget::CQelGuiGfxTypeWidget;
    bool SetProperty(const SQelGuiProperty& property) override;
    void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) override;

    SQelGuiSpritePaint m_Progress;
    SQelGuiSpritePaint m_NoProgress;
    SQelGuiGfxEffects m_Effects;
};

class CQelGuiGfxTypeProgressBar : public CQelGuiGfxTypeProgressBarBase
{
public:
    using CQelGuiGfxTypeProgressBarBase::CQelGuiGfxTypeProgressBarBase;
};

class CQelGuiGfxTypeFrameProgressBar : public CQelGuiGfxTypeProgressBarBase
{
public:
    using CQelGuiGfxTypeProgressBarBase::CQelGuiGfxTypeProgressBarBase;
};
