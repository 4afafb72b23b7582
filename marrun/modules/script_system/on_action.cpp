#include "on_action.h"

#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"
#include "marrun_event.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "mean_time_to_happen.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_random_log.h"
#include "saved_event_targets.h"
#include "script_system_setup.h"
#include "script_tokens.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace NScriptTokens;

namespace
{
constexpr int32_t kAlwaysChance = 100000;
CMarrunOnActionDatabase* g_OnActionDatabase = nullptr;

// The on-actions being fired on this thread, outermost first: fallbacks and immediately fired nested on-actions
// that lead back to one of them would recurse without end.
thread_local CQelInlineBufArray<const CMarrunOnActionList*, 16> t_FiringChain;

uint32_t HashName(const std::string& name)
{
    return MurmurHash32(name.data(), name.size());
}

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

// A decimal number as it starts the text: an optional sign, then the leading digits; 0 without any.
int32_t ReadLeadingInteger(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A weight times a multiplier in thousandths, kept in 32 bits.
int32_t ScaleWeight(int32_t weight, CFixedPoint multiplier)
{
    const int64_t scaled = static_cast<int64_t>(weight) * multiplier.GetRaw() / 1000;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

// One chance roll: false when the pick ends without an entry.
bool PassesChance(int32_t chanceToHappen, const CMarrunScriptValue<CFixedPoint>& chanceOfNothing, CMarrunTopScope& top,
                  const std::string& location, SRandomState& random)
{
    if (chanceToHappen < kAlwaysChance)
    {
        const int32_t roll = static_cast<int32_t>(DrawScriptRandom(random) % kAlwaysChance);
        if (roll > chanceToHappen)
            return false;
    }
    if (chanceOfNothing.IsSet())
    {
        CSavedEventTargets saved(&top);
        const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
        const int64_t raw = chanceOfNothing.Evaluate(context, &random, &location).GetRaw();
        // Beyond 32 bits the low word would turn a huge chance of nothing into a negative one that never blocks.
        const int32_t nothing = static_cast<int32_t>(std::clamp<int64_t>(raw, INT32_MIN, INT32_MAX));
        if (nothing != raw)
        {
            const std::string message = std::string("Chance of nothing ") +
                                        SScriptToken::FromFixedPoint(CFixedPoint::FromRaw(raw)).GetText() +
                                        " is outside the range of a chance, clamped";
            ReportScriptError(message.c_str(), location.c_str());
        }
        const int32_t roll = static_cast<int32_t>(DrawScriptRandom(random) % kAlwaysChance);
        if (roll < nothing)
            return false;
    }
    return true;
}

// The index that a draw picks among the weights, walking them in order; -1 for none. The sum is kept in 64 bits so
// that large weights cannot wrap it; sums that fit 32 bits pick exactly as a 32-bit sum would.
int32_t PickByWeight(const int32_t* weights, int32_t count, SRandomState& random)
{
    int64_t sum = 0;
    for (int32_t index = 0; index < count; ++index)
        sum += weights[index];
    if (sum <= 0)
        return -1;
    int64_t roll = static_cast<int64_t>(DrawScriptRandom(random) % static_cast<uint64_t>(sum));
    for (int32_t index = 0; index < count; ++index)
    {
        roll -= weights[index];
        if (roll < 0)
            return index;
    }
    return -1;
}

// Reads "delay = { unit = value }" after the list or block reader met the key "delay" (the lexer after it, or after
// its "{" when the reader read it as a statement). False, with the delay as it was, when no unit was read.
bool ReadDelayBlock(CReader& reader, SOnActionDelay& delay, bool afterBrace)
{
    CLexer* lexer = reader.GetLexer();
    if (!afterBrace)
    {
        // "=" and "{".
        if (lexer->NextToken() == 0 || lexer->GetCurrentToken().m_Type != SCRIPT_TOKEN_EQUALS)
            return false;
        if (lexer->NextToken() == 0 || lexer->GetCurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return false;
    }
    if (reader.PeekType() == SCRIPT_TOKEN_CLOSE_BRACE)
    {
        lexer->NextToken();
        return false;
    }
    reader.ReadNext();
    int32_t minDays = 0;
    int32_t maxDays = 0;
    const bool read = ReadTimeDuration(reader, minDays, maxDays);
    if (read)
        delay = SOnActionDelay{minDays, maxDays};
    else
        reader.SkipIfBlock();
    // The closing brace of the delay block.
    lexer->NextToken();
    return read;
}
// The keys both random blocks share: "delay", "chance_to_happen" and "chance_of_no_event"; false for an entry.
bool ReadRandomBlockKey(CReader& statement, SOnActionDelay& delay, int32_t& chance,
                        CMarrunScriptValue<CFixedPoint>& chanceOfNothing)
{
    const int32_t key = statement.GetKey().m_Type;
    if (key == kDelay)
    {
        if (statement.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE || !ReadDelayBlock(statement, delay, true))
            QEL_LOG_ERROR("Failed to read delay in random_on_actions at %s", statement.GetErrorPosition().c_str());
        return true;
    }
    if (key == kChanceToHappen)
    {
        CFixedPoint value;
        // A value that is no number is reported by the reader and gives 0.
        if (!statement.GetInt64Value(value))
            value = CFixedPoint();
        chance = static_cast<int32_t>(value.GetRaw());
        return true;
    }
    if (key == kChanceOfNoEvent)
    {
        chanceOfNothing.Read(statement);
        return true;
    }
    return false;
}
}  // namespace

CMarrunOnActionDatabase* GetOnActionDatabase()
{
    return g_OnActionDatabase;
}

// ---------------------------------------------------------------------------------------------------------
// List items

class CMarrunOnActionList::CEventItemReader
{
public:
    // Items of events and first_valid: event ids, and delay items that apply to the entries after them.
    static void Read(CReader& reader, CMarrunOnActionList& owner, CQelArray<SOnActionEvent>& list)
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportMalformedToken();
            return;
        }
        SOnActionDelay delay;
        SScriptToken item;
        while (reader.NextListItem(item))
        {
            const std::string text = TokenText(item);
            if (item.m_Type == kDelay || text == "delay")
            {
                if (!ReadDelayBlock(reader, delay, false))
                    QEL_LOG_ERROR("Couldn't read delay for on_actions ( should be delay = {days/months/years = X} "
                                  "at %s",
                                  reader.GetErrorPosition().c_str());
                continue;
            }
            CMarrunEvent* event = GetOnActionDatabase()->FindEvent(text.c_str());
            if (!event || !event->IsValid())
            {
                QEL_LOG_ERROR("Invalid event id %s At: %s", text.c_str(), reader.GetErrorPosition().c_str());
                continue;
            }
            list.Add(SOnActionEvent{event, 0, delay});
        }
    }
};

class CMarrunOnActionList::COnActionItemReader
{
public:
    // Items of on_actions and first_valid_on_action: names, and delay items.
    static void Read(CReader& reader, CQelArray<SOnActionReference>& list)
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportMalformedToken();
            return;
        }
        SOnActionDelay delay;
        SScriptToken item;
        while (reader.NextListItem(item))
        {
            const std::string text = TokenText(item);
            if (item.m_Type == kDelay || text == "delay")
            {
                if (!ReadDelayBlock(reader, delay, false))
                    QEL_LOG_ERROR("Couldn't read delay for on_actions ( should be delay = {days/months/years = X} "
                                  "at %s",
                                  reader.GetErrorPosition().c_str());
                continue;
            }
            list.Add(SOnActionReference{text, nullptr, delay});
        }
    }
};

