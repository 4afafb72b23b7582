// Dynamic descriptions: the title and desc texts of events, chosen when they are shown. A description is a plain
// localisation key or a tree of descriptions guarded by triggers, of which the valid ones (or the first valid one)
// give their texts.
#pragma once

#include "containers/qel_array.h"
#include "marrun_trigger.h"
#include "parser/persistent.h"
#include "qel_deterministic_random.h"
#include "script_switch.h"

#include <cstdint>
#include <string>

class CMarrunTopScope;

// The text of a localisation key for a top scope: its [statement] parts see the top scope as "SCOPE" and its root
// as "ROOT", and may start with the names of the top scope's saved scopes.
std::string LocalizeForTopScope(const std::string& key, const CMarrunTopScope& top);
// The same in a scope of an execution: also "THIS" the current scope, "PREV" the previous one and "SCOPES" the
// scratch of saved targets, when given.
std::string LocalizeForScope(const std::string& key, const CMarrunTopScope& top, const CEventScope* current,
                             const CEventScope* prev, const CSavedEventTargets* saved);

class CDynamicDescription : public CPersistent
{
public:
    // A block of descriptions: every child appends its own text.
    class CBaseDesc : public CPersistent
    {
    public:
        explicit CBaseDesc(uint16_t scopeType) : m_ScopeType(scopeType) {}
        ~CBaseDesc() override;
        CBaseDesc(const CBaseDesc&) = delete;
        CBaseDesc& operator=(const CBaseDesc&) = delete;

        bool ReadMember(CReader& reader, int32_t key) override;
        // Appends the description's text; the random state serves every random choice of the text.
        virtual void AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                                CQelArray<std::string>* usedKeys) const;
        // Whether any child is valid.
        virtual bool IsValid(const CMarrunTopScope& top) const;

        const CQelArray<CBaseDesc*>& GetChildren() const { return m_Children; }

    protected:
        CQelArray<CBaseDesc*> m_Children;
        uint16_t m_ScopeType;
    };

    // A key, or a nested block, shown when its trigger holds.
    class CSingleDesc : public CBaseDesc
    {
    public:
        CSingleDesc(uint16_t scopeType, const std::string& key) : CBaseDesc(scopeType), m_Key(key) {}
        ~CSingleDesc() override;

        bool ReadMember(CReader& reader, int32_t key) override;
        void AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                        CQelArray<std::string>* usedKeys) const override;
        bool IsValid(const CMarrunTopScope& top) const override;

        const std::string& GetKey() const { return m_Key; }

    private:
        CBaseDesc* m_Block = nullptr;
        std::string m_Key;
        CAndTrigger m_Trigger;
    };

    // Only the first valid child gives its text.
    class CFirstValidDesc : public CBaseDesc
    {
    public:
        using CBaseDesc::CBaseDesc;
        void AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                        CQelArray<std::string>* usedKeys) const override;
    };

    // Several valid children chosen at random, each at most once, in the order picked.
    class CRandomValidDesc : public CBaseDesc
    {
    public:
        using CBaseDesc::CBaseDesc;
        bool ReadMember(CReader& reader, int32_t key) override;
        void AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                        CQelArray<std::string>* usedKeys) const override;

        int32_t GetCount() const { return m_Count; }

    private:
        int32_t m_Count = 1;
    };

    // The value of a case or of the fallback of a switch desc: a key or a block.
    struct SSwitchDescKey
    {
        SSwitchDescKey() = default;
        SSwitchDescKey(const SSwitchDescKey&) = delete;
        SSwitchDescKey& operator=(const SSwitchDescKey&) = delete;
        ~SSwitchDescKey();

        std::string m_Key;
        CBaseDesc* m_Block = nullptr;
    };

    // The text of the case a script switch chooses; always valid.
    class CSwitchDesc : public CBaseDesc, public CMarrunScriptSwitchShared<SSwitchDescKey>
    {
    public:
        using CBaseDesc::CBaseDesc;
        bool ReadMember(CReader& reader, int32_t key) override;
        void AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                        CQelArray<std::string>* usedKeys) const override;
        bool IsValid(const CMarrunTopScope& top) const override { return true; }
    };

    explicit CDynamicDescription(uint16_t scopeType) : m_ScopeType(scopeType) {}
    ~CDynamicDescription() override;
    CDynamicDescription(const CDynamicDescription&) = delete;
    CDynamicDescription& operator=(const CDynamicDescription&) = delete;

    // Reads the value of the statement: a key, or a block.
    bool Read(CReader& reader) override;
    // The text for the top scope; the keys whose texts were used are appended to the list when one is given.
    std::string GetText(const CMarrunTopScope& top, CQelArray<std::string>* usedKeys) const;

    const CBaseDesc* GetRoot() const { return m_Root; }

private:
    uint16_t m_ScopeType;
    CBaseDesc* m_Root = nullptr;
};
