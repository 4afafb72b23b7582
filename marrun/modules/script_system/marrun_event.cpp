#include "marrun_event.h"

#include "containers/qel_null_object.h"
#include "dynamic_description.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_event_option.h"
#include "marrun_idler.h"
#include "marrun_top_scope.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "script_scope.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kTokenBackground = 156;
constexpr int32_t kTokenSoundEffect = 276;
constexpr int32_t kTokenPicture = 464;
constexpr int32_t kTokenScriptedTrigger = 1103;
constexpr int32_t kTokenWeightMultiplier = 1310;
constexpr int32_t kTokenTrigger = 1311;
constexpr int32_t kTokenOnTriggerFail = 1482;
constexpr int32_t kTokenNamespace = 10160;
constexpr int32_t kTokenTitle = 10174;
constexpr int32_t kTokenDesc = 10175;
constexpr int32_t kTokenMajorTrigger = 10177;
constexpr int32_t kTokenMajor = 10179;
constexpr int32_t kTokenImmediate = 10182;
constexpr int32_t kTokenBorder = 10183;
constexpr int32_t kTokenEventsReloaded = 10206;
constexpr int32_t kTokenHidden = 10300;
constexpr int32_t kTokenAfter = 10430;

void ReportSecondDefinition(const char* label, CReader& reader)
{
    QEL_LOG_ERROR("There is more than one '%s' defined:%s", label, reader.GetErrorPosition().c_str());
}

// Makes the effect block on first use and reads the block into it; a value that is no block is reported and not
// read, so that the statements after it stay with the enclosing block.
void ReadEffectBlock(CReader& reader, CMarrunEffectBlock*& block, const char* label, uint16_t scopeType)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return;
    }
    if (block)
        ReportSecondDefinition(label, reader);
    else
        block = new CMarrunEffectBlock();
    block->Read(reader, scopeType);
}

// A decimal number as the C library's atoi reads it, clamped to 32 bits.
int64_t ParseEventNumber(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<long long>(value, INT_MIN, INT_MAX);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Events

CMarrunEvent::CMarrunEvent(uint16_t scopeType)
    : m_ScopeType(scopeType), m_WeightMultiplier(0), m_IsNull(IsConstructingNullObject())
{
}

CMarrunEvent::~CMarrunEvent()
{
    delete m_Title;
    delete m_Desc;
    delete m_Trigger;
    for (CMarrunEventOption* option : m_Options)
        delete option;
    delete m_Immediate;
    delete m_After;
    delete m_OnTriggerFail;
}

void CMarrunEvent::SetIdentity(int32_t id, const std::string& name)
{
    m_Id = id;
    m_Name = name;
}

bool CMarrunEvent::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenBackground: return reader.GetStringValue(m_Background);
    case kTokenBorder: return reader.GetStringValue(m_Border);
    case kTokenPicture: return reader.GetStringValue(m_Picture);
    case kTokenSoundEffect:
        if (std::strcmp(reader.GetValue().GetText(), "none") == 0)
        {
            m_NoSound = true;
            return true;
        }
        return reader.GetStringValue(m_SoundEffect);
    case kTokenTitle:
    case kTokenDesc:
    {
        CDynamicDescription*& description = key == kTokenTitle ? m_Title : m_Desc;
        if (description)
            ReportSecondDefinition(key == kTokenTitle ? "_Title" : "_Desc", reader);
        else
            description = new CDynamicDescription(m_ScopeType);
        return description->Read(reader);
    }
    case kTokenTrigger:
        if (m_Trigger)
            ReportSecondDefinition("_Trigger", reader);
        else
            m_Trigger = new CAndTrigger();
        // A second block adds its conditions to the first.
        m_Trigger->Read(reader, m_ScopeType);
        return true;
    case kTokenMajorTrigger:
        m_MajorTrigger.ClearChildren();
        m_MajorTrigger.Read(reader, m_ScopeType);
        return true;
    case kTokenMajor: return reader.GetBoolValue(m_Major);
    case kTokenHidden: return reader.GetBoolValue(m_Hidden);
    case kTokenWeightMultiplier: return ReadValueBlock(reader, m_WeightMultiplier);
    case kTokenImmediate: ReadEffectBlock(reader, m_Immediate, "_Immediate", m_ScopeType); return true;
    case kTokenAfter: ReadEffectBlock(reader, m_After, "_After", m_ScopeType); return true;
    case kTokenOnTriggerFail: ReadEffectBlock(reader, m_OnTriggerFail, "_OnTriggerFail", m_ScopeType); return true;
    default: return CPersistent::ReadMember(reader, key);
    }
}