// ---------------------------------------------------------------------------------------------------------
// On-actions

CMarrunOnActionList::CMarrunOnActionList(const std::string& name) : m_Name(name), m_NameHash(HashName(name))
{
}

CMarrunOnActionList::~CMarrunOnActionList()
{
    delete m_WeightMultiplier;
    delete m_Trigger;
    delete m_EffectEvent;
}

bool CMarrunOnActionList::ReadMember(CReader& reader, int32_t key)
{
    CMarrunOnActionDatabase* database = GetOnActionDatabase();
    const uint16_t scopeType = database ? database->GetScriptScopeType() : 0;
    switch (key)
    {
    case kTrigger:
        if (m_Trigger)
            QEL_LOG_ERROR("There is more than one '%s' defined:%s", "_pTrigger", reader.GetErrorPosition().c_str());
        else
            m_Trigger = new CAndTrigger();
        // A second block adds its conditions to the first.
        m_Trigger->Read(reader, scopeType);
        return true;
    case kEffect:
        if (database && database->UsesEffectEvents())
        {
            if (m_EffectEvent)
            {
                QEL_LOG_ERROR("More than one effect in on_action, only first will be used");
                reader.SkipIfBlock();
                return true;
            }
            m_Effect.Read(reader, scopeType);
            database->CreateEffectEvent(m_EffectEvent);
            const uint16_t number = database->m_NextEffectEventNumber++;
            char name[64];
            std::snprintf(name, sizeof(name), "%s.%u", kOnActionNamespace, static_cast<unsigned>(number));
            auto* block = new CMarrunEffectBlock(std::move(m_Effect));
            m_EffectEvent->MakeEffectEvent(block, reader.GetFileName(), reader.GetLine(), name,
                                           kOnActionNamespaceBase + number);
            return true;
        }
        m_Effect.Read(reader, scopeType);
        return true;
    case kEvents: CEventItemReader::Read(reader, *this, m_Events); return true;
    case kFirstValid: CEventItemReader::Read(reader, *this, m_FirstValid); return true;
    case kRandomEvents: ReadRandomEvents(reader); return true;
    case kOnActions: COnActionItemReader::Read(reader, m_OnActions); return true;
    case kFirstValidOnAction: COnActionItemReader::Read(reader, m_FirstValidOnActions); return true;
    case kRandomOnAction: ReadRandomOnActions(reader); return true;
    case kFallback: return reader.GetStringValue(m_FallbackName);
    case kWeightMultiplier:
        if (m_WeightMultiplier)
            QEL_LOG_ERROR("There is more than one '%s' defined:%s", "_pWeight", reader.GetErrorPosition().c_str());
        else
            m_WeightMultiplier = new CMarrunMeanTimeToHappen(scopeType);
        return ReadValueBlock(reader, *m_WeightMultiplier);
    case kFallbackEvent:
    {
        const std::string id = TokenText(reader.GetValue());
        if (m_FallbackEvent)
        {
            QEL_LOG_ERROR("There can only be one fall back event, using first defined one. Redefinition of '%s' at: %s",
                          id.c_str(), reader.GetErrorPosition().c_str());
            return true;
        }
        CMarrunEvent* event = database ? database->FindEvent(id.c_str()) : nullptr;
        if (event && event->IsValid())
            m_FallbackEvent = event;
        else
            QEL_LOG_ERROR("Could not find fall back event '%s' at: %s", id.c_str(), reader.GetErrorPosition().c_str());
        return true;
    }
    default: return CPersistent::ReadMember(reader, key);
    }
}

