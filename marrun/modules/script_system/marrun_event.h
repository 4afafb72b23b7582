// Events: the scripted story beats of the game, read from every file under "events" and reached everywhere else by
// a numeric id derived from the event's namespaced name. The manager reads the files, hands out the ids and finds
// events by id; the game derives its own manager and event, which decide how events are made, fired and saved.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"
#include "marrun_trigger.h"
#include "mean_time_to_happen.h"
#include "parser/persistent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CDynamicDescription;
class CMarrunEffectBlock;
class CMarrunEventOption;
class CMarrunTopScope;

// Event numbers within a namespace: 1 to 9,999.
constexpr int32_t kMaxEventNumber = 9999;
constexpr int32_t kFirstNamespaceBase = 1000000;
constexpr int32_t kNamespaceIdStep = 10000;
constexpr int32_t kOnActionNamespaceBase = 990000;
constexpr const char* kOnActionNamespace = "on_action_namespace";

struct SEventNamespace
{
    std::string m_Name;
    int32_t m_BaseId = 0;
};

class CMarrunEvent : public CPersistent
{
public:
    explicit CMarrunEvent(uint16_t scopeType);
    ~CMarrunEvent() override;
    CMarrunEvent(const CMarrunEvent&) = delete;
    CMarrunEvent& operator=(const CMarrunEvent&) = delete;

    bool ReadMember(CReader& reader, int32_t key) override;
    // False only for a null event.
    bool IsValid() const { return !m_IsNull; }
    // True without a trigger.
    virtual bool IsTriggered(const CMarrunTopScope& top) const;
    virtual std::string GetImmediateTooltip(const CMarrunTopScope& top) const;
    // The option's own text, then the after effect's; the index must name an option.
    virtual std::string GetOptionTooltip(const CMarrunTopScope& top, int32_t index) const;
    virtual std::string GetAfterTooltip(const CMarrunTopScope& top) const;

    // The option's effects when the index names one, then in every case the after effect.
    void ExecuteOption(CMarrunTopScope& top, int32_t index) const;
    std::string GetTitleText(const CMarrunTopScope& top) const;
    // The keys whose texts were used are appended to the list when one is given.
    std::string GetDescText(const CMarrunTopScope& top, CQelArray<std::string>* usedKeys) const;
    // The scope type of the first effect block that names one, else the event's own.
    uint16_t GetEffectsScopeType() const;
    void SetSourceLocation(const std::string& file, int32_t line);
    // An on-action's effect block as a hidden event of its own: the block becomes the immediate effect.
    void MakeEffectEvent(CMarrunEffectBlock* block, const std::string& file, int32_t line, const std::string& name,
                         int32_t id);

    void SetIdentity(int32_t id, const std::string& name);
    int32_t GetId() const { return m_Id; }
    const std::string& GetName() const { return m_Name; }
    uint16_t GetScopeType() const { return m_ScopeType; }
    void SetScopeType(uint16_t scopeType) { m_ScopeType = scopeType; }
    const std::string& GetBackground() const { return m_Background; }
    const std::string& GetBorder() const { return m_Border; }
    const std::string& GetSoundEffect() const { return m_SoundEffect; }
    const std::string& GetPicture() const { return m_Picture; }
    const CDynamicDescription* GetTitle() const { return m_Title; }
    const CDynamicDescription* GetDesc() const { return m_Desc; }
    const CAndTrigger* GetTrigger() const { return m_Trigger; }
    const CAndTrigger& GetMajorTrigger() const { return m_MajorTrigger; }
    // Takes the option.
    void AddOption(CMarrunEventOption* option) { m_Options.Add(option); }
    const CQelArray<CMarrunEventOption*>& GetOptions() const { return m_Options; }
    const CMarrunMeanTimeToHappen& GetWeightMultiplier() const { return m_WeightMultiplier; }
    const CMarrunEffectBlock* GetImmediate() const { return m_Immediate; }
    const CMarrunEffectBlock* GetAfter() const { return m_After; }
    const CMarrunEffectBlock* GetOnTriggerFail() const { return m_OnTriggerFail; }
    const std::string& GetSourceFile() const { return m_SourceFile; }
    int32_t GetSourceLine() const { return m_SourceLine; }
    bool IsMajor() const { return m_Major; }
    bool IsHidden() const { return m_Hidden; }
    bool HasNoSound() const { return m_NoSound; }

protected:
    int32_t m_Id = 0;
    std::string m_Name;
    uint16_t m_ScopeType;
    std::string m_Background;
    std::string m_Border;
    std::string m_SoundEffect;
    std::string m_Picture;
    CDynamicDescription* m_Title = nullptr;
    CDynamicDescription* m_Desc = nullptr;
    CAndTrigger* m_Trigger = nullptr;
    CAndTrigger m_MajorTrigger;
    CQelArray<CMarrunEventOption*> m_Options;
    CMarrunMeanTimeToHappen m_WeightMultiplier;
    CMarrunEffectBlock* m_Immediate = nullptr;
    CMarrunEffectBlock* m_After = nullptr;
    CMarrunEffectBlock* m_OnTriggerFail = nullptr;
    std::string m_SourceFile;
    int32_t m_SourceLine = 0;
    bool m_Major = false;
    bool m_Hidden = false;
    bool m_NoSound = false;
    bool m_IsNull;
};

