// The registry of the data system: data types, promotes (links from one object to another), functions (values and
// actions on an object) and their global forms, all by name. Registrations made before the factory exists (static
// initialisers) wait in pending lists and are applied, in a fixed order of kinds, when it is created.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"
#include "qel_any.h"
#include "qel_data_statement.h"

#include <cstdint>
#include <string>
#include <vector>

// The invalid data type id, -1.
int32_t GetInvalidDataTypeId();
// The next id of the process-wide counter; ids are dense in order of first request and live in memory only.
int32_t AllocateDataTypeId();

// The data type id of a program type, handed out on the first request for it.
template <typename T>
int32_t GetDataTypeId()
{
    static const int32_t s_Id = AllocateDataTypeId();
    return s_Id;
}

// What every registered promote, function and callback receives: argument k is (*m_Values)[m_FirstArgument + k].
struct SQelDataCallArgs
{
    CQelArray<CQelDataValue>* m_Values = nullptr;
    uint32_t m_FirstArgument = 0;
    // The SQelDataPromoteDesc or SQelDataFunctionDesc being called.
    const void* m_Description = nullptr;

    // Null when the call has no such argument.
    const CQelDataValue* GetArgument(int32_t index) const;
};

// A null result fails the promote.
using TQelDataPromote = void* (*)(void* object, const SQelDataCallArgs& args);
using TQelDataConstPromote = const void* (*)(const void* object, const SQelDataCallArgs& args);
// Functions fill the value; callbacks act and read the value the caller gives. False is failure.
using TQelDataFunction = bool (*)(void* object, CQelDataValue* value, const SQelDataCallArgs& args);
using TQelDataConstFunction = bool (*)(const void* object, CQelDataValue* value, const SQelDataCallArgs& args);
using TQelDataLiteralConverter = bool (*)(const char* text, CQelDataValue& value);

struct SQelDataFunctionDesc
{
    std::string m_Name;
    int32_t m_ArgumentCount = 0;
    // Informative only: a function always ends a statement.
    int32_t m_ReturnType = -1;
    TQelDataConstFunction m_ConstFunction = nullptr;
    TQelDataFunction m_Function = nullptr;
    TQelDataConstFunction m_ConstCallback = nullptr;
    TQelDataFunction m_Callback = nullptr;
};

struct SQelDataPromoteDesc
{
    std::string m_Name;
    int32_t m_ArgumentCount = 0;
    int32_t m_ReturnType = -1;
    // The type of the context a global promote works on; -1 for most.
    int32_t m_SourceType = -1;
    TQelDataConstPromote m_ConstPromote = nullptr;
    TQelDataPromote m_Promote = nullptr;
};

struct SQelDataTypeNameDesc
{
    std::string m_Name;
    int32_t m_Id = -1;
};

struct SQelDataPromoteRegistration
{
    SQelDataPromoteDesc m_Desc;
    int32_t m_Owner = -1;
};

struct SQelDataFunctionRegistration
{
    SQelDataFunctionDesc m_Desc;
    int32_t m_Owner = -1;
};

struct SQelDataLiteralConverterDesc
{
    std::string m_Name;
    TQelDataLiteralConverter m_Converter = nullptr;
};

class CQelDataFactory
{
public:
    struct SDataType
    {
        // Empty while no name is registered for the id.
        std::string m_Name;
        CQelUnorderedMap<std::string, SQelDataPromoteDesc> m_Promotes;
        CQelUnorderedMap<std::string, SQelDataFunctionDesc> m_Functions;
    };

    // Applies every pending registration, kind by kind: type names, global promotes, promotes, global functions,
    // functions, literal converters.
    CQelDataFactory();
    ~CQelDataFactory();
    CQelDataFactory(const CQelDataFactory&) = delete;
    CQelDataFactory& operator=(const CQelDataFactory&) = delete;

    // Each logs what it refuses (error log) and returns false for it.
    bool RegisterTypeName(int32_t id, const std::string& name);
    bool RegisterPromote(int32_t owner, const SQelDataPromoteDesc& desc);
    bool RegisterFunction(int32_t owner, const SQelDataFunctionDesc& desc);
    bool RegisterGlobalPromote(const SQelDataPromoteDesc& desc);
    // A name already held collects the new pointers (MergeGlobalFunction).
    bool RegisterGlobalFunction(const SQelDataFunctionDesc& desc);
    bool MergeGlobalFunction(SQelDataFunctionDesc& entry, const SQelDataFunctionDesc& desc);
    bool RegisterLiteralConverter(const SQelDataLiteralConverterDesc& desc);