void CMarrunOnActionList::ReadRandomEvents(CReader& reader)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return;
    }
    CMarrunOnActionDatabase* database = GetOnActionDatabase();
    SOnActionDelay delay;
    ReadBlockStatements(reader, [&](CReader& statement) {
        if (ReadRandomBlockKey(statement, delay, m_RandomEventChance, m_ChanceOfNoEvent))
            return;
        const int32_t weight = ReadLeadingInteger(statement.GetKey().GetText());
        const SScriptToken& target = statement.GetValue();
        const std::string targetText = TokenText(target);
        CMarrunEvent* event = database ? database->GetNullEvent() : nullptr;
        const bool noEvent = IsScriptNumberToken(target) && ReadLeadingInteger(targetText.c_str()) == 0;
        if (!noEvent)
        {
            CMarrunEvent* found = database ? database->FindEvent(targetText.c_str()) : nullptr;
            if (found && found->IsValid())
                event = found;
            else
                QEL_LOG_ERROR("OnAction %s is trying to add unknown random event with ID [%s] at: %s", m_Name.c_str(),
                              targetText.c_str(), statement.GetErrorPosition().c_str());
        }
        if (weight < 1)
        {
            QEL_LOG_ERROR("OnAction %s is trying to add random event with non positive chance, won't ever fire at: %s",
                          m_Name.c_str(), statement.GetErrorPosition().c_str());
            statement.SkipIfBlock();
            return;
        }
        if (weight > kAlwaysChance)
            QEL_LOG_ERROR("OnAction %s is trying to add random event with a chance higher than 100000 (risking an "
                          "overflow when using weight modifiers) at: %s",
                          m_Name.c_str(), statement.GetErrorPosition().c_str());
        statement.SkipIfBlock();
        m_RandomEvents.Add(SOnActionEvent{event, weight, delay});
    });
}