bool CMarrunEvent::IsTriggered(const CMarrunTopScope& top) const
{
    return !m_Trigger || m_Trigger->Evaluate(top);
}

std::string CMarrunEvent::GetImmediateTooltip(const CMarrunTopScope& top) const
{
    std::string text;
    if (m_Immediate)
        m_Immediate->GetTooltipForScope(text, top);
    return text;
}

std::string CMarrunEvent::GetAfterTooltip(const CMarrunTopScope& top) const
{
    std::string text;
    if (m_After)
        m_After->GetTooltipForScope(text, top);
    return text;
}

std::string CMarrunEvent::GetOptionTooltip(const CMarrunTopScope& top, int32_t index) const
{
    if (index < 0 || index >= m_Options.GetSize())
    {
        QEL_LOG_ERROR("Event %s has no option %d", m_Name.c_str(), index);
        return std::string();
    }
    std::string text = m_Options[index]->GetTooltip(top);
    if (m_After)
        AppendTooltipLine(text, GetAfterTooltip(top));
    return text;
}

void CMarrunEvent::ExecuteOption(CMarrunTopScope& top, int32_t index) const
{
    if (index >= 0 && index < m_Options.GetSize())
        m_Options[index]->GetEffect().ExecuteForTopScope(top);
    if (m_After)
        m_After->ExecuteForTopScope(top);
}

std::string CMarrunEvent::GetTitleText(const CMarrunTopScope& top) const
{
    return m_Title ? m_Title->GetText(top, nullptr) : std::string();
}

std::string CMarrunEvent::GetDescText(const CMarrunTopScope& top, CQelArray<std::string>* usedKeys) const
{
    return m_Desc ? m_Desc->GetText(top, usedKeys) : std::string();
}

uint16_t CMarrunEvent::GetEffectsScopeType() const
{
    for (const CMarrunEffectBlock* block : {m_Immediate, m_After, m_OnTriggerFail})
    {
        if (block)
        {
            if (const uint16_t type = block->GetFirstChildScopeType())
                return type;
        }
    }
    for (const CMarrunEventOption* option : m_Options)
    {
        // Only the first child effect that names a scope type is asked.
        if (const uint16_t type = option->GetEffect().GetFirstChildScopeType())
            return type;
    }
    return m_ScopeType;
}

void CMarrunEvent::MakeEffectEvent(CMarrunEffectBlock* block, const std::string& file, int32_t line,
                                   const std::string& name, int32_t id)
{
    delete m_Immediate;
    m_Immediate = block;
    m_ScopeType = block->GetFirstChildScopeType();
    m_Hidden = true;
    m_NoSound = true;
    SetSourceLocation(file, line);
    SetIdentity(id, name);
}

void CMarrunEvent::SetSourceLocation(const std::string& file, int32_t line)
{
    m_SourceFile = file;
    m_SourceLine = line;
}

// ---------------------------------------------------------------------------------------------------------
// Reading files

class CMarrunEventManager::CEventFileReader : public CPersistent
{
public:
    CEventFileReader(CMarrunEventManager& manager, const std::string& path) : m_Manager(manager), m_Path(path) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == kTokenScriptedTrigger)
            return ReadScriptedTrigger(reader);
        if (key == kTokenNamespace)
            return ReadNamespace(reader);
        return ReadEvent(reader);
    }

    int32_t GetCount() const { return m_Count; }

