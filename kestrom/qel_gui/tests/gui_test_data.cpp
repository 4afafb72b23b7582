#include "gui_test_data.h"

#include "qel_gui_widget.h"

#include <memory>

namespace guitest
{
namespace
{
const STestData* AsData(const void* object)
{
    return static_cast<const STestData*>(object);
}

template <typename T, T STestData::*TField>
bool GetField(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    ++AsData(object)->m_Evaluations;
    value->Set(AsData(object)->*TField);
    return true;
}

bool Click(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    ++static_cast<STestData*>(object)->m_Clicks;
    return true;
}

// The widget the statement runs for comes as the value.
bool Created(void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    CQelGuiWidget* const* widget = value ? value->GetAs<CQelGuiWidget*>() : nullptr;
    if (!object || !widget || !*widget)
        return false;
    static_cast<STestData*>(object)->m_Created.push_back((*widget)->GetName());
    return true;
}

const void* GetChild(const void* object, const SQelDataCallArgs&)
{
    return object ? AsData(object)->m_Child : nullptr;
}

const void* GetHolderData(const void* object, const SQelDataCallArgs&)
{
    return object ? static_cast<const STestHolder*>(object)->m_Data : nullptr;
}

// The rows of a data's model: one TestRow per row, named by its index.
class CTestModel : public CQelGuiDataModel
{
public:
    explicit CTestModel(const STestData* data) : m_Data(data)
    {
        for (int32_t row = 0; row < data->m_Rows; ++row)
            m_Rows.push_back(std::make_unique<STestRow>(STestRow{"row " + std::to_string(row)}));
    }
    int32_t GetItemCount() const override { return static_cast<int32_t>(m_Rows.size()); }
    bool GetItemContext(int32_t index, SQelDataContext& context) const override
    {
        context = SQelDataContext{m_Rows[static_cast<size_t>(index)].get(), true, GetDataTypeId<STestRow>()};
        return true;
    }

private:
    const STestData* m_Data;
    std::vector<std::unique_ptr<STestRow>> m_Rows;
};

CQelGuiDataModel* CreateModel(const SQelGuiDataModelCreation& creation, int32_t)
{
    return new CTestModel(static_cast<const STestData*>(creation.m_Object));
}

int32_t CountRows(const SQelGuiDataModelCreation& creation)
{
    return static_cast<const STestData*>(creation.m_Object)->m_Rows;
}

bool GetModel(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(SQelGuiDataModelCreation{&CreateModel, &CountRows, const_cast<void*>(object)});
    return true;
}

bool GetRowName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const STestRow*>(object)->m_Name);
    return true;
}

bool IsValuesShown(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const STestValues*>(object)->m_Shown);
    return true;
}

bool GetValuesDelay(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(0.25f);
    return true;
}

bool GetValuesCount(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(3);
    return true;
}

// What the corpus fixture "example" binds its title to.
struct STestHarbour
{
};

bool GetHarbourTitle(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(std::string("Harbour"));
    return true;
}

bool IsGloballyVisible(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(true);
    return true;
}

bool ValuesAction(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    return object != nullptr;
}

bool GetValuesRows(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(SQelGuiDataModelCreation{});
    return true;
}

const void* GetValues(const void*, const SQelDataCallArgs&)
{
    static STestValues s_Values;
    return &s_Values;
}

void AddCallback(int32_t owner, const char* name, TQelDataFunction function)
{
    SQelDataFunctionDesc desc;
    desc.m_Name = name;
    desc.m_Callback = function;
    RegisterDataFunction(owner, desc);
}

bool RegisterTestData()
{
    RegisterDataType<STestData>("TestData");
    RegisterDataType<STestHolder>("TestHolder");
    RegisterDataType<STestRow>("TestRow");
    RegisterDataType<STestValues>("Values");
    const int32_t text = GetDataTypeId<std::string>();
    const int32_t number = GetDataTypeId<float>();
    const int32_t flag = GetDataTypeId<bool>();
    RegisterDataGetter<STestData>("GetName", 0, text, &GetField<std::string, &STestData::m_Name>);
    RegisterDataGetter<STestData>("GetAlpha", 0, number, &GetField<float, &STestData::m_Alpha>);
    RegisterDataGetter<STestData>("GetScale", 0, number, &GetField<float, &STestData::m_Scale>);
    RegisterDataGetter<STestData>("IsVisible", 0, flag, &GetField<bool, &STestData::m_Visible>);
    RegisterDataGetter<STestData>("GetModel", 0, GetDataTypeId<SQelGuiDataModelCreation>(), &GetModel);
    AddCallback(GetDataTypeId<STestData>(), "Click", &Click);
    AddCallback(GetDataTypeId<STestData>(), "Created", &Created);
    SQelDataPromoteDesc child;
    child.m_Name = "GetChild";
    child.m_ReturnType = GetDataTypeId<STestData>();
    child.m_ConstPromote = &GetChild;
    RegisterDataPromote(GetDataTypeId<STestData>(), child);
    SQelDataPromoteDesc holderData;
    holderData.m_Name = "GetData";
    holderData.m_ReturnType = GetDataTypeId<STestData>();
    holderData.m_ConstPromote = &GetHolderData;
    RegisterDataPromote(GetDataTypeId<STestHolder>(), holderData);
    RegisterDataGetter<STestRow>("GetName", 0, text, &GetRowName);
    // What the corpus fixture "values" binds.
    RegisterDataGetter<STestValues>("IsShown", 0, flag, &IsValuesShown);
    RegisterDataGetter<STestValues>("GetRows", 0, GetDataTypeId<SQelGuiDataModelCreation>(), &GetValuesRows);
    RegisterDataGetter<STestValues>("GetDelay", 0, number, &GetValuesDelay);
    RegisterGlobalDataGetter("IsVisible", 0, flag, &IsGloballyVisible);
    RegisterDataGetter<STestValues>("GetCount", 0, GetDataTypeId<int32_t>(), &GetValuesCount);
    RegisterDataType<STestHarbour>("Harbour");
    RegisterDataGetter<STestHarbour>("GetTitle", 0, text, &GetHarbourTitle);
    for (const char* action : {"Close", "Log", "Init"})
        AddCallback(GetDataTypeId<STestValues>(), action, &ValuesAction);
    RegisterGlobalDataPromote("GetValues", 0, GetDataTypeId<STestValues>(), &GetValues);
    return true;
}

[[maybe_unused]] const bool s_TestDataRegistered = RegisterTestData();
}  // namespace

SQelDataStatement CompileTestStatement(const std::string& text, bool callback)
{
    SQelDataStatement statement;
    StartDataSystem().CompileStatement(text.data(), static_cast<int32_t>(text.size()), statement,
                                       callback ? QEL_DATA_STATEMENT_CALLBACK : 0);
    return statement;
}
}  // namespace guitest