void CMarrunOnActionList::ReadRandomOnActions(CReader& reader)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return;
    }
    SOnActionDelay delay;
    ReadBlockStatements(reader, [&](CReader& statement) {
        if (ReadRandomBlockKey(statement, delay, m_RandomOnActionChance, m_ChanceOfNoOnAction))
            return;
        const int32_t weight = ReadLeadingInteger(statement.GetKey().GetText());
        const SScriptToken& target = statement.GetValue();
        std::string name = TokenText(target);
        if (IsScriptNumberToken(target) && ReadLeadingInteger(name.c_str()) == 0)
            name.clear();
        statement.SkipIfBlock();
        if (weight < 1)
        {
            QEL_LOG_ERROR("OnAction %s is trying to add random on_action with non positive chance, won't ever fire at: "
                          "%s",
                          m_Name.c_str(), statement.GetErrorPosition().c_str());
            return;
        }
        m_RandomOnActions.Add(SRandomOnActionReference{name, nullptr, delay, weight});
    });
}

void CMarrunOnActionList::Link()
{
    CMarrunOnActionDatabase* database = GetOnActionDatabase();
    if (!database)
        return;
    m_FallbackOnAction = nullptr;
    if (!m_FallbackName.empty())
    {
        m_FallbackOnAction = database->Find(m_FallbackName.c_str());
        if (!m_FallbackOnAction)
            QEL_LOG_ERROR("Can't find fall back OnAction: %s\n", m_FallbackName.c_str());
    }
    auto link = [database](auto& list) {
        for (auto& entry : list)
        {
            if (entry.m_Name.empty())
                continue;
            entry.m_OnAction = database->Find(entry.m_Name.c_str());
            if (!entry.m_OnAction)
                QEL_LOG_ERROR("No on_action scripted with tag %s cannot link", entry.m_Name.c_str());
        }
    };
    link(m_FirstValidOnActions);
    link(m_OnActions);
    link(m_RandomOnActions);
}

bool CMarrunOnActionList::IsTriggered(const CMarrunTopScope& top) const
{
    return !m_Trigger || m_Trigger->Evaluate(top);
}

void CMarrunOnActionList::CheckEventScopes(uint16_t& expected, bool recurse) const
{
    for (const CQelArray<SOnActionEvent>* list : {&m_RandomEvents, &m_FirstValid, &m_Events})
    {
        for (const SOnActionEvent& entry : *list)
        {
            if (!entry.m_Event)
                continue;
            const uint16_t type = entry.m_Event->GetEffectsScopeType();
            if (type == 0)
                continue;
            if (expected == 0)
                expected = type;
            if (type != expected)
                QEL_LOG_ERROR("Event in on-action '%s' expects scope '%s', while other events in the on-action, or a "
                              "calling on-action, expect '%s'",
                              entry.m_Event->GetName().c_str(), GetScopeTypeName(type).c_str(),
                              GetScopeTypeName(expected).c_str());
        }
    }
    if (!recurse)
        return;
    auto check = [&expected](const auto& list) {
        for (const auto& entry : list)
        {
            if (entry.m_OnAction)
                entry.m_OnAction->CheckEventScopes(expected, false);
        }
    };
    check(m_FirstValidOnActions);
    check(m_OnActions);
    check(m_RandomOnActions);
}

int32_t CMarrunOnActionList::DrawDelay(const SOnActionDelay& delay, SRandomState& random)
{
    const uint32_t draw = DrawScriptRandom(random);
    if (delay.m_MinDays == delay.m_MaxDays)
        return delay.m_MinDays;
    // A range whose maximum lies below its minimum has no width: it gives its minimum.
    const int64_t width = static_cast<int64_t>(delay.m_MaxDays) - delay.m_MinDays + 1;
    if (width <= 0)
        return delay.m_MinDays;
    return static_cast<int32_t>(delay.m_MinDays + static_cast<int64_t>(draw % static_cast<uint64_t>(width)));
}

// ---------------------------------------------------------------------------------------------------------
// Firing