private:
    bool ReadScriptedTrigger(CReader& reader)
    {
        if (reader.HasOperator())
        {
            reader.ReportErrorAndSkip("Expected the name of a scripted trigger");
            return false;
        }
        // The name stands in the lexer: resolved, it is handed back to be read as the definition's key.
        CLexer* lexer = reader.GetLexer();
        if (lexer->GetCurrentToken().m_Type == SCRIPT_TOKEN_END)
            return false;
        if (lexer->GetCurrentToken().GetText()[0] == '@')
            lexer->GetCurrentToken() = reader.ResolveValueToken();
        lexer->SetLookAhead(1);
        m_Manager.ReadScriptedTrigger(reader);
        return true;
    }

    bool ReadNamespace(CReader& reader)
    {
        std::string name;
        if (!reader.GetStringValue(name))
            return false;
        std::lock_guard<std::mutex> lock(m_Manager.m_Mutex);
        if (m_Manager.m_Namespaces.FindValue(name))
            return true;
        if (m_Manager.m_NextNamespaceBase > INT_MAX - kNamespaceIdStep - kMaxEventNumber)
        {
            QEL_LOG_ERROR("Too many event namespaces: '%s' gets no ids%s", name.c_str(),
                          reader.GetErrorPosition().c_str());
            return false;
        }
        auto entry = std::make_unique<SEventNamespace>(SEventNamespace{name, m_Manager.m_NextNamespaceBase});
        m_Manager.m_NamespaceList.Add(entry.get());
        m_Manager.m_Namespaces.FindOrInsert(name, std::move(entry));
        QEL_LOG(m_Manager.m_LogCategory, ">=== NAMESPACE > '%s' is set to #%d", name.c_str(),
                m_Manager.m_NextNamespaceBase);
        m_Manager.m_NextNamespaceBase += kNamespaceIdStep;
        return true;
    }

    bool ReadEvent(CReader& reader)
    {
        const std::string name(reader.GetKey().GetText(), static_cast<size_t>(reader.GetKey().GetTextLength()));
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportMalformedToken();
            return false;
        }
        // An event whose name gives no id is not kept: its id would collide with every other such event.
        if (m_Manager.GetEventId(name.c_str()) == 0)
        {
            QEL_LOG_ERROR("Event '%s' is skipped:%s", name.c_str(), reader.GetErrorPosition().c_str());
            reader.SkipIfBlock();
            return false;
        }
        const int32_t line = reader.GetLine();
        CMarrunEvent* event = m_Manager.CreateEvent(name.c_str());
        if (!event)
        {
            reader.SkipIfBlock();
            return false;
        }
        event->SetSourceLocation(reader.GetFileName(), line);
        event->Read(reader);
        ++m_Count;
        m_Manager.OnEventRead(event, m_Path);
        return true;
    }

    CMarrunEventManager& m_Manager;
    const std::string& m_Path;
    int32_t m_Count = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The manager

CMarrunEventManager::CMarrunEventManager(CMarrunEvent* nullEvent) : m_NullEvent(nullEvent)
{
    auto entry = std::make_unique<SEventNamespace>(SEventNamespace{kOnActionNamespace, kOnActionNamespaceBase});
    m_NamespaceList.Add(entry.get());
    m_Namespaces.FindOrInsert(std::string(kOnActionNamespace), std::move(entry));
}

CMarrunEventManager::~CMarrunEventManager() = default;

void CMarrunEventManager::ReadScriptedTrigger(CReader& reader)
{
    reader.ReadNext();
    reader.SkipIfBlock();
}

void CMarrunEventManager::LoadAllEvents()
{
    std::vector<std::string> names;
    VfsListFilesCached("events", names, ".txt", -1);
    for (const std::string& name : names)
        LoadEventFile("events/" + name);
    QEL_LOG(m_LogCategory, ">>> Total of : %d", GetEventCount());
}

void CMarrunEventManager::LoadEventFile(const std::string& path)
{
    CTextLexer lexer(path.c_str(), LEXER_MODE_TEXT);
    CReader reader(&lexer, false);
    CEventFileReader file(*this, path);
    // A stray "}" ends a block, not the file: reading goes on to the end of input.
    do
    {
        reader.ReadBlock(&file);
    } while (lexer.GetCurrentToken().m_Type != SCRIPT_TOKEN_END);
    QEL_LOG(m_LogCategory, "Events loaded %s' #%d", path.c_str(), file.GetCount());
}

