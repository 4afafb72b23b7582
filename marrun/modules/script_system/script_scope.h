// The small values that carry scopes through the script system: the reference that names a scope, the scope with
// the link to the one it came from, the four pointers every script element runs with, and named lists of scopes.
#pragma once

#include "containers/qel_array.h"
#include "parser/persistent.h"

#include <cstdint>
#include <functional>
#include <string>

class CFixedPoint;
class CMarrunTopScope;
class CSavedEventTargets;

// Scope types 0 to 4 are the script system's own; 5 and above are the game's.
constexpr uint16_t SCOPE_TYPE_NONE = 0;
constexpr uint16_t SCOPE_TYPE_VALUE = 1;
constexpr uint16_t SCOPE_TYPE_BOOL = 2;
constexpr uint16_t SCOPE_TYPE_FLAG = 3;
constexpr uint16_t SCOPE_TYPE_COLOR = 4;
constexpr uint16_t SCOPE_TYPE_FIRST_GAME = 5;

// Bit t - 1 of a scope mask stands for type t; 0 means any type.
constexpr uint64_t ScopeTypeToMask(uint16_t type)
{
    return type == 0 || type > 64 ? 0 : uint64_t{1} << (type - 1);
}

// Names a scope: a kind and an identity. Copied bytewise; all zero is the empty reference.
struct CScopeObjectReference
{
    uint16_t m_Type = SCOPE_TYPE_NONE;
    // A second key of some game types; 0 for the built-in kinds.
    uint16_t m_Data = 0;
    // Game types: the object id. Value: thousandths narrowed to 32 bits. Bool: 1 or 0. Flag: the script name id.
    // Color: 0xAARRGGBB.
    uint32_t m_Identity = 0;

    bool operator==(const CScopeObjectReference& other) const = default;
    bool IsEmpty() const { return m_Type == SCOPE_TYPE_NONE && m_Data == 0 && m_Identity == 0; }
    // None never; value, bool and colour always; a flag with a name; game types as the game's hook says.
    bool IsValid() const
    {
        switch (m_Type)
        {
        case SCOPE_TYPE_NONE: return false;
        case SCOPE_TYPE_VALUE:
        case SCOPE_TYPE_BOOL:
        case SCOPE_TYPE_COLOR: return true;
        case SCOPE_TYPE_FLAG: return (m_Identity & 0xFFFF) != 0xFFFF;
        default: return IsGameObjectValid();
        }
    }
    // The game's hook on a game type.
    inline bool IsGameObjectValid() const;
    // The identity of a value reference as thousandths.
    CFixedPoint GetValue() const;

    static CScopeObjectReference MakeValue(CFixedPoint value);
    static CScopeObjectReference MakeBool(bool value);
    static CScopeObjectReference MakeFlag(uint16_t nameId);
    static CScopeObjectReference MakeColor(uint32_t argb);
    static CScopeObjectReference MakeGame(uint16_t type, uint32_t identity, uint16_t data = 0);
};

// The reader and writer of a reference block, made on the stack where a reference is read or written.
class CScopeObjectReferenceReader : public CPersistent
{
public:
    explicit CScopeObjectReferenceReader(CScopeObjectReference* reference) : m_Reference(reference) {}
    bool ReadMember(CReader& reader, int32_t key) override;

private:
    CScopeObjectReference* m_Reference;
};

class CScopeObjectReferenceWriter : public CPersistent
{
public:
    explicit CScopeObjectReferenceWriter(const CScopeObjectReference* reference) : m_Reference(reference) {}
    void WriteMembers(CWriter& writer) const override;

private:
    const CScopeObjectReference* m_Reference;
};

// A scope with the scope it came from (null when none). Scopes made while an element runs (a list item, a link
// target) are temporaries with a null from.
struct CEventScope
{
    CScopeObjectReference m_Scope;
    const CEventScope* m_From = nullptr;

    uint16_t GetType() const { return m_Scope.m_Type; }
    bool IsSet() const { return m_Scope.m_Type != SCOPE_TYPE_NONE; }
};

// What every trigger, effect and script value runs with; owns nothing.
struct SScopeContext
{
    const CEventScope* m_Current = nullptr;
    // The scope before the last scope change; null at the top.
    const CEventScope* m_Prev = nullptr;
    const CMarrunTopScope* m_Top = nullptr;
    CSavedEventTargets* m_Saved = nullptr;
};

// The context of a nested element that runs in another scope.
SScopeContext MakeChildScopeContext(const SScopeContext& context, const CEventScope* scope);

struct SSavedEventTarget
{
    uint16_t m_Name = 0;
    CScopeObjectReference m_Reference;
};

// A named list of scopes, in insertion order.
class CScopeObjectReferenceList : public CPersistent
{
public:
    CScopeObjectReferenceList() = default;
    CScopeObjectReferenceList(const CScopeObjectReferenceList& other) = default;
    CScopeObjectReferenceList(CScopeObjectReferenceList&& other) = default;
    CScopeObjectReferenceList& operator=(const CScopeObjectReferenceList& other) = default;
    CScopeObjectReferenceList& operator=(CScopeObjectReferenceList&& other) = default;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    bool Contains(const CScopeObjectReference& reference) const;
    // Appends the reference unless an equal one is held.
    void AddUnique(const CScopeObjectReference& reference);

    uint16_t m_Name = 0;
    CQelArray<CScopeObjectReference> m_Items;
};

// Removes the first element equal to the reference, keeping the order of the others.
bool RemoveScopeReference(CQelArray<CScopeObjectReference>& references, const CScopeObjectReference& reference);

// The display text of a reference for debugging views and tooltips.
std::string GetScopeValueText(const CScopeObjectReference& reference);

// The name of a script name id, or the empty text for an id the name table does not hold.
const std::string& GetScriptNameText(uint16_t id);

// The id of a script name read from a script; a name with ".", ":", "/" or "\" is logged with the keyword and the
// location and used all the same.
uint16_t ReadCheckedScriptName(const char* keyword, const std::string& name, const std::string& location);

// Logs the errors the reader collected as one error line with the file and the line, and clears them.
void LogReaderErrors(CReader& reader);

// Reads the statements up to the closing brace (or the end of input), consuming it; after each statement the errors
// it collected are logged, so that the line named is the statement's, not that of whichever inner block ended first.
void ReadBlockStatements(CReader& reader, const std::function<void(CReader&)>& readStatement);

// Reads the statement's value as the object's block; false, with the value reported, when it is no block.
bool ReadValueBlock(CReader& reader, CPersistent& object);

// Reads the anonymous blocks of a block ("{ {...} {...} }"), one call per block with the reader after its "{",
// through the closing brace of the outer block; anything else in it is reported and skipped.
void ReadAnonymousBlocks(CReader& reader, const std::function<void(CReader&)>& readBlock);

#include "script_system_setup.h"

inline bool CScopeObjectReference::IsGameObjectValid() const
{
    const SScriptSystemSetup& setup = GetScriptSystemSetup();
    return setup.m_IsGameScopeValid && setup.m_IsGameScopeValid(*this);
}
