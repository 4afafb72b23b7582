// Scope links, the words of event-target chains: one behaviour object per keyword, registered at start-up in the
// process-wide link registry, which also keeps the event targets that wait for the links' static resolution.
#pragma once

#include "containers/qel_array.h"
#include "event_target.h"

#include <cstdint>
#include <mutex>
#include <string>

class CMarrunLinkBehavior
{
public:
    // The keyword's token is made when it is missing.
    CMarrunLinkBehavior(const char* keyword, bool requiresData, bool wildCard);
    virtual ~CMarrunLinkBehavior() = default;
    CMarrunLinkBehavior(const CMarrunLinkBehavior&) = delete;
    CMarrunLinkBehavior& operator=(const CMarrunLinkBehavior&) = delete;

    // The link's data text, or for a wild card its whole part text, into the link's data word.
    virtual bool ParseData(const char* text, SEventTargetLink& link) const;
    virtual bool MatchesWildCard(const char* text) const;
    // Binds the data once every database is loaded.
    virtual void ResolveStatic(SEventTargetLink& link, const std::string& location) const;
    virtual CEventScope Resolve(const SLinkResolveContext& context) const = 0;
    // The localised "eventtarget_link_desc_<keyword>".
    virtual std::string GetDescription() const;
    // Masks of scope types (bit t - 1 for type t); 0 is any.
    virtual uint64_t GetInputScopes() const { return 0; }
    virtual uint64_t GetOutputScopes() const { return 0; }
    virtual std::string GetNameKey(const SEventTargetLink& link) const { return std::string(); }
    // Low byte: the link names something; high byte: a possessive goes before its text.
    virtual uint16_t GetNameKind() const { return 0; }
    virtual void NoteDefined(const SEventTargetLink& link) const {}
    virtual void NoteUsed(const SEventTargetLink& link) const {}
    virtual void DestroyData(SEventTargetLink& link) const {}

    int32_t GetKeywordToken() const { return m_KeywordToken; }
    const char* GetKeyword() const;
    bool RequiresData() const { return m_RequiresData; }
    bool IsWildCard() const { return m_WildCard; }

private:
    int32_t m_KeywordToken;
    bool m_RequiresData;
    bool m_WildCard;
};

class CMarrunLinkRegistry
{
public:
    // Registration, the duplicate report and the documentation run at start-up or from the console and take no
    // lock; the newest registration of a keyword wins. Each duplicate is reported by the first report after it.
    bool RegisterLinkBehavior(const CMarrunLinkBehavior* behavior);
    // The link for one part of a chain; no behaviour when none could be made (logged unless quiet or without a
    // location).
    SEventTargetLink CreateLink(const std::string& part, const std::string* location, bool quiet) const;
    void ReportDuplicates() const;
    std::string GetDocumentation() const;

    // The queue of targets read before the links can be bound; guarded by the registry's mutex.
    void QueueEventTarget(CMarrunEventTarget* target);
    void RemoveEventTarget(CMarrunEventTarget* target);
    void TransferEventTarget(CMarrunEventTarget* from, CMarrunEventTarget* to);
    // Binds every queued target once, in queue order, and empties the queue; later targets are bound at once.
    void ResolveAll();

    bool IsResolved() const { return m_Resolved; }
    int32_t GetQueueSize() const;
    CMarrunEventTarget* GetQueuedTarget(int32_t index) const;
    const CQelArray<int32_t>& GetDuplicateTokens() const { return m_DuplicateTokens; }
    // For tests: forgets the bindings so that targets queue again.
    void ResetResolvedForTests() { m_Resolved = false; }

private:
    const CMarrunLinkBehavior* FindInTable(const CQelArray<const CMarrunLinkBehavior*>& table, int32_t token) const;

    CQelArray<const CMarrunLinkBehavior*> m_Links;
    CQelArray<const CMarrunLinkBehavior*> m_DataLinks;
    CQelArray<int32_t> m_DuplicateTokens;
    mutable int32_t m_ReportedDuplicates = 0;
    CQelArray<const CMarrunLinkBehavior*> m_WildCards;
    CQelArray<CMarrunEventTarget*> m_Queue;
    bool m_Resolved = false;
    mutable std::mutex m_Mutex;
};

CMarrunLinkRegistry& GetLinkRegistry();
