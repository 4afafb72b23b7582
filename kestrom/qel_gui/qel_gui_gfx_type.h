// The drawing style of a widget and the backgrounds drawn before it, in least form until the widget kinds bring
// their gfx types.
#pragma once

#include "containers/qel_refcount.h"
#include "math/qel_geometry.h"

#include <string>

class CQelGuiDrawer;
class CQelGuiWidget;
struct SQelGuiProperty;

class CQelGuiGfxType : public CQelRefCounted
{
public:
    virtual bool SetProperty(const SQelGuiProperty& property) { return false; }
    // Draws into the widget's screen rectangle; called on the render thread.
    virtual void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) {}
    virtual void AppendDebugText(std::string& text) {}
    virtual void OnScaleChanged(float effectiveScale) {}
};

class CQelGuiGfxTypeBackground : public CQelRefCounted
{
public:
    virtual bool SetProperty(const SQelGuiProperty& property) { return false; }
    virtual void Draw(CQelGuiDrawer& drawer, CQelGuiWidget& widget, const SRectf& screenRect) {}
};