    // The lowest id carrying exactly that name, else -1.
    int32_t FindTypeByName(const std::string& name) const;
    // Null for an id without a record.
    const SDataType* GetType(int32_t id) const;
    int32_t GetTypeCount() const { return m_Types.GetSize(); }
    const SQelDataPromoteDesc* FindTypePromote(const SDataType& type, const std::string& name) const;
    const SQelDataFunctionDesc* FindTypeFunction(const SDataType& type, const std::string& name) const;
    const SQelDataPromoteDesc* FindGlobalPromote(const std::string& name) const;
    const SQelDataFunctionDesc* FindGlobalFunction(const std::string& name) const;
    TQelDataLiteralConverter FindLiteralConverter(const std::string& name) const;

    // Calls by name, for code that has no compiled statement (tests, consoles). The arguments are copied into a
    // values array. A const object takes the const form, a mutable one the non-const form and falls back to the
    // const form; a global call passes a null object. False when the name, the form or the argument count does
    // not fit, or the call fails.
    bool CallFunction(const std::string& typeName, const std::string& name, const void* object,
                      const CQelDataValue* arguments, int32_t count, CQelDataValue& result) const;
    bool CallMutableFunction(const std::string& typeName, const std::string& name, void* object,
                             const CQelDataValue* arguments, int32_t count, CQelDataValue& result) const;
    bool CallGlobalFunction(const std::string& name, const CQelDataValue* arguments, int32_t count,
                            CQelDataValue& result) const;
    // Callbacks: the value is handed to the action.
    bool ExecuteGlobalCallback(const std::string& name, const CQelDataValue* arguments, int32_t count,
                               CQelDataValue& value) const;
    bool ExecuteCallback(const std::string& typeName, const std::string& name, void* object,
                         const CQelDataValue* arguments, int32_t count, CQelDataValue& value) const;
    // The object a promote leads to, null on failure.
    const void* CallPromote(const std::string& typeName, const std::string& name, const void* object,
                            const CQelDataValue* arguments, int32_t count) const;
    // A non-const promote on a mutable object; falls back to the const form.
    void* CallMutablePromote(const std::string& typeName, const std::string& name, void* object,
                             const CQelDataValue* arguments, int32_t count) const;
    const void* CallGlobalPromote(const std::string& name, const CQelDataValue* arguments, int32_t count) const;

    // Compiles the text of a data statement (without its brackets) against the registered types, promotes and
    // functions: a dotted chain of names, each optionally with arguments in parentheses (further chains, numbers
    // and 'texts'). The first name is a type (the statement reads that data context), a global promote or a
    // global function; each further name a promote or function of the type reached. A function ends the chain.
    // Reports what does not compile (unless quiet) and returns false; the statement is then left empty.
    bool CompileStatement(const char* text, int32_t length, SQelDataStatement& statement, uint32_t flags) const;
    // The data type of the context the statement leads to; -1 when it does not compile or ends in a function.
    int32_t GetStatementContextType(const char* text, int32_t length) const;

private:
    void ApplyPendingRegistrations();
    bool MergeGlobalPromote(SQelDataPromoteDesc& entry, const SQelDataPromoteDesc& desc);
    void GrowTypes(int32_t id);
    const SQelDataFunctionDesc* FindFunctionOfType(const std::string& typeName, const std::string& name) const;

    CQelArray<SDataType> m_Types;
    CQelUnorderedMap<std::string, SQelDataPromoteDesc> m_GlobalPromotes;
    CQelUnorderedMap<std::string, SQelDataFunctionDesc> m_GlobalFunctions;
    CQelUnorderedMap<std::string, SQelDataLiteralConverterDesc> m_LiteralConverters;
};

// The data system's start: creates the factory (applying the pending registrations) when it does not exist.
CQelDataFactory& StartDataSystem();
// Destroys the factory; later registrations go to it again only when it is started anew.
void StopDataSystem();
// Null before the start.
CQelDataFactory* GetDataFactory();

// The pending lists: filled by registrations made while no factory exists, kept for the life of the process.
CQelArray<SQelDataTypeNameDesc>& GetPendingDataTypes();
CQelArray<SQelDataPromoteDesc>& GetPendingGlobalPromotes();
CQelArray<SQelDataPromoteRegistration>& GetPendingPromotes();
CQelArray<SQelDataFunctionDesc>& GetPendingGlobalFunctions();
CQelArray<SQelDataFunctionRegistration>& GetPendingDataFunctions();
CQelArray<SQelDataLiteralConverterDesc>& GetPendingLiteralConverters();

