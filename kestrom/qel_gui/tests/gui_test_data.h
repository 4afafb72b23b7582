// Data types and functions the GUI tests bind widgets to, registered with the data system before it starts.
#pragma once

#include "qel_data_factory.h"
#include "qel_gui_data_binding.h"

#include <string>
#include <vector>

namespace guitest
{
// "TestData": GetName, GetAlpha, IsVisible, GetScale, GetModel (the rows), callbacks Click and Created, promote
// GetChild. Every value function counts its calls.
struct STestData
{
    std::string m_Name = "data";
    float m_Alpha = 1.0f;
    float m_Scale = 1.0f;
    bool m_Visible = true;
    int32_t m_Rows = 0;
    STestData* m_Child = nullptr;
    mutable int32_t m_Evaluations = 0;
    int32_t m_Clicks = 0;
    // Names of the widgets whose "Created" ran, in order.
    std::vector<std::string> m_Created;
};

// "TestHolder": promote GetData to its data.
struct STestHolder
{
    STestData* m_Data = nullptr;
};

// "TestRow": GetName of a row of a TestData's model.
struct STestRow
{
    std::string m_Name;
};

// The explicit data context of an object of a registered test type.
template <typename T>
SQelGuiDataContextValue TestContext(T* object)
{
    return SQelGuiDataContextValue::FromContext(SQelDataContext{object, true, GetDataTypeId<T>()});
}

// The object "GetValues" leads to, for the corpus fixture that binds the "Values" type.
struct STestValues
{
    bool m_Shown = true;
};

// Compiles a statement with the data system (started when needed); empty when it does not compile.
SQelDataStatement CompileTestStatement(const std::string& text, bool callback = false);
}  // namespace guitest
