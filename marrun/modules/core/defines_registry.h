// The process-wide registry of defines: each define is a variable with a compiled-in default whose registrar,
// made by MARRUN_DEFINE, copies the value that the files under "common/defines" give it.
#pragma once

#include "containers/qel_robin_hood_table.h"
#include "marrun_date.h"
#include "math/qel_fixed_point.h"
#include "math/qel_vector.h"
#include "qel_any.h"

#include <cstdint>
#include <string>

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
    virtual void GetValue(TDefineValue& value) const = 0;
    virtual bool IsRegistrar() const { return true; }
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
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, CMarrunDate& value);
// A number (its low byte) or a character in single quotes; a value that is neither sets 0.
bool ReadDefine(const CDefinesContainer& container, const char* group, const char* name, uint8_t& value);

// Registers itself under its group and name when built.
template <typename T>
class TDefineRegistryHelper : public CDefineRegistryHelperBase
{
public:
    TDefineRegistryHelper(const char* group, const char* name, T* variable);

    void ReadFromContainer(const CDefinesContainer& container) override
    {
        ReadDefine(container, m_Group, m_Name, *m_Variable);
    }
    void GetValue(TDefineValue& value) const override { value.Set(*m_Variable); }

private:
    const char* m_Group;
    const char* m_Name;
    T* m_Variable;
};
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
// states from the define NGame START_DATE when the game registers one.
void LoadDefines();
// The define's current value; false, and nothing logged, when none of that group and name is registered.
bool FindDefine(const char* group, const char* name, TDefineValue& value);
// The define's current value, or the integer 0 (logged) when none of that group and name is registered.
TDefineValue GetDefine(const char* group, const char* name);

template <typename T>
NDefines::TDefineRegistryHelper<T>::TDefineRegistryHelper(const char* group, const char* name, T* variable)
    : m_Group(group), m_Name(name), m_Variable(variable)
{
    RegisterDefine(group, name, this);
}

// Declares the variable group::name with its default, and its registrar, the class CDefineRegistryHelper_ + group +
// name in the helper namespace.
#define MARRUN_DEFINE_IN(helperNamespace, type, group, name, ...)                                                      \
    namespace group                                                                                                    \
    {                                                                                                                  \
    type name = __VA_ARGS__;                                                                                           \
    }                                                                                                                  \
    namespace helperNamespace                                                                                          \
    {                                                                                                                  \
    class CDefineRegistryHelper_##group##name final : public ::NDefines::TDefineRegistryHelper<type>                   \
    {                                                                                                                  \
    public:                                                                                                            \
        CDefineRegistryHelper_##group##name() : ::NDefines::TDefineRegistryHelper<type>(#group, #name, &::group::name) \
        {                                                                                                              \
        }                                                                                                              \
    };                                                                                                                 \
    static CDefineRegistryHelper_##group##name s_DefineRegistryHelper_##group##name;                                   \
    }

// The registrar in the namespace NDefines.
#define MARRUN_DEFINE(type, group, name, ...) MARRUN_DEFINE_IN(NDefines, type, group, name, __VA_ARGS__)
