#include "qel_data_factory.h"

#include "log/qel_log.h"

#include <atomic>

namespace
{
std::atomic<int32_t> g_NextDataTypeId{0};
CQelDataFactory* g_Factory = nullptr;

// Arguments copied into a values array, for calls made by name.
class CCallValues
{
public:
    CCallValues(const CQelDataValue* arguments, int32_t count, const void* description)
    {
        for (int32_t index = 0; index < count; ++index)
            m_Values.Add(arguments[index]);
        m_Args.m_Values = &m_Values;
        m_Args.m_FirstArgument = 0;
        m_Args.m_Description = description;
    }

    const SQelDataCallArgs& GetArgs() const { return m_Args; }

private:
    CQelArray<CQelDataValue> m_Values;
    SQelDataCallArgs m_Args;
};

bool HasArgumentCount(const SQelDataFunctionDesc* desc, int32_t count)
{
    return desc && desc->m_ArgumentCount == count;
}
}  // namespace

int32_t GetInvalidDataTypeId()
{
    return -1;
}

int32_t AllocateDataTypeId()
{
    return g_NextDataTypeId.fetch_add(1, std::memory_order_relaxed);
}

int32_t GetSelfFunctionResultTypeId()
{
    struct SSelfResult
    {
    };
    return GetDataTypeId<SSelfResult>();
}

