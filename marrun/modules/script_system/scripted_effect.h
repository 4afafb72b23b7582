// The effects that an effect block makes for keys that are no keywords: the use of a scripted effect template, whose
// text is expanded with the use's arguments into the effect's own children while the script is read, and a context
// effect, a block under a chain of scope links that runs its children in the scope the chain reaches.
#pragma once

#include "containers/qel_array.h"
#include "event_target.h"
#include "marrun_effect.h"
#include "script_argument.h"

#include <string>

// name = { ARGUMENT = value ... } or name = yes: at run time an ordinary block of the expanded effects.
class CMarrunScriptedEffect : public CMarrunEffect
{
public:
    explicit CMarrunScriptedEffect(const CMarrunScriptedEffectTemplate* scriptTemplate);

    // The arguments of a block (a plain value gives none), then the expansion read as the children.
    void Read(CReader& reader, uint16_t scopeType) override;
    // False, reported, when the template is no longer valid.
    bool PostValidate() override;
    std::string GetName() const override { return std::string(); }
    bool IsInterfaceEffect() const override { return true; }
    bool IsScriptedEffect() const override { return true; }
    // A block: it draws what its children draw.
    bool UsesRandomState() const override { return AnyChildUsesRandomState(); }

    const CMarrunScriptedEffectTemplate* GetTemplate() const { return m_Template; }
    const CQelArray<SScriptArgumentValue>& GetArguments() const { return m_Arguments; }

private:
    const CMarrunScriptedEffectTemplate* m_Template;
    CQelArray<SScriptArgumentValue> m_Arguments;
};

// chain = { effects }: the children run, show and describe themselves in the scope the chain resolves to.
class CMarrunContextEffect : public CMarrunEffect
{
public:
    CMarrunContextEffect(const std::string& chain, const std::string& location);

    // The children are read in the scope the chain reaches.
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool IsTooltipIndented() const override { return false; }
    // The scopes the chain can start from.
    uint64_t GetScopeMask() const override;
    // The lowest type the chain can reach.
    uint16_t GetTargetScopeType() const override;
    void CheckScope(uint16_t scopeType) const override;
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    void DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                          CEffectDescriptionVisitorInterface& visitor) const override;
    void CollectTargets(const SScopeContext& context, CQelArray<CScopeObjectReference>& targets) const override;
    int32_t CountTargets(const SScopeContext& context) const override;
    std::string GetName() const override { return std::string(); }
    bool IsInterfaceEffect() const override { return true; }
    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    std::string GetTooltipLine(const SScopeContext&, SRandomState&, bool&) const override { return std::string(); }
    bool UsesRandomState() const override { return AnyChildUsesRandomState(); }

    const CMarrunEventTarget& GetTarget() const { return m_Target; }

private:
    // The scope the chain reaches from the context's current scope; the unset scope when it fails (its links say
    // why, unless quiet).
    CEventScope ResolveTarget(const SScopeContext& context, bool quiet) const;

    CMarrunEventTarget m_Target;
};