bool CMarrunOnActionList::FireEvents(CMarrunTopScope& top, void* context, SRandomState& random,
                                     TOnActionEventCallback eventCallback) const
{
    bool fired = false;
    auto fire = [&](const SOnActionEvent& entry, const char* kind) {
        if (IsRandomLogOn())
            QEL_RANDOM_LOG("'%s' triggering %s %s", m_Name.c_str(), kind, entry.m_Event->GetName().c_str());
        const int32_t delay = DrawDelay(entry.m_Delay, random);
        eventCallback(entry.m_Event, top, context, delay);
        fired = true;
    };
    for (const SOnActionEvent& entry : m_Events)
    {
        if (entry.m_Event->IsValid() && entry.m_Event->IsTriggered(top))
            fire(entry, "event");
    }
    for (const SOnActionEvent& entry : m_FirstValid)
    {
        if (entry.m_Event->IsValid() && entry.m_Event->IsTriggered(top))
        {
            fire(entry, "event");
            break;
        }
    }
    int32_t delay = -1;
    CMarrunEvent* event = PickRandomEvent(top, random, delay);
    if (event && event->IsValid())
    {
        if (IsRandomLogOn())
            QEL_RANDOM_LOG("'%s' triggering random event %s", m_Name.c_str(), event->GetName().c_str());
        eventCallback(event, top, context, delay);
        fired = true;
    }
    return fired;
}

CMarrunEvent* CMarrunOnActionList::PickRandomEvent(CMarrunTopScope& top, SRandomState& random, int32_t& delay) const
{
    CMarrunOnActionDatabase* database = GetOnActionDatabase();
    CMarrunEvent* nullEvent = database ? database->GetNullEvent() : nullptr;
    if (m_RandomEvents.IsEmpty() || !PassesChance(m_RandomEventChance, m_ChanceOfNoEvent, top, m_Name, random))
        return nullEvent;
    CQelInlineBufArray<int32_t, 32> weights;
    CQelInlineBufArray<const SOnActionEvent*, 32> candidates;
    for (const SOnActionEvent& entry : m_RandomEvents)
    {
        int32_t weight = entry.m_Weight;
        if (entry.m_Event && entry.m_Event->IsValid())
        {
            if (!entry.m_Event->IsTriggered(top))
                continue;
            weight = ScaleWeight(entry.m_Weight, entry.m_Event->GetWeightMultiplier().Evaluate(top));
        }
        if (weight <= 0)
            continue;
        weights.Add(weight);
        candidates.Add(&entry);
    }
    const int32_t chosen = PickByWeight(weights.GetData(), weights.GetSize(), random);
    if (chosen < 0)
        return nullEvent;
    delay = DrawDelay(candidates[chosen]->m_Delay, random);
    return candidates[chosen]->m_Event;
}

bool CMarrunOnActionList::FireOnActions(CMarrunTopScope& top, void* context, SRandomState& random,
                                        TOnActionCallback onActionCallback) const
{
    bool fired = false;
    for (const SOnActionReference& entry : m_OnActions)
    {
        if (entry.m_OnAction && entry.m_OnAction->IsTriggered(top))
        {
            onActionCallback(entry.m_OnAction, top, context, DrawDelay(entry.m_Delay, random));
            fired = true;
        }
    }
    for (const SOnActionReference& entry : m_FirstValidOnActions)
    {
        if (entry.m_OnAction && entry.m_OnAction->IsTriggered(top))
        {
            onActionCallback(entry.m_OnAction, top, context, DrawDelay(entry.m_Delay, random));
            fired = true;
            break;
        }
    }
    if (const SRandomOnActionReference* chosen = PickRandomOnAction(top, random); chosen && chosen->m_OnAction)
    {
        onActionCallback(chosen->m_OnAction, top, context, DrawDelay(chosen->m_Delay, random));
        fired = true;
    }
    return fired;
}

const SRandomOnActionReference* CMarrunOnActionList::PickRandomOnAction(CMarrunTopScope& top,
                                                                        SRandomState& random) const
{
    if (m_RandomOnActions.IsEmpty() || !PassesChance(m_RandomOnActionChance, m_ChanceOfNoOnAction, top, m_Name, random))
        return nullptr;
    CQelInlineBufArray<int32_t, 32> weights;
    CQelInlineBufArray<const SRandomOnActionReference*, 32> candidates;
    for (const SRandomOnActionReference& entry : m_RandomOnActions)
    {
        int32_t weight = entry.m_Weight;
        if (entry.m_OnAction)
        {
            if (!entry.m_OnAction->IsTriggered(top))
                continue;
            if (entry.m_OnAction->m_WeightMultiplier)
                weight = ScaleWeight(weight, entry.m_OnAction->m_WeightMultiplier->Evaluate(top));
        }
        weights.Add(weight);
        candidates.Add(&entry);
    }
    const int32_t chosen = PickByWeight(weights.GetData(), weights.GetSize(), random);
    return chosen < 0 ? nullptr : candidates[chosen];
}

