#include "qel_gui_console.h"

#include "containers/qel_callback_list.h"
#include "gfx_named_index.h"
#include "log/qel_log.h"
#include "qel_data_factory.h"
#include "qel_gui_context.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_factory.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_reloadable_widget.h"
#include "qel_gui_scale.h"
#include "qel_gui_widget.h"
#include "settings/qel_console_command.h"
#include "settings/qel_settings.h"
#include "settings/qel_tweakable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace QelGui
{
bool g_DebugDrawAll = true;
bool g_DebugDrawUnderMouse = true;
bool g_DebugRenderOutsideParent = true;
bool g_UseRingbuffer = true;

SQelNamedIndex<> g_GuiConstantsIndex;
SQelNamedIndex<> g_GuiWidgetConstantsIndex;
SQelNamedIndex<> g_GuiSpriteConstantsIndex;
}  // namespace QelGui

namespace
{
const char* const kDefaultFile = "gui/test_gui.gui";
const char* const kDefaultWidget = "test_window";

bool EqualsIgnoringCase(const std::string& left, const std::string& right)
{
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// A test widget built from a definition of a loaded .gui file; rebuilt when that file is reloaded.
class CDummyWidget final : public CQelGuiReloadableWidgetBase
{
public:
    using CQelGuiReloadableWidgetBase::CQelGuiReloadableWidgetBase;

    void CreateWidget() override;
};

struct SDummyEntry
{
    std::string m_Name;
    CQelPtr<CDummyWidget> m_Dummy;
};

std::vector<SDummyEntry>& GetDummies()
{
    static std::vector<SDummyEntry> s_Dummies;
    return s_Dummies;
}

// The dotted path followed level by level from the definitions given; null when a level has no such child.
const SQelGuiOptimizedDesc* FindDotted(const SQelGuiOptimizedDesc& parent, const std::string& name)
{
    return FindChildByDottedName(parent, name);
}

// The dotted path from the top-level definitions, else from every definition below them in turn, depth first.
const SQelGuiOptimizedDesc* FindDefinition(const SQelGuiOptimizedDesc& top, const std::string& name)
{
    if (const SQelGuiOptimizedDesc* found = FindDotted(top, name))
        return found;
    for (const SQelGuiOptimizedDesc& child : top.m_Children)
    {
        if (const SQelGuiOptimizedDesc* found = FindDefinition(child, name))
            return found;
    }
    return nullptr;
}

void CDummyWidget::CreateWidget()
{
    CQelGuiFactory& factory = m_Context->GetFactory();
    const SQelGuiOptimizedDesc* file = factory.FindWidgetDefinition(m_Path.c_str(), nullptr);
    if (!file)
    {
        QEL_LOG_ERROR("Could not find description for '%s'", m_Path.c_str());
        return;
    }
    const SQelGuiOptimizedDesc* description = FindDefinition(*file, m_Name);
    if (!description)
    {
        QEL_LOG_ERROR("Could not find widget '%s' in '%s'", m_Name.c_str(), m_Path.c_str());
        return;
    }
    CQelGuiWidget* root = factory.CreateWidgetTree(*description, m_Context->GetDefaultLayer());
    if (!root)
    {
        QEL_LOG_ERROR("Could not create widget '%s' '%s'", m_Path.c_str(), m_Name.c_str());
        return;
    }
    SetRootWidget(root);
}

SConsoleCommandResult* CreateWidgetCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments,
                                           void* userData)
{
    auto* context = static_cast<CQelGuiContext*>(userData);
    result.m_Message.clear();
    if (!context)
    {
        result.m_Success = false;
        result.m_Message = "No GUI context";
        return &result;
    }
    if (!arguments.empty() && arguments.size() != 2)
    {
        result.m_Success = false;
        result.m_Message = "Requires 2 or 0 arguments - GUI.CreateWidget 'file' 'widget'";
        return &result;
    }
    const std::string file = arguments.empty() ? kDefaultFile : arguments[0];
    const std::string name = arguments.empty() ? kDefaultWidget : arguments[1];
    CQelPtr<CDummyWidget> dummy(new CDummyWidget(context, file, name));
    dummy->CreateWidget();
    // Kept also when nothing was made, so that "GUI.ClearWidgets" finds every name the user gave.
    GetDummies().push_back(SDummyEntry{name, dummy});
    result.m_Success = true;
    return &result;
}

SConsoleCommandResult* ClearWidgetsCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments,
                                           void*)
{
    std::vector<SDummyEntry>& dummies = GetDummies();
    if (arguments.size() == 1)
        std::erase_if(
            dummies, [&arguments](const SDummyEntry& entry) { return EqualsIgnoringCase(entry.m_Name, arguments[0]); });
    else
        dummies.clear();
    result.m_Success = true;
    result.m_Message.clear();
    return &result;
}

