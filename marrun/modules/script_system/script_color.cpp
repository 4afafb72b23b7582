#include "script_color.h"

#include "event_target.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "math/qel_vector.h"
#include "named_color_database.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "trigger_description.h"
#include "trigger_registry.h"

namespace
{
uint32_t GetScopeColor(const CEventScope& scope)
{
    return scope.GetType() == SCOPE_TYPE_COLOR ? scope.m_Scope.m_Identity : CMarrunColor::OPAQUE_WHITE;
}

// Red, green and blue: the byte as a fraction of 255, truncated.
class CMarrunColorRedLink : public CMarrunColorLink
{
public:
    CMarrunColorRedLink() : CMarrunColorLink("red") {}
    CFixedPoint GetComponent(const CMarrunColor& color) const override
    {
        return CMarrunColor::ByteToFraction(color.GetRed());
    }
};

class CMarrunColorGreenLink : public CMarrunColorLink
{
public:
    CMarrunColorGreenLink() : CMarrunColorLink("green") {}
    CFixedPoint GetComponent(const CMarrunColor& color) const override
    {
        return CMarrunColor::ByteToFraction(color.GetGreen());
    }
};

class CMarrunColorBlueLink : public CMarrunColorLink
{
public:
    CMarrunColorBlueLink() : CMarrunColorLink("blue") {}
    CFixedPoint GetComponent(const CMarrunColor& color) const override
    {
        return CMarrunColor::ByteToFraction(color.GetBlue());
    }
};

// Hue, saturation and brightness: the parts of the colour's hue-saturation-value form.
enum class EHsvPart : int32_t
{
    Hue = 0,
    Saturation = 1,
    Value = 2,
};

template <EHsvPart TPart>
class CMarrunColorHsvLink : public CMarrunColorLink
{
public:
    using CMarrunColorLink::CMarrunColorLink;
    CFixedPoint GetComponent(const CMarrunColor& color) const override
    {
        CFixedPoint parts[3];
        color.GetHsv(parts[0], parts[1], parts[2]);
        return parts[static_cast<int32_t>(TPart)];
    }
};

using CMarrunColorHueLink = CMarrunColorHsvLink<EHsvPart::Hue>;
using CMarrunColorSaturationLink = CMarrunColorHsvLink<EHsvPart::Saturation>;
using CMarrunColorValueLink = CMarrunColorHsvLink<EHsvPart::Value>;

constexpr const char* kColorTriggerDocumentation =
    "Check if the scoped color is the same as another color. The right hand side can be either a hex, rgb, or hsv "
    "color,  or a named color, or another color scope.";
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Script colours

void CMarrunScriptColor::Write(CWriter& writer) const
{
    if (m_Text.empty())
        m_Color.Write(writer);
    else
        writer.WriteString(m_Text, true);
}

bool CMarrunScriptColor::Read(CReader& reader)
{
    const int32_t type = reader.GetValue().m_Type;
    if (type == SCRIPT_TOKEN_OPEN_BRACE || type == SCRIPT_TOKEN_RGB || type == SCRIPT_TOKEN_HSV ||
        type == SCRIPT_TOKEN_HEX)
    {
        m_Location.clear();
        m_Text.clear();
        m_Resolved = m_Color.Read(reader);
        return m_Resolved;
    }
    m_Location = reader.GetErrorPosition();
    if (!reader.GetStringValue(m_Text))
        return false;
    const CNamedColorDatabase* named = GetNamedColorDatabase();
    const CMarrunColor* color = named ? &named->FindColor(m_Text) : nullptr;
    if (color && color != &CNamedColorDatabase::GetDefaultColor())
    {
        m_Text = color->GetName();
        m_Color = *color;
        m_Resolved = true;
        m_Location.clear();
    }
    return true;
}

void CMarrunScriptColor::Resolve(const CMarrunTopScope& top)
{
    if (m_Resolved)
        return;
    CSavedEventTargets saved(&top);
    Evaluate(top.GetRoot(), nullptr, top, saved);
}

void CMarrunScriptColor::Evaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                  CSavedEventTargets& saved)
{
    if (m_Text.empty())
        return;
    CMarrunEventTarget target;
    target.ConstructFromText(m_Text.c_str(), &m_Location);
    const CEventScope result = target.Resolve(scope, prev, &top, &saved, &m_Location, false);
    if (result.GetType() != SCOPE_TYPE_COLOR)
    {
        QEL_LOG_ERROR("%s: Expected color, got %s", m_Location.c_str(), GetScopeTypeName(result.GetType()).c_str());
        return;
    }
    m_Color.SetColor(result.m_Scope.m_Identity);
    m_Resolved = true;
}