void CMarrunEventManager::FinalizeEvents()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_NamespaceList.Clear();
        for (const auto& entry : m_Namespaces)
            m_NamespaceList.Add(entry.m_Value.get());
        std::stable_sort(m_NamespaceList.begin(), m_NamespaceList.end(),
                         [](const SEventNamespace* a, const SEventNamespace* b) { return a->m_BaseId < b->m_BaseId; });
        std::stable_sort(m_Events.begin(), m_Events.end(),
                         [](const CMarrunEvent* a, const CMarrunEvent* b) { return a->GetId() < b->GetId(); });
        auto index = std::make_unique<SIdIndex>();
        for (int32_t position = 0; position < m_Events.GetSize(); ++position)
        {
            CMarrunEvent* event = m_Events[position];
            // Of events sharing an id the first in order is found, as a search of the ordered ids would find it.
            if (!index->m_Events.FindOrInsert(event->GetId(), event).second)
                QEL_LOG_ERROR("Event %s and %s share the same id (after namespaces have been calculated)",
                              event->GetName().c_str(), m_Events[position - 1]->GetName().c_str());
        }
        m_IdIndex.store(index.get(), std::memory_order_release);
        m_IdIndexes.Add(std::move(index));
    }
    // Outside the lock: the idler's listeners may look events up.
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(kTokenEventsReloaded, 0, nullptr);
}

CMarrunEvent* CMarrunEventManager::GetEvent(int32_t id) const
{
    CMarrunEvent* event = FindHeldEvent(id);
    return event ? event : m_NullEvent;
}

CMarrunEvent* CMarrunEventManager::FindHeldEvent(int32_t id) const
{
    const SIdIndex* index = m_IdIndex.load(std::memory_order_acquire);
    if (!index)
        return nullptr;
    CMarrunEvent* const* event = index->m_Events.FindValue(id);
    return event ? *event : nullptr;
}

void CMarrunEventManager::AppendEvent(CMarrunEvent* event)
{
    // Under the lock: another thread may be looking an event up while the array grows.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.Add(event);
}

void CMarrunEventManager::DeleteEvents()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (CMarrunEvent* event : m_Events)
        delete event;
    m_Events.Clear();
    m_IdIndex.store(nullptr, std::memory_order_release);
}

int32_t CMarrunEventManager::GetEventCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events.GetSize();
}

CQelArray<SEventNamespace> CMarrunEventManager::GetNamespaces() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CQelArray<SEventNamespace> namespaces;
    for (const SEventNamespace* entry : m_NamespaceList)
        namespaces.Add(*entry);
    return namespaces;
}

int32_t CMarrunEventManager::GetEventId(const char* name) const
{
    return ComputeEventId(name, false);
}

int32_t CMarrunEventManager::GetOnActionEventId(const char* name) const
{
    return ComputeEventId(name, true);
}

int32_t CMarrunEventManager::ComputeEventId(const char* name, bool onAction) const
{
    const std::string text = name ? name : "";
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', start))
    {
        pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    pieces.push_back(text.substr(start));

    int64_t base = 0;
    const std::string* numberText = &text;
    if (pieces.size() == 2)
    {
        if (onAction)
            base = kOnActionNamespaceBase;
        else
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const std::unique_ptr<SEventNamespace>* found = m_Namespaces.FindValue(pieces[0]);
            base = found ? (*found)->m_BaseId : 0;
        }
        if (base == 0)
        {
            QEL_LOG_ERROR("'%s' does not have a valid namespace", text.c_str());
            return 0;
        }
        numberText = &pieces[1];
    }
    else if (pieces.size() != 1)
    {
        QEL_LOG_ERROR("Failed to split namespaced event ID, needs to be in the form of 'namespace.integer' was '%s'",
                      text.c_str());
        return 0;
    }

    const int64_t number = ParseEventNumber(*numberText);
    if (number == 0)
    {
        QEL_LOG_ERROR("'%s' is not a valid event ID, can't be 0", numberText->c_str());
        return 0;
    }
    // A negative number would reach into the ids of the namespace declared before.
    if (number < 0)
    {
        QEL_LOG_ERROR("'%s' is not a valid event ID, can't be negative", numberText->c_str());
        return 0;
    }
    if (number > kMaxEventNumber)
    {
        QEL_LOG_ERROR("'%s' is not a valid event ID, has to be < 10000", numberText->c_str());
        return 0;
    }
    return static_cast<int32_t>(base + number);
}