// Each named definition contributes its name and, below a named parent, its dotted path too.
void AppendWidgetNames(const SQelGuiOptimizedDesc& desc, const std::string& prefix,
                       std::vector<std::string>& candidates)
{
    std::string dotted = prefix;
    if (!desc.m_Name.empty())
    {
        candidates.push_back(desc.m_Name);
        if (!prefix.empty())
        {
            dotted = prefix + "." + desc.m_Name;
            candidates.push_back(dotted);
        }
        else
            dotted = desc.m_Name;
    }
    for (const SQelGuiOptimizedDesc& child : desc.m_Children)
        AppendWidgetNames(child, dotted, candidates);
}

void CompleteCreateWidget(const std::string& textBefore, std::vector<std::string>& candidates, void* userData)
{
    auto* context = static_cast<CQelGuiContext*>(userData);
    if (!context)
        return;
    const CQelGuiFactory& factory = context->GetFactory();
    if (textBefore.empty())
    {
        factory.ForEachGuiAsset(
            [&candidates](const CQelGuiFactory::SGuiAsset& asset) { candidates.push_back(asset.m_Path); });
        return;
    }
    // The console hands the typed words over lower-cased.
    factory.ForEachGuiAsset([&](const CQelGuiFactory::SGuiAsset& asset) {
        if (!EqualsIgnoringCase(asset.m_Path, textBefore))
            return;
        for (const SQelGuiOptimizedDesc& definition : asset.m_Optimized.m_Children)
            AppendWidgetNames(definition, std::string(), candidates);
    });
}

void CompleteClearWidgets(const std::string& textBefore, std::vector<std::string>& candidates, void*)
{
    if (!textBefore.empty())
        return;
    for (const SDummyEntry& entry : GetDummies())
        candidates.push_back(entry.m_Name);
}

void RegisterCommands(CQelGuiContext* context)
{
    CConsoleCommandRegistry& registry = CConsoleCommandRegistry::CreateGlobal();

    SConsoleCommand create;
    create.m_Released = true;
    create.m_Name = "GUI.CreateWidget";
    create.m_AliasCount = 1;
    create.m_Aliases[0] = "gui_test";
    create.m_Help = "Create dummy widget. With 0 arguments the file name will be gui/test_gui.gui, and the widget "
                    "name will be test_window";
    create.m_Handler = &CreateWidgetCommand;
    create.m_Completer = &CompleteCreateWidget;
    create.m_UserData = context;
    create.m_ArgumentCount = 2;
    create.m_Usages[0] = "File name";
    create.m_Usages[1] = "Widget name";
    registry.RegisterCommand(create);

    SConsoleCommand clear;
    clear.m_Released = true;
    clear.m_Name = "GUI.ClearWidgets";
    clear.m_Help = "Clear dummy widget";
    clear.m_Handler = &ClearWidgetsCommand;
    clear.m_Completer = &CompleteClearWidgets;
    clear.m_UserData = context;
    registry.RegisterCommand(clear);
}

// The console variables, in one table: name, storage.
struct STweakableRow
{
    const char* m_Name;
    bool* m_Variable;
};

const STweakableRow kTweakables[] = {
    {"GUI.Debug", &QelGui::g_DebugEnabled},
    {"GUI.Debug.DrawAll", &QelGui::g_DebugDrawAll},
    {"GUI.Debug.DrawUnderMouse", &QelGui::g_DebugDrawUnderMouse},
    {"GUI.DebugRenderOutsideParent", &QelGui::g_DebugRenderOutsideParent},
    {"GUI.Draw", &QelGui::g_DrawEnabled},
    {"GUI.UseRingbuffer", &QelGui::g_UseRingbuffer},
};