// ---------------------------------------------------------------------------------------------------------
// Links

CEventScope CMarrunColorLink::Resolve(const SLinkResolveContext& context) const
{
    const CFixedPoint component = GetComponent(CMarrunColor(GetScopeColor(context.m_Current)));
    return CEventScope{CScopeObjectReference::MakeValue(component), context.m_Current.m_From};
}

uint64_t CMarrunColorLink::GetInputScopes() const
{
    return ScopeTypeToMask(SCOPE_TYPE_COLOR);
}

uint64_t CMarrunColorLink::GetOutputScopes() const
{
    return ScopeTypeToMask(SCOPE_TYPE_VALUE);
}

void RegisterScriptColorLinks()
{
    // Made here rather than as statics of the file: the registration must not depend on the order in which the
    // files' static objects are built.
    static const CMarrunColorRedLink s_Red;
    static const CMarrunColorGreenLink s_Green;
    static const CMarrunColorBlueLink s_Blue;
    static const CMarrunColorHueLink s_Hue("hue");
    static const CMarrunColorSaturationLink s_Saturation("saturation");
    static const CMarrunColorValueLink s_Brightness("brightness");
    CMarrunLinkRegistry& registry = GetLinkRegistry();
    for (const CMarrunLinkBehavior* link : std::initializer_list<const CMarrunLinkBehavior*>{
             &s_Red, &s_Green, &s_Blue, &s_Hue, &s_Saturation, &s_Brightness})
        registry.RegisterLinkBehavior(link);
}

// ---------------------------------------------------------------------------------------------------------
// The trigger

CMarrunColorTrigger::CMarrunColorTrigger() : m_Color(CNamedColorDatabase::GetDefaultColor())
{
}

void CMarrunColorTrigger::Read(CReader& reader, uint16_t scopeType)
{
    if (m_Location.empty())
        m_Location = reader.GetErrorPosition();
    if (!m_Color.Read(reader))
        ReportReadFailure(reader);
}

bool CMarrunColorTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                     CSavedEventTargets& saved) const
{
    if (scope.GetType() != SCOPE_TYPE_COLOR)
    {
        ReportError("Incorrect scope type for color trigger");
        return false;
    }
    // A copy: evaluation of shared script data writes nothing.
    CMarrunScriptColor color = m_Color;
    if (!color.IsResolved())
        color.Evaluate(scope, prev, top, saved);
    return color.GetColor().GetColor() == scope.m_Scope.m_Identity;
}

std::string CMarrunColorTrigger::GetTooltipLine(const CEventScope& scope, const CEventScope* prev,
                                                const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                                int32_t indent) const
{
    const CMarrunColor& color = m_Color.GetColor();
    const CVector4f sample(color.GetRed() / 255.0f, color.GetGreen() / 255.0f, color.GetBlue() / 255.0f,
                           color.GetAlpha() / 255.0f);
    return LocalizeWithTwoTexts(negate ? "MARRUN_COLOR_TRIGGER_NOT" : "MARRUN_COLOR_TRIGGER", "NAME", m_Color.GetText(),
                                "EXAMPLE", MakeColoredText(sample, LocalizeKey("MARRUN_COLOR_EXAMPLE")));
}

void CMarrunColorTrigger::AddDescriptionValues(const CEventScope& scope, const CEventScope* prev,
                                               const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                               STriggerDescriptionRecord& record) const
{
    record.m_Subject = scope.m_Scope;
}

void RegisterScriptColorTrigger()
{
    RegisterTrigger("is_color", new CTriggerEntry<CMarrunColorTrigger>(kColorTriggerDocumentation));
}