// ---------------------------------------------------------------------------------------------------------
// The database

CMarrunOnActionDatabase::CMarrunOnActionDatabase()
{
    g_OnActionDatabase = this;
}

CMarrunOnActionDatabase::~CMarrunOnActionDatabase()
{
    for (CMarrunOnActionList* onAction : m_OnActions)
        delete onAction;
    if (g_OnActionDatabase == this)
        g_OnActionDatabase = nullptr;
}

void CMarrunOnActionDatabase::CreateEffectEvent(CMarrunEvent*& slot)
{
    delete slot;
    slot = new CMarrunEvent(0);
}

CMarrunOnActionList* CMarrunOnActionDatabase::GetOrCreate(const std::string& name)
{
    const uint32_t hash = HashName(name);
    for (CMarrunOnActionList*& onAction : m_OnActions)
    {
        if (onAction->m_NameHash != hash || onAction->m_Name != name)
            continue;
        // Rebuilt in place: predefined slots and links of other on-actions keep pointing at it.
        const int32_t index = onAction->m_Index;
        onAction->~CMarrunOnActionList();
        ::new (static_cast<void*>(onAction)) CMarrunOnActionList(name);
        onAction->m_Index = index;
        return onAction;
    }
    return m_OnActions.Add(new CMarrunOnActionList(name));
}

void CMarrunOnActionDatabase::LoadFile(const std::string& path)
{
    CTextLexer lexer(path.c_str(), LEXER_MODE_TEXT);
    CReader reader(&lexer, false);
    for (;;)
    {
        const int32_t type = reader.PeekType();
        if (type == SCRIPT_TOKEN_END)
            break;
        reader.ReadNext();
        if (reader.GetKey().m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
            continue;
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportUnexpectedToken();
            LogReaderErrors(reader);
            continue;
        }
        CMarrunOnActionList* onAction = GetOrCreate(TokenText(reader.GetKey()));
        onAction->Read(reader);
        LogReaderErrors(reader);
        RegisterPredefined(onAction);
    }
}

void CMarrunOnActionDatabase::SortAfterLoad()
{
    std::stable_sort(
        m_OnActions.begin(), m_OnActions.end(),
        [](const CMarrunOnActionList* a, const CMarrunOnActionList* b) { return a->m_NameHash < b->m_NameHash; });
    m_NameHashes.Clear();
    m_SortedNames.Clear();
    for (int32_t index = 0; index < m_OnActions.GetSize(); ++index)
    {
        m_NameHashes.Add(m_OnActions[index]->m_NameHash);
        m_SortedNames.Add(std::string_view(m_OnActions[index]->m_Name));
        m_OnActions[index]->m_Index = index;
    }
    std::sort(m_OptionalPredefined.begin(), m_OptionalPredefined.end());
    // About one on-action per range of hashes.
    int32_t bits = 4;
    while (bits < 20 && (1 << bits) < m_OnActions.GetSize())
        ++bits;
    m_HashRangeShift = 32 - bits;
    m_HashRangeStarts.Clear();
    int32_t position = 0;
    for (uint32_t range = 0; range < (1u << bits); ++range)
    {
        const uint32_t start = range << m_HashRangeShift;
        while (position < m_NameHashes.GetSize() && m_NameHashes[position] < start)
            ++position;
        m_HashRangeStarts.Add(position);
    }
}

void CMarrunOnActionDatabase::Validate()
{
    for (CMarrunOnActionList* onAction : m_OnActions)
        onAction->Link();
    for (int32_t slot = 0; slot < m_Predefined.GetSize(); ++slot)
    {
        if (m_Predefined[slot])
            continue;
        if (!std::binary_search(m_OptionalPredefined.begin(), m_OptionalPredefined.end(), slot))
            QEL_LOG_ERROR("Couldn't find predefined on action named %s", m_PredefinedNames[slot].c_str());
    }
}

CMarrunOnActionList* CMarrunOnActionDatabase::Find(const char* name) const
{
    return Find(std::string_view(name ? name : ""));
}