bool GetScreenResolution(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const CQelGuiContext*>(object)->GetScreenSize());
    return true;
}

const SQelGuiDataModelCreation* GetModelArgument(const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    return argument ? argument->GetAs<SQelGuiDataModelCreation>() : nullptr;
}

bool GetDataModelSize(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const SQelGuiDataModelCreation* creation = GetModelArgument(args);
    if (!creation)
        return false;
    value->Set(creation->GetCount());
    return true;
}

bool IsDataModelEmpty(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const SQelGuiDataModelCreation* creation = GetModelArgument(args);
    if (!creation)
        return false;
    value->Set(creation->GetCount() < 1);
    return true;
}

bool DataModelHasItems(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const SQelGuiDataModelCreation* creation = GetModelArgument(args);
    if (!creation)
        return false;
    value->Set(creation->GetCount() > 0);
    return true;
}

struct SGuiConsoleRegistrar
{
    SGuiConsoleRegistrar()
    {
        for (const STweakableRow& row : kTweakables)
            RegisterBoolTweakable(row.m_Name, row.m_Variable);
        RegisterCallbackTweakable(
            "GUI.SetScale",
            [](const std::vector<std::string>& arguments) {
                if (!arguments.empty())
                    QelGui::SetGuiScaleFromText(arguments[0]);
            },
            "");

        // name, slots, index
        const struct
        {
            const char* m_Name;
            SQelNamedIndex<>* m_Index;
        } constantBuffers[] = {
            {"QelGuiConstants", &QelGui::g_GuiConstantsIndex},
            {"QelGuiWidgetConstants", &QelGui::g_GuiWidgetConstantsIndex},
            {"QelGuiSpriteConstants", &QelGui::g_GuiSpriteConstantsIndex},
        };
        for (const auto& row : constantBuffers)
            RegisterNamedConstantBufferIndex(row.m_Name, 1, *row.m_Index);

        RegisterDataType<CQelGuiContext>("GuiContext");
        RegisterDataGetter<CQelGuiContext>("GetScreenResolution", 0, GetDataTypeId<CVector2f>(), &GetScreenResolution);
        RegisterGlobalDataGetter("GetDataModelSize", 1, GetDataTypeId<int32_t>(), &GetDataModelSize);
        RegisterGlobalDataGetter("IsDataModelEmpty", 1, GetDataTypeId<bool>(), &IsDataModelEmpty);
        RegisterGlobalDataGetter("DataModelHasItems", 1, GetDataTypeId<bool>(), &DataModelHasItems);
    }
} s_GuiConsoleRegistrar;
}  // namespace

namespace QelGui
{
void SetGuiScaleFromText(const std::string& text)
{
    // strtof reads the leading literal and gives 0 for text without one; "nan" reads as no number too, since it
    // would pass the clamp and leave the GUI without a size.
    float read = std::strtof(text.c_str(), nullptr);
    if (std::isnan(read))
        read = 0.0f;
    CQelValueSetting<float>& setting = GetGuiScaleSetting();
    const float value = std::clamp(read, setting.GetMinimum(), setting.GetMaximum());
    if (value != setting.GetValue())
        setting.SetValue(value);
}

std::vector<std::string> GetDummyWidgetNames()
{
    std::vector<std::string> names;
    for (const SDummyEntry& entry : GetDummies())
        names.push_back(entry.m_Name);
    return names;
}

CQelGuiReloadableWidgetBase* GetDummyWidget(int32_t index)
{
    const std::vector<SDummyEntry>& dummies = GetDummies();
    return index >= 0 && index < static_cast<int32_t>(dummies.size()) ? dummies[index].m_Dummy.Get() : nullptr;
}

void ClearDummyWidgets()
{
    GetDummies().clear();
}
}  // namespace QelGui

void RegisterGuiConsoleCommands(CQelGuiContext* context)
{
    RegisterCommands(context);
    static const int s_TeardownKey = 0;
    CQelCallbackList<void()>& teardown = GetConsoleTeardownCallbacks();
    teardown.RemoveByKey(&s_TeardownKey);
    teardown.Add(&s_TeardownKey, [] {
        QelGui::ClearDummyWidgets();
        // The commands stay registered but no longer reach the context that is going away.
        RegisterCommands(nullptr);
    });
}