class CMarrunEventManager
{
public:
    // The null event is what GetEvent gives for an unknown id; it stays the caller's.
    explicit CMarrunEventManager(CMarrunEvent* nullEvent);
    virtual ~CMarrunEventManager();
    CMarrunEventManager(const CMarrunEventManager&) = delete;
    CMarrunEventManager& operator=(const CMarrunEventManager&) = delete;

    // Called only with names whose id is valid. The game's manager rebuilds an event it holds under that id in
    // place (FindHeldEvent) and appends any other (AppendEvent); either way it sets the id and the name.
    virtual CMarrunEvent* CreateEvent(const char* name) = 0;
    // "scripted_trigger name = { ... }" in an event file, with the reader before the name's statement; the base
    // skips the definition.
    virtual void ReadScriptedTrigger(CReader& reader);
    // After each event has been read.
    virtual void OnEventRead(CMarrunEvent* event, const std::string& path) = 0;

    // Every ".txt" file under "events", at any depth. FinalizeEvents is the caller's.
    void LoadAllEvents();
    void LoadEventFile(const std::string& path);
    // Orders events and namespaces, rebuilds the id index, reports duplicate ids and tells the idler.
    void FinalizeEvents();
    // Never null: the null event for an id no event has. Events made since the last FinalizeEvents are not found.
    CMarrunEvent* GetEvent(int32_t id) const;
    // 0, with an error line, for an invalid name.
    int32_t GetEventId(const char* name) const;
    // The id of a generated on-action event name: its namespace part is not looked up.
    int32_t GetOnActionEventId(const char* name) const;

    int32_t GetEventCount() const;
    CMarrunEvent* GetNullEvent() const { return m_NullEvent; }
    // The namespaces in order of their bases (after FinalizeEvents).
    CQelArray<SEventNamespace> GetNamespaces() const;
    void SetLogCategory(uint32_t category) { m_LogCategory = category; }

protected:
    // The event held under the id since the last FinalizeEvents, or null.
    CMarrunEvent* FindHeldEvent(int32_t id) const;
    // Takes the event.
    void AppendEvent(CMarrunEvent* event);
    const CQelArray<CMarrunEvent*>& GetEvents() const { return m_Events; }
    // Deletes every event; for the game manager's destructor.
    void DeleteEvents();

private:
    // GetEventId and GetOnActionEventId: the namespace base plus the number, 0 with an error line.
    int32_t ComputeEventId(const char* name, bool onAction) const;
    // The statements of one file.
    class CEventFileReader;

    // The event of each id as FinalizeEvents left them; never changed once published.
    struct SIdIndex
    {
        CQelUnorderedMap<int32_t, CMarrunEvent*> m_Events;
    };

    CQelArray<CMarrunEvent*> m_Events;
    // Lookups read the published index without a lock. An index is replaced only by FinalizeEvents (start-up and
    // reloads), and a replaced one stays until the manager goes, since a lookup may still be searching it.
    std::atomic<const SIdIndex*> m_IdIndex{nullptr};
    CQelArray<std::unique_ptr<SIdIndex>> m_IdIndexes;
    // Values held by pointer: the list points at them, and the table moves its entries when it grows.
    CQelUnorderedMap<std::string, std::unique_ptr<SEventNamespace>> m_Namespaces;
    CQelArray<SEventNamespace*> m_NamespaceList;
    int32_t m_NextNamespaceBase = kFirstNamespaceBase;
    mutable std::mutex m_Mutex;
    CMarrunEvent* m_NullEvent;
    uint32_t m_LogCategory = 0;
};