// Registrars: straight to the factory when it exists, else queued (and true).
bool RegisterDataTypeName(int32_t id, const std::string& name);
bool RegisterDataPromote(int32_t owner, const SQelDataPromoteDesc& desc);
bool RegisterDataFunction(int32_t owner, const SQelDataFunctionDesc& desc);
bool RegisterGlobalDataPromote(const SQelDataPromoteDesc& desc);
bool RegisterGlobalDataFunction(const SQelDataFunctionDesc& desc);
bool RegisterDataLiteralConverter(const char* name, TQelDataLiteralConverter converter);

// The data type id that "Self" and "AccessSelf" name as their result; it never gets a name.
int32_t GetSelfFunctionResultTypeId();

namespace NQelDataTypeFunctions
{
template <typename T>
bool Self(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(static_cast<const T*>(object));
    return true;
}

template <typename T>
bool AccessSelf(void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(static_cast<T*>(object));
    return true;
}
}  // namespace NQelDataTypeFunctions

// Registers T under the name with its type functions "Self" (a pointer to const T) and "AccessSelf" (a pointer to
// T, null on const access). False when a registration was refused.
template <typename T>
bool RegisterDataType(const char* name)
{
    const int32_t id = GetDataTypeId<T>();
    bool registered = RegisterDataTypeName(id, name);
    SQelDataFunctionDesc self;
    self.m_Name = "Self";
    self.m_ReturnType = GetSelfFunctionResultTypeId();
    self.m_ConstFunction = &NQelDataTypeFunctions::Self<T>;
    registered = RegisterDataFunction(id, self) && registered;
    SQelDataFunctionDesc accessSelf;
    accessSelf.m_Name = "AccessSelf";
    accessSelf.m_ReturnType = GetSelfFunctionResultTypeId();
    accessSelf.m_Function = &NQelDataTypeFunctions::AccessSelf<T>;
    return RegisterDataFunction(id, accessSelf) && registered;
}

// A global promote with its argument count and result type, in its const and non-const forms.
bool RegisterGlobalDataPromote(const char* name, int32_t argumentCount, int32_t returnType,
                               TQelDataConstPromote constPromote, TQelDataPromote promote = nullptr);
// A global value function with its argument count and result type.
bool RegisterGlobalDataGetter(const char* name, int32_t argumentCount, int32_t returnType,
                              TQelDataConstFunction function);
// A value function of type T.
template <typename T>
bool RegisterDataGetter(const char* name, int32_t argumentCount, int32_t returnType, TQelDataConstFunction function)
{
    SQelDataFunctionDesc desc;
    desc.m_Name = name;
    desc.m_ArgumentCount = argumentCount;
    desc.m_ReturnType = returnType;
    desc.m_ConstFunction = function;
    return RegisterDataFunction(GetDataTypeId<T>(), desc);
}

// Named items handed to localised texts and statements ("SCOPE", "ROOT"): untyped pointers to the caller's
// objects, which must outlive the call.
class CQelAnyDataContainer
{
public:
    struct SDataItem
    {
        std::string m_Name;
        const void* m_Data;
    };

    void AddItem(const char* name, const void* data) { m_Items.Add(SDataItem{name, data}); }
    // The data of the first item with exactly that name, or null.
    const void* FindItem(const char* name) const;
    const CQelArray<SDataItem>& GetItems() const { return m_Items; }

private:
    CQelInlineBufArray<SDataItem, 8> m_Items;
};

// The compiler's record of one name of a statement: its argument statements and what the name resolved to.
struct SStatementElement
{
    std::string m_Name;
    std::vector<SQelDataStatement> m_Arguments;
    bool m_HasPromote = false;
    SQelDataPromoteDesc m_Promote;
    bool m_HasFunction = false;
    SQelDataFunctionDesc m_Function;
};

// What the statement compiler asks about names it cannot resolve: the first name of a statement that is neither a
// global promote nor a data type (ResolvePromote), and the name of a one-name statement that has no global
// function (ResolveFunction). A false answer fails the statement.
class CQelDataFactoryMissingStatementCallback
{
public:
    virtual bool ResolvePromote(const char* name, SStatementElement& element) = 0;
    virtual bool ResolveFunction(const char* name, SStatementElement& element) = 0;
    virtual ~CQelDataFactoryMissingStatementCallback() = default;
};
