// Mean time to happen: a base value and an ordered list of value modifiers, each of which may change the running
// value. Event weights, AI chances and every other weight that scripts compute per scope use it.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"
#include "script_scope.h"
#include "script_value.h"

#include <cstdint>
#include <string>

class CMarrunTopScope;
class CReader;
class CSavedEventTargets;

class CValueModifier
{
public:
    CValueModifier() = default;
    virtual ~CValueModifier() = default;
    CValueModifier(const CValueModifier&) = delete;
    CValueModifier& operator=(const CValueModifier&) = delete;

    // Reads the modifier's block; the location is taken first.
    virtual void Read(CReader& reader, uint16_t scopeType);
    // "desc" sets the tooltip key; any other key is logged and skipped.
    virtual void ReadMember(CReader& reader, int32_t key, uint16_t scopeType);
    virtual void AfterRead() {}
    virtual void WriteTooltip(std::string& out, const CEventScope& scope, const CEventScope* prev,
                              const CMarrunTopScope& top, CSavedEventTargets& saved) const = 0;
    // In the top scope's root with a fresh scratch.
    void GetTooltip(std::string& out, const CMarrunTopScope& top) const;
    // Changes the value in place; whether the modifier applied.
    virtual bool Apply(CFixedPoint& value, const CEventScope& scope, const CEventScope* prev,
                       const CMarrunTopScope& top, CSavedEventTargets& saved) const = 0;
    bool ApplyInTopScope(CFixedPoint& value, const CMarrunTopScope& top) const;

    const std::string& GetDesc() const { return m_Desc; }
    const std::string& GetLocation() const { return m_Location; }

protected:
    std::string m_Desc;
    std::string m_Location;
};

// The clamps "min" (kind 1: raises the value to the clamp) and "max" (kind 0: lowers it), written as a value or as a
// block with "value" and "desc". They bound the value at their own place in the list only.
template <int32_t TKind>
class CClampingValueModifier : public CValueModifier
{
public:
    void Read(CReader& reader, uint16_t scopeType) override;
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    void WriteTooltip(std::string& out, const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                      CSavedEventTargets& saved) const override;
    bool Apply(CFixedPoint& value, const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
               CSavedEventTargets& saved) const override;

    const CMarrunScriptValue<CFixedPoint>& GetValue() const { return m_Value; }

private:
    CFixedPoint EvaluateClamp(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                              CSavedEventTargets& saved) const;

    CMarrunScriptValue<CFixedPoint> m_Value;
};

using CMinValueModifier = CClampingValueModifier<1>;
using CMaxValueModifier = CClampingValueModifier<0>;

// Makers of the game's own modifiers ("modifier", "always_modifier", ...): null for a key they do not know.
using TValueModifierCreator = CValueModifier* (*)(CReader& reader, int32_t key, uint16_t scopeType);

// The script system's own modifier kinds: min, max and scripted modifiers; null for any other key.
CValueModifier* CreateValueModifier(CReader& reader, int32_t key, uint16_t scopeType);

class CMarrunMeanTimeToHappen : public CPersistent
{
public:
    explicit CMarrunMeanTimeToHappen(uint16_t scopeType);
    ~CMarrunMeanTimeToHappen() override;
    CMarrunMeanTimeToHappen(const CMarrunMeanTimeToHappen&) = delete;
    CMarrunMeanTimeToHappen& operator=(const CMarrunMeanTimeToHappen&) = delete;
    // The modifiers move with the value.
    CMarrunMeanTimeToHappen(CMarrunMeanTimeToHappen&& other);
    CMarrunMeanTimeToHappen& operator=(CMarrunMeanTimeToHappen&& other);

    bool ReadMember(CReader& reader, int32_t key) override;
    // Makes a modifier for the key and appends it; false when no modifier kind knows the key.
    virtual bool ReadModifier(CReader& reader, int32_t key);

    // In the top scope's root with a fresh scratch.
    CFixedPoint Evaluate(const CMarrunTopScope& top) const;
    CFixedPoint EvaluateInContext(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                  CSavedEventTargets& saved) const;
    // The base line (under the key, "BASE_COLON" when empty) and every modifier's line.
    std::string GetBreakdownText(const CMarrunTopScope& top, const std::string& baseKey) const;

    CFixedPoint GetBase() const { return m_Base; }
    void SetBase(CFixedPoint base) { m_Base = base; }
    const CQelArray<CValueModifier*>& GetModifiers() const { return m_Modifiers; }
    uint16_t GetScopeType() const { return m_ScopeType; }

protected:
    // The keys that set the base; false for any other key.
    bool ReadBaseMember(CReader& reader, int32_t key);

    CFixedPoint m_Base = CFixedPoint::FromInt(1);
    CQelArray<CValueModifier*> m_Modifiers;
    uint16_t m_ScopeType;
};

// The AI's chance of an option: a mean time to happen with a factor of its own.
class CAIMTTHChance : public CMarrunMeanTimeToHappen
{
public:
    using CMarrunMeanTimeToHappen::CMarrunMeanTimeToHappen;

    // "factor" sets the chance's own factor; every other key as the mean time to happen reads it.
    bool ReadMember(CReader& reader, int32_t key) override;

    CFixedPoint GetFactor() const { return m_Factor; }

private:
    CFixedPoint m_Factor = CFixedPoint::FromInt(1);
};

// Adds a line to a tooltip text: a line break first unless the text is empty or already ends in one.
void AppendTooltipLine(std::string& text, const std::string& line);