CMarrunOnActionList* CMarrunOnActionDatabase::Find(std::string_view text) const
{
    const char* name = text.data();
    const size_t length = text.size();
    const uint32_t hash = MurmurHash32(name, length);
    const uint32_t* hashes = m_NameHashes.GetData();
    const int32_t count = m_NameHashes.GetSize();
    if (count == 0 || m_HashRangeStarts.IsEmpty())
        return nullptr;
    // The lower bound of the hash in the sorted array, from the first position of its range of hashes.
    int32_t position = m_HashRangeStarts[static_cast<int32_t>(hash >> m_HashRangeShift)];
    while (position < count && hashes[position] < hash)
        ++position;
    const uint32_t* base = hashes + position;
    for (int32_t index = static_cast<int32_t>(base - m_NameHashes.GetData());
         index < m_NameHashes.GetSize() && m_NameHashes[index] == hash; ++index)
    {
        const std::string_view candidate = m_SortedNames[index];
        if (candidate.size() == length && std::memcmp(candidate.data(), name, length) == 0)
            return m_OnActions[index];
    }
    return nullptr;
}

void CMarrunOnActionDatabase::RegisterPredefined(CMarrunOnActionList* onAction)
{
    for (int32_t slot = 0; slot < m_PredefinedNames.GetSize(); ++slot)
    {
        if (m_PredefinedNames[slot].empty() || m_PredefinedNames[slot] != onAction->m_Name)
            continue;
        if (m_Predefined[slot])
            QEL_LOG_ERROR("%s is a duplicate predefined on action", m_PredefinedNames[slot].c_str());
        m_Predefined[slot] = onAction;
        return;
    }
}

CMarrunOnActionList* CMarrunOnActionDatabase::GetPredefined(int32_t slot) const
{
    return slot >= 0 && slot < m_Predefined.GetSize() ? m_Predefined[slot] : nullptr;
}

void CMarrunOnActionDatabase::SetPredefinedSlots(const char* const* names, int32_t count)
{
    m_Predefined.Clear();
    m_PredefinedNames.Clear();
    for (int32_t slot = 0; slot < count; ++slot)
    {
        m_Predefined.Add(nullptr);
        m_PredefinedNames.Add(names[slot] ? names[slot] : "");
    }
}

void CMarrunOnActionDatabase::AddOptionalPredefined(int32_t slot)
{
    m_OptionalPredefined.Add(slot);
}

void CMarrunOnActionDatabase::Fire(CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context,
                                   TOnActionEventCallback eventCallback, TOnActionCallback onActionCallback)
{
    if (!onAction)
        return;
    for (const CMarrunOnActionList* firing : t_FiringChain)
    {
        if (firing == onAction)
        {
            QEL_LOG_ERROR("On-action '%s' is already being fired from its own chain of fallbacks or nested "
                          "on-actions; not fired again",
                          onAction->m_Name.c_str());
            return;
        }
    }
    if (onAction->m_Trigger && !onAction->m_Trigger->Evaluate(top))
        return;
    t_FiringChain.Add(onAction);
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    if (UsesEffectEvents())
    {
        if (onAction->m_EffectEvent)
            eventCallback(onAction->m_EffectEvent, top, context, 0);
    }
    else if (!onAction->m_Effect.GetChildren().IsEmpty())
        onAction->m_Effect.ExecuteForTopScope(top);
    const bool firedEvents = onAction->FireEvents(top, context, random, eventCallback);
    const bool firedOnActions = onAction->FireOnActions(top, context, random, onActionCallback);
    if (!firedEvents && !firedOnActions)
    {
        if (onAction->m_FallbackEvent)
            eventCallback(onAction->m_FallbackEvent, top, context, 0);
        if (onAction->m_FallbackOnAction)
            Fire(onAction->m_FallbackOnAction, top, context, eventCallback, onActionCallback);
    }
    t_FiringChain.EraseAt(t_FiringChain.GetSize() - 1);
}

std::string CMarrunOnActionDatabase::WriteDocumentation() const
{
    std::string text = "On Action Documentation:";
    for (const CMarrunOnActionList* onAction : m_OnActions)
    {
        uint16_t expected = 0;
        onAction->CheckEventScopes(expected, true);
        bool fromCode = false;
        for (const CMarrunOnActionList* slot : m_Predefined)
            fromCode = fromCode || slot == onAction;
        char entry[256];
        std::snprintf(entry, sizeof(entry), "\n\n--------------------\n\n%s:\nFrom Code: %s\nExpected Scope: %s",
                      onAction->m_Name.c_str(), fromCode ? "Yes" : "No", GetScopeTypeName(expected).c_str());
        text += entry;
    }
    if (text.empty() || text.back() != '\n')
        text += '\n';
    return text;
}