const CQelDataValue* SQelDataCallArgs::GetArgument(int32_t index) const
{
    if (!m_Values || index < 0)
        return nullptr;
    const int64_t slot = static_cast<int64_t>(m_FirstArgument) + index;
    return slot < m_Values->GetSize() ? &(*m_Values)[static_cast<int32_t>(slot)] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Pending lists

CQelArray<SQelDataTypeNameDesc>& GetPendingDataTypes()
{
    static CQelArray<SQelDataTypeNameDesc> s_List;
    return s_List;
}

CQelArray<SQelDataPromoteDesc>& GetPendingGlobalPromotes()
{
    static CQelArray<SQelDataPromoteDesc> s_List;
    return s_List;
}

CQelArray<SQelDataPromoteRegistration>& GetPendingPromotes()
{
    static CQelArray<SQelDataPromoteRegistration> s_List;
    return s_List;
}

CQelArray<SQelDataFunctionDesc>& GetPendingGlobalFunctions()
{
    static CQelArray<SQelDataFunctionDesc> s_List;
    return s_List;
}

CQelArray<SQelDataFunctionRegistration>& GetPendingDataFunctions()
{
    static CQelArray<SQelDataFunctionRegistration> s_List;
    return s_List;
}

CQelArray<SQelDataLiteralConverterDesc>& GetPendingLiteralConverters()
{
    static CQelArray<SQelDataLiteralConverterDesc> s_List;
    return s_List;
}

// ---------------------------------------------------------------------------------------------------------
// Registrars

bool RegisterDataTypeName(int32_t id, const std::string& name)
{
    if (g_Factory)
        return g_Factory->RegisterTypeName(id, name);
    GetPendingDataTypes().Add(SQelDataTypeNameDesc{name, id});
    return true;
}

bool RegisterDataPromote(int32_t owner, const SQelDataPromoteDesc& desc)
{
    if (g_Factory)
        return g_Factory->RegisterPromote(owner, desc);
    GetPendingPromotes().Add(SQelDataPromoteRegistration{desc, owner});
    return true;
}

bool RegisterDataFunction(int32_t owner, const SQelDataFunctionDesc& desc)
{
    if (g_Factory)
        return g_Factory->RegisterFunction(owner, desc);
    GetPendingDataFunctions().Add(SQelDataFunctionRegistration{desc, owner});
    return true;
}

bool RegisterGlobalDataPromote(const SQelDataPromoteDesc& desc)
{
    if (g_Factory)
        return g_Factory->RegisterGlobalPromote(desc);
    GetPendingGlobalPromotes().Add(desc);
    return true;
}

bool RegisterGlobalDataFunction(const SQelDataFunctionDesc& desc)
{
    if (g_Factory)
        return g_Factory->RegisterGlobalFunction(desc);
    GetPendingGlobalFunctions().Add(desc);
    return true;
}

bool RegisterDataLiteralConverter(const char* name, TQelDataLiteralConverter converter)
{
    const SQelDataLiteralConverterDesc desc{name, converter};
    if (g_Factory)
        return g_Factory->RegisterLiteralConverter(desc);
    GetPendingLiteralConverters().Add(desc);
    return true;
}

bool RegisterGlobalDataPromote(const char* name, int32_t argumentCount, int32_t returnType,
                               TQelDataConstPromote constPromote, TQelDataPromote promote)
{
    SQelDataPromoteDesc desc;
    desc.m_Name = name;
    desc.m_ArgumentCount = argumentCount;
    desc.m_ReturnType = returnType;
    desc.m_ConstPromote = constPromote;
    desc.m_Promote = promote;
    return RegisterGlobalDataPromote(desc);
}

bool RegisterGlobalDataGetter(const char* name, int32_t argumentCount, int32_t returnType,
                              TQelDataConstFunction function)
{
    SQelDataFunctionDesc desc;
    desc.m_Name = name;
    desc.m_ArgumentCount = argumentCount;
    desc.m_ReturnType = returnType;
    desc.m_ConstFunction = function;
    return RegisterGlobalDataFunction(desc);
}

// ---------------------------------------------------------------------------------------------------------
// Start and stop

CQelDataFactory& StartDataSystem()
{
    if (!g_Factory)
        g_Factory = new CQelDataFactory();
    return *g_Factory;
}

void StopDataSystem()
{
    delete g_Factory;
    g_Factory = nullptr;
}

CQelDataFactory* GetDataFactory()
{
    return g_Factory;
}

// ---------------------------------------------------------------------------------------------------------
// The factory

CQelDataFactory::CQelDataFactory()
{
    // Registrations made while the pending lists are applied (by the registered code itself) reach this factory.
    g_Factory = this;
    ApplyPendingRegistrations();
}

CQelDataFactory::~CQelDataFactory()
{
    if (g_Factory == this)
        g_Factory = nullptr;
}

void CQelDataFactory::ApplyPendingRegistrations()
{
    // Every type name before any promote or function is checked against it.
    for (const SQelDataTypeNameDesc& type : GetPendingDataTypes())
        RegisterTypeName(type.m_Id, type.m_Name);
    for (const SQelDataPromoteDesc& promote : GetPendingGlobalPromotes())
        RegisterGlobalPromote(promote);
    for (const SQelDataPromoteRegistration& promote : GetPendingPromotes())
        RegisterPromote(promote.m_Owner, promote.m_Desc);
    for (const SQelDataFunctionDesc& function : GetPendingGlobalFunctions())
        RegisterGlobalFunction(function);
    for (const SQelDataFunctionRegistration& function : GetPendingDataFunctions())
        RegisterFunction(function.m_Owner, function.m_Desc);
    for (const SQelDataLiteralConverterDesc& converter : GetPendingLiteralConverters())
        RegisterLiteralConverter(converter);
}

void CQelDataFactory::GrowTypes(int32_t id)
{
    if (id >= m_Types.GetSize())
        m_Types.Resize(id + 1);
}

bool CQelDataFactory::RegisterTypeName(int32_t id, const std::string& name)
{
    if (id < 0)
    {
        QEL_LOG_ERROR("Type (%d) not registered", id);
        return false;
    }
    if (FindTypeByName(name) < 0)
    {
        if (id < m_Types.GetSize() && !m_Types[id].m_Name.empty())
            QEL_LOG_ERROR("Type '%s' is already registered with a different name: %s'", name.c_str(),
                          m_Types[id].m_Name.c_str());
    }
    else
    {
        QEL_LOG_ERROR("Type '%s'(%d) already registered", name.c_str(), id);
    }
    GrowTypes(id);
    m_Types[id].m_Name = name;
    return true;
}

bool CQelDataFactory::RegisterPromote(int32_t owner, const SQelDataPromoteDesc& desc)
{
    if (owner < 0 || owner >= m_Types.GetSize())
    {
        QEL_LOG_ERROR("Type (%d) not registered", owner);
        return false;
    }
    SDataType& type = m_Types[owner];
    if (type.m_Name.empty())
        QEL_LOG_ERROR("Promote '%s' does not have a valid type '%d'", desc.m_Name.c_str(), owner);
    if (type.m_Promotes.FindValue(desc.m_Name))
    {
        QEL_LOG_ERROR("Promote '%s' already registered for type '%d'", desc.m_Name.c_str(), owner);
        return false;
    }
    if (desc.m_ReturnType < 0 || desc.m_ReturnType >= m_Types.GetSize())
    {
        QEL_LOG_ERROR("Promote '%s' for type '%d' returns unknown type '%d'", desc.m_Name.c_str(), owner,
                      desc.m_ReturnType);
        return false;
    }
    if (m_Types[desc.m_ReturnType].m_Name.empty())
        QEL_LOG_ERROR("Promote '%s' does not have a valid return type '%d'", desc.m_Name.c_str(), desc.m_ReturnType);
    type.m_Promotes.FindOrInsert(desc.m_Name, desc);
    return true;
}

bool CQelDataFactory::RegisterFunction(int32_t owner, const SQelDataFunctionDesc& desc)
{
    if (owner < 0 || owner >= m_Types.GetSize())
    {
        QEL_LOG_ERROR("Type (%d) not registered", owner);
        return false;
    }
    SDataType& type = m_Types[owner];
    if (type.m_Functions.FindValue(desc.m_Name))
    {
        QEL_LOG_ERROR("Function '%s' already registered for type '%d'", desc.m_Name.c_str(), owner);
        return false;
    }
    type.m_Functions.FindOrInsert(desc.m_Name, desc);
    return true;
}

bool CQelDataFactory::MergeGlobalPromote(SQelDataPromoteDesc& entry, const SQelDataPromoteDesc& desc)
{
    if (desc.m_ConstPromote)
    {
        if (entry.m_ConstPromote)
        {
            QEL_LOG_ERROR("const promote '%s' already registered", entry.m_Name.c_str());
            return false;
        }
        entry.m_ConstPromote = desc.m_ConstPromote;
    }
    if (desc.m_Promote)
    {
        if (entry.m_Promote)
        {
            QEL_LOG_ERROR("non-const promote '%s' already registered", entry.m_Name.c_str());
            return false;
        }
        entry.m_Promote = desc.m_Promote;
    }
    return true;
}

bool CQelDataFactory::RegisterGlobalPromote(const SQelDataPromoteDesc& desc)
{
    if (SQelDataPromoteDesc* entry = m_GlobalPromotes.FindValue(desc.m_Name))
        return MergeGlobalPromote(*entry, desc);
    if (desc.m_ReturnType < 0 || desc.m_ReturnType >= m_Types.GetSize())
    {
        QEL_LOG_ERROR("Global promote '%s' returns unknown type '%d'", desc.m_Name.c_str(), desc.m_ReturnType);
        return false;
    }
    if (m_Types[desc.m_ReturnType].m_Name.empty())
        QEL_LOG_ERROR("Global promote '%s' does not have a valid return type '%d'", desc.m_Name.c_str(),
                      desc.m_ReturnType);
    m_GlobalPromotes.FindOrInsert(desc.m_Name, desc);
    return true;
}

bool CQelDataFactory::MergeGlobalFunction(SQelDataFunctionDesc& entry, const SQelDataFunctionDesc& desc)
{
    struct SSlot
    {
        TQelDataConstFunction SQelDataFunctionDesc::*m_Const;
        TQelDataFunction SQelDataFunctionDesc::*m_Mutable;
        const char* m_Message;
    };
    // In merge order; a refused pointer stops the merge, those merged before it stay.
    static const SSlot kSlots[] = {
        {&SQelDataFunctionDesc::m_ConstFunction, nullptr, "const function '%s' already registered"},
        {nullptr, &SQelDataFunctionDesc::m_Function, "non-const function '%s' already registered"},
        {&SQelDataFunctionDesc::m_ConstCallback, nullptr, "const callback function '%s' already registered"},
        {nullptr, &SQelDataFunctionDesc::m_Callback, "non-const callback function '%s' already registered"},
    };
    for (const SSlot& slot : kSlots)
    {
        const bool given = slot.m_Const ? desc.*slot.m_Const != nullptr : desc.*slot.m_Mutable != nullptr;
        if (!given)
            continue;
        const bool taken = slot.m_Const ? entry.*slot.m_Const != nullptr : entry.*slot.m_Mutable != nullptr;
        if (taken)
        {
            QEL_LOG_ERROR(slot.m_Message, entry.m_Name.c_str());
            return false;
        }
        if (slot.m_Const)
            entry.*slot.m_Const = desc.*slot.m_Const;
        else
            entry.*slot.m_Mutable = desc.*slot.m_Mutable;
    }
    return true;
}

bool CQelDataFactory::RegisterGlobalFunction(const SQelDataFunctionDesc& desc)
{
    if (SQelDataFunctionDesc* entry = m_GlobalFunctions.FindValue(desc.m_Name))
        return MergeGlobalFunction(*entry, desc);
    m_GlobalFunctions.FindOrInsert(desc.m_Name, desc);
    return true;
}

bool CQelDataFactory::RegisterLiteralConverter(const SQelDataLiteralConverterDesc& desc)
{
    if (SQelDataLiteralConverterDesc* entry = m_LiteralConverters.FindValue(desc.m_Name))
    {
        QEL_LOG_ERROR("Literal Convert '%s' already registered, will overwrite", desc.m_Name.c_str());
        entry->m_Converter = desc.m_Converter;
        return true;
    }
    m_LiteralConverters.FindOrInsert(desc.m_Name, desc);
    return true;
}

int32_t CQelDataFactory::FindTypeByName(const std::string& name) const
{
    for (int32_t id = 0; id < m_Types.GetSize(); ++id)
    {
        if (!m_Types[id].m_Name.empty() && m_Types[id].m_Name == name)
            return id;
    }
    return -1;
}

const CQelDataFactory::SDataType* CQelDataFactory::GetType(int32_t id) const
{
    return id >= 0 && id < m_Types.GetSize() ? &m_Types[id] : nullptr;
}

const SQelDataPromoteDesc* CQelDataFactory::FindTypePromote(const SDataType& type, const std::string& name) const
{
    return type.m_Promotes.FindValue(name);
}

const SQelDataFunctionDesc* CQelDataFactory::FindTypeFunction(const SDataType& type, const std::string& name) const
{
    return type.m_Functions.FindValue(name);
}

const SQelDataPromoteDesc* CQelDataFactory::FindGlobalPromote(const std::string& name) const
{
    return m_GlobalPromotes.FindValue(name);
}

const SQelDataFunctionDesc* CQelDataFactory::FindGlobalFunction(const std::string& name) const
{
    return m_GlobalFunctions.FindValue(name);
}

TQelDataLiteralConverter CQelDataFactory::FindLiteralConverter(const std::string& name) const
{
    const SQelDataLiteralConverterDesc* entry = m_LiteralConverters.FindValue(name);
    return entry ? entry->m_Converter : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Calls by name

const SQelDataFunctionDesc* CQelDataFactory::FindFunctionOfType(const std::string& typeName,
                                                                const std::string& name) const
{
    const SDataType* type = GetType(FindTypeByName(typeName));
    return type ? FindTypeFunction(*type, name) : nullptr;
}

bool CQelDataFactory::CallFunction(const std::string& typeName, const std::string& name, const void* object,
                                   const CQelDataValue* arguments, int32_t count, CQelDataValue& result) const
{
    const SQelDataFunctionDesc* desc = FindFunctionOfType(typeName, name);
    if (!HasArgumentCount(desc, count) || !desc->m_ConstFunction)
        return false;
    CCallValues values(arguments, count, desc);
    return desc->m_ConstFunction(object, &result, values.GetArgs());
}

bool CQelDataFactory::CallMutableFunction(const std::string& typeName, const std::string& name, void* object,
                                          const CQelDataValue* arguments, int32_t count, CQelDataValue& result) const
{
    const SQelDataFunctionDesc* desc = FindFunctionOfType(typeName, name);
    if (!HasArgumentCount(desc, count))
        return false;
    CCallValues values(arguments, count, desc);
    if (desc->m_Function)
        return desc->m_Function(object, &result, values.GetArgs());
    return desc->m_ConstFunction && desc->m_ConstFunction(object, &result, values.GetArgs());
}

bool CQelDataFactory::CallGlobalFunction(const std::string& name, const CQelDataValue* arguments, int32_t count,
                                         CQelDataValue& result) const
{
    const SQelDataFunctionDesc* desc = FindGlobalFunction(name);
    if (!HasArgumentCount(desc, count))
        return false;
    CCallValues values(arguments, count, desc);
    if (desc->m_ConstFunction)
        return desc->m_ConstFunction(nullptr, &result, values.GetArgs());
    return desc->m_Function && desc->m_Function(nullptr, &result, values.GetArgs());
}

bool CQelDataFactory::ExecuteGlobalCallback(const std::string& name, const CQelDataValue* arguments, int32_t count,
                                            CQelDataValue& value) const
{
    const SQelDataFunctionDesc* desc = FindGlobalFunction(name);
    if (!HasArgumentCount(desc, count))
        return false;
    CCallValues values(arguments, count, desc);
    if (desc->m_Callback)
        return desc->m_Callback(nullptr, &value, values.GetArgs());
    return desc->m_ConstCallback && desc->m_ConstCallback(nullptr, &value, values.GetArgs());
}

bool CQelDataFactory::ExecuteCallback(const std::string& typeName, const std::string& name, void* object,
                                      const CQelDataValue* arguments, int32_t count, CQelDataValue& value) const
{
    const SQelDataFunctionDesc* desc = FindFunctionOfType(typeName, name);
    if (!HasArgumentCount(desc, count))
        return false;
    CCallValues values(arguments, count, desc);
    if (desc->m_Callback)
        return desc->m_Callback(object, &value, values.GetArgs());
    return desc->m_ConstCallback && desc->m_ConstCallback(object, &value, values.GetArgs());
}

const void* CQelDataFactory::CallPromote(const std::string& typeName, const std::string& name, const void* object,
                                         const CQelDataValue* arguments, int32_t count) const
{
    const SDataType* type = GetType(FindTypeByName(typeName));
    const SQelDataPromoteDesc* desc = type ? FindTypePromote(*type, name) : nullptr;
    if (!desc || desc->m_ArgumentCount != count || !desc->m_ConstPromote)
        return nullptr;
    CCallValues values(arguments, count, desc);
    return desc->m_ConstPromote(object, values.GetArgs());
}

void* CQelDataFactory::CallMutablePromote(const std::string& typeName, const std::string& name, void* object,
                                          const CQelDataValue* arguments, int32_t count) const
{
    const SDataType* type = GetType(FindTypeByName(typeName));
    const SQelDataPromoteDesc* desc = type ? FindTypePromote(*type, name) : nullptr;
    if (!desc || desc->m_ArgumentCount != count)
        return nullptr;
    CCallValues values(arguments, count, desc);
    if (desc->m_Promote)
        return desc->m_Promote(object, values.GetArgs());
    // The const form does not change the object; the caller owns it mutable.
    return desc->m_ConstPromote ? const_cast<void*>(desc->m_ConstPromote(object, values.GetArgs())) : nullptr;
}

const void* CQelDataFactory::CallGlobalPromote(const std::string& name, const CQelDataValue* arguments,
                                               int32_t count) const
{
    const SQelDataPromoteDesc* desc = FindGlobalPromote(name);
    if (!desc || desc->m_ArgumentCount != count)
        return nullptr;
    CCallValues values(arguments, count, desc);
    if (desc->m_ConstPromote)
        return desc->m_ConstPromote(nullptr, values.GetArgs());
    return desc->m_Promote ? desc->m_Promote(nullptr, values.GetArgs()) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Data container

const void* CQelAnyDataContainer::FindItem(const char* name) const
{
    for (const SDataItem& item : m_Items)
    {
        if (item.m_Name == name)
            return item.m_Data;
    }
    return nullptr;
}
