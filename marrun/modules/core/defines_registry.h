// The process-wide registry of defines: each define is a variable with a compiled-in default whose registrar,
// made by MARRUN_DEFINE, copies the value that the files under "common/defines" give it.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"
#include "marrun_date.h"
#include "math/qel_fixed_point.h"
#include "math/qel_vector.h"
#include "qel_any.h"

#include <cstdint>
#include <string>
#include <type_traits>

class CDefinesContainer;

// A define's value as the console and the data system take it: an any-value of the variable's own type.
using TDefineValue = CQelAny<>;

namespace NDefines
{
class CDefineRegistryHelperBase
{
public:
    virtual ~CDefineRegistryHelperBase() = default;
    // A define that no file sets keeps its value.
    virtual void ReadFromContainer(const CDefinesContainer& container) = 0;
    // A copy of the current value in the define's own type: a later read does not change what was handed out.
    virtual void GetValue(TDefineValue& value) const = 0;
    virtual bool IsRegistrar() const { return true; }
    // The fewest items a list define must script for its readers; false for defines that are no list.
    virtual bool SetMinimumCount(int32_t /*count*/) { return false; }
};

// The typed reads of a define's value.
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, int32_t& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, float& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, bool& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, std::string& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CFixedPoint& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CVector2i& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CVector2f& value);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CVector4f& value);
// A text that is no date keeps the previous date.
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CMarrunDate& value);
// A number (its low byte) or a character in single quotes; a value that is neither sets 0.
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, uint8_t& value);
// Lists of any length from minimumCount on; a list with an item that is no number keeps the previous list.
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CQelArray<float>& value,
                int32_t minimumCount);
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CQelArray<int32_t>& value,
                int32_t minimumCount);

template <typename T>
constexpr bool kIsDefineList = false;
template <typename TItem>
constexpr bool kIsDefineList<CQelArray<TItem>> = true;

// Registers itself under its group and name when built.
template <typename T>
class TDefineRegistryHelper : public CDefineRegistryHelperBase
{
public:
    TDefineRegistryHelper(const char* group, const char* name, T* variable);

    void ReadFromContainer(const CDefinesContainer& container) override
    {
        if constexpr (kIsDefineList<T>)
            ReadDefine(container, m_Group, m_Name, *m_Variable, m_MinimumCount);
        else
            ReadDefine(container, m_Group, m_Name, *m_Variable);
    }
    void GetValue(TDefineValue& value) const override { value.Set(*m_Variable); }
    bool SetMinimumCount(int32_t count) override
    {
        if constexpr (!kIsDefineList<T>)
            return false;
        else
        {
            m_MinimumCount = count;
            return true;
        }
    }

private:
    const char* m_Group;
    const char* m_Name;
    T* m_Variable;
    int32_t m_MinimumCount = 0;
};

// group, key, fewest items
struct SDefineMinimumCount
{
    const char* m_Group;
    const char* m_Name;
    int32_t m_Count;
};

// For list defines whose readers index their first items; an unknown define or one that is no list is logged.
bool SetDefineMinimumCount(const SDefineMinimumCount& rule);
}  // namespace NDefines

struct SDefineKey
{
    uint32_t m_GroupHash;
    uint32_t m_NameHash;
    bool operator==(const SDefineKey&) const = default;
};

// Buckets by the define name's hash.
struct SDefineKeyHash
{
    uint32_t operator()(const SDefineKey& key) const { return key.m_NameHash; }
};

using CDefinesRegistry =
    CQelRobinHoodTable<NQelRobinHoodTable::SMapEntry<SDefineKey, NDefines::CDefineRegistryHelperBase*>, SDefineKeyHash>;

// Made on first use, so static initialisers may register into it; lives to the end of the process.
CDefinesRegistry& GetDefinesRegistry();
// A group and name already present keep their registrar; false then.
bool RegisterDefine(const char* group, const char* name, NDefines::CDefineRegistryHelperBase* helper);
// Reads every "txt" file under "common/defines", fills every registered define, and sets the start date of new game
// states from the define NGame START_DATE when the game registers one. The values are set holding the interface
// mutex and then the game-state lock, so that no thread reads a text or list define while its buffer is replaced.
// Refused (false, logged) while a multiplayer or ironman game runs: the values feed synchronised results.
bool LoadDefines();
// Whether a multiplayer or ironman game runs: reloading content then would change synchronised results on this
// machine only.
bool IsMultiplayerOrIronmanGameRunning();
// The registrar of that group and name, or null; nothing logged.
NDefines::CDefineRegistryHelperBase* FindDefineHelper(const char* group, const char* name);
// The define's current value; false, and nothing logged, when none of that group and name is registered.
bool FindDefine(const char* group, const char* name, TDefineValue& value);
// The define's current value, or the integer 0 (logged) when none of that group and name is registered. Also the
// global data function "GetDefine" of interface statements, which takes two texts and fails for other arguments.
TDefineValue GetDefine(const char* group, const char* name);

template <typename T>
NDefines::TDefineRegistryHelper<T>::TDefineRegistryHelper(const char* group, const char* name, T* variable)
    : m_Group(group), m_Name(name), m_Variable(variable)
{
    RegisterDefine(group, name, this);
}

// The registrar class of one define, CDefineRegistryHelper_ + group + name, and its one object.
#define MARRUN_DEFINE_REGISTRAR(type, group, name, variable)                                                           \
    class CDefineRegistryHelper_##group##name final : public ::NDefines::TDefineRegistryHelper<type>                   \
    {                                                                                                                  \
    public:                                                                                                            \
        CDefineRegistryHelper_##group##name() : ::NDefines::TDefineRegistryHelper<type>(#group, #name, &variable) {}   \
    };                                                                                                                 \
    static CDefineRegistryHelper_##group##name s_DefineRegistryHelper_##group##name;

// Declares the variable group::name with its default, and its registrar in the helper namespace.
#define MARRUN_DEFINE_IN(helperNamespace, type, group, name, ...)                                                      \
    namespace group                                                                                                    \
    {                                                                                                                  \
    type name = __VA_ARGS__;                                                                                           \
    }                                                                                                                  \
    namespace helperNamespace                                                                                          \
    {                                                                                                                  \
    MARRUN_DEFINE_REGISTRAR(type, group, name, ::group::name)                                                          \
    }

// Declares the variable NDefines::group::name with its default, and its registrar in NDefines: the game's defines.
#define MARRUN_DEFINE(type, group, name, ...)                                                                          \
    namespace NDefines                                                                                                 \
    {                                                                                                                  \
    namespace group                                                                                                    \
    {                                                                                                                  \
    type name = __VA_ARGS__;                                                                                           \
    }                                                                                                                  \
    MARRUN_DEFINE_REGISTRAR(type, group, name, ::NDefines::group::name)                                                \
    }
