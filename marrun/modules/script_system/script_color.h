// Colours in script: a constant colour, a named colour, or an expression that yields a colour scope when it is
// evaluated; the links that take a colour scope to one of its channels; and the trigger that compares colours.
#pragma once

#include "link_registry.h"
#include "marrun_color.h"
#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

class CMarrunScriptColor : public CPersistent
{
public:
    CMarrunScriptColor() = default;
    explicit CMarrunScriptColor(const CMarrunColor& color) : m_Color(color) {}

    // A named colour by its name, an expression as its text, a constant in its own form.
    void Write(CWriter& writer) const override;
    // The value of the current statement: "{", rgb, hsv or hex is a constant; a text is a named colour or else an
    // expression, kept unresolved.
    bool Read(CReader& reader) override;

    // Evaluates an unresolved expression once, in the top scope's root.
    void Resolve(const CMarrunTopScope& top);
    // The first evaluation that yields a colour fixes it; anything else is logged and changes nothing.
    void Evaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved);

    const CMarrunColor& GetColor() const { return m_Color; }
    const std::string& GetText() const { return m_Text; }
    const std::string& GetLocation() const { return m_Location; }
    bool IsResolved() const { return m_Resolved; }

private:
    std::string m_Location;
    std::string m_Text;
    CMarrunColor m_Color;
    bool m_Resolved = false;
};

// A link from a colour scope to a value: one channel, as thousandths.
class CMarrunColorLink : public CMarrunLinkBehavior
{
public:
    explicit CMarrunColorLink(const char* keyword) : CMarrunLinkBehavior(keyword, false, false) {}

    CEventScope Resolve(const SLinkResolveContext& context) const override;
    uint64_t GetInputScopes() const override;
    uint64_t GetOutputScopes() const override;
    virtual CFixedPoint GetComponent(const CMarrunColor& color) const = 0;
};

// "is_color = <colour>": whether the current colour scope holds exactly that colour, alpha included.
class CMarrunColorTrigger : public CMarrunTrigger
{
public:
    CMarrunColorTrigger();

    void Read(CReader& reader, uint16_t scopeType) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string GetTooltipLine(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                               CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    // The colour scope is the record's subject.
    void AddDescriptionValues(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                              CSavedEventTargets& saved, bool negate, STriggerDescriptionRecord& record) const override;

    const CMarrunScriptColor& GetScriptColor() const { return m_Color; }

private:
    CMarrunScriptColor m_Color;
};
