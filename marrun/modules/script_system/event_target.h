// Event targets: scopes named in script text as chains of scope links joined by dots ("root", "scope:name",
// "prev.scope:name", "1.5"). The text is parsed once when the script is read; the chain is resolved at every
// evaluation.
#pragma once

#include "containers/qel_array.h"
#include "script_scope.h"

#include <atomic>
#include <cstdint>
#include <string>

class CMarrunLinkBehavior;
class CMarrunTopScope;
class CSavedEventTargets;

// One link of a chain: its behaviour (registered for the whole program, not owned) and what it parsed from its
// data or wild-card text (a name id, a number, a pointer to an owned object), freed through the behaviour.
struct SEventTargetLink
{
    const CMarrunLinkBehavior* m_Behavior = nullptr;
    uint64_t m_Data = 0;
};

// What a link sees while a chain resolves, and how it reports.
struct SLinkResolveContext
{
    // The value produced so far.
    CEventScope m_Current;
    const CMarrunTopScope* m_Top = nullptr;
    CSavedEventTargets* m_Saved = nullptr;
    const SEventTargetLink* m_Link = nullptr;
    const CEventScope* m_Previous = nullptr;
    // Null or empty when unknown.
    const std::string* m_Location = nullptr;
    bool m_Quiet = false;

    // The format with its one "%s", and " at location" with the location behind it when one is known; nothing
    // when quiet.
    void ReportError(const char* format, const char* text) const;
    // The same for a message without argument.
    void ReportMessage(const char* message) const;
    void ReportScopeMismatch(const char* keyword, const std::string& expected, const std::string& got) const;
};

class CMarrunEventTarget
{
public:
    CMarrunEventTarget() = default;
    // Takes the other's links and its place in the queue of targets awaiting static resolution.
    CMarrunEventTarget(CMarrunEventTarget&& other);
    CMarrunEventTarget& operator=(CMarrunEventTarget&& other);
    CMarrunEventTarget(const CMarrunEventTarget&) = delete;
    CMarrunEventTarget& operator=(const CMarrunEventTarget&) = delete;
    virtual ~CMarrunEventTarget();

    // Parses the text; an accepted text is queued, any other leaves the target unset (no links).
    void ConstructFromText(const char* text, const std::string* location);
    // The same with the caller's quiet flag; a text that is not accepted keeps its links and is not queued.
    void TryConstructFromText(const char* text, const std::string* location, bool& accepted, bool quiet);

    // The characters consumed; the text is accepted when that is its whole length and not 0.
    virtual int32_t Parse(const char* text, const std::string* location, bool quiet);
    // An unset scope when the chain is empty or a link fails.
    virtual CEventScope Resolve(const CEventScope& current, const CEventScope* previous, const CMarrunTopScope* top,
                                CSavedEventTargets* saved, const std::string* location, bool quiet) const;
    virtual std::string GetDescription() const;
    virtual bool IsSet() const { return !m_Links.IsEmpty(); }

    // The chain against the types it starts from; false, logged with the location, when a link cannot follow.
    bool CheckScopeTypes(uint64_t inputMask, const std::string* location) const;
    void NoteUsedNames() const;
    void NoteNames() const;
    // The last link yields values only, or is a comparison value.
    bool IsValueTarget() const;

    const CQelArray<SEventTargetLink>& GetLinks() const { return m_Links; }
    const std::string& GetLocation() const { return m_Location; }
    int32_t GetRegistryIndex() const { return m_RegistryIndex.load(std::memory_order_relaxed); }
    // The input mask of the first link and the output mask of the last; 0 without links.
    uint64_t GetInputMask() const;
    uint64_t GetOutputMask() const;

private:
    friend class CMarrunLinkRegistry;

    void DestroyLinks();

    CQelArray<SEventTargetLink> m_Links;
    // Changed under the registry's mutex, also by other threads when they reorder the queue.
    std::atomic<int32_t> m_RegistryIndex{-1};
    std::string m_Location;
    // The last Parse turned every part of its text into a link.
    bool m_Accepted = false;
};

// The names of the types of a mask joined by ", ", "none" for an empty mask.
std::string ScopeMaskToText(uint64_t mask);
// "none", "value", "bool", "flag", "color", else the game's name of the type.
std::string GetScopeTypeName(uint16_t type);
