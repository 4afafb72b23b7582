// The GUI's registry and definition store: registered properties, widget kinds and gfx types by keyword token,
// the types, templates and files read from .gui files, their resolution, and the writers of descriptions.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_robin_hood_table.h"
#include "qel_gui_file_desc.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_property_functions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CQelGuiFactory;
class CQelGuiGfxType;
class CQelGuiTooltipCallback;
class CQelGuiWidget;
class CReader;
class CWriter;
struct SResolveScope;

namespace GuiFile
{
struct SFile;
}

// Records which widget was made from which definition (the 64-bit id of its debug data). The GUI editor installs
// it; widget creation calls it only while one is installed.
using TQelGuiWidgetCreatedHook = std::function<void(CQelGuiWidget* widget, uint64_t definitionId)>;
void SetGuiWidgetCreatedHook(TQelGuiWidgetCreatedHook hook);

// Registration functions queued by static initialisers before any factory exists; every factory runs them, in
// order, when it is made.
using TQelGuiFactoryRegistration = std::function<void(CQelGuiFactory*)>;
CQelArray<TQelGuiFactoryRegistration>& GetPendingFactoryRegistrations();
void ClearPendingFactoryRegistrations();

class CQelGuiFactory
{
public:
    using SBlockDesc = SQelGuiBlockDesc;
    using SBlockOverrideDesc = SQelGuiBlockOverrideDesc;
    using STemplateID = SQelGuiTemplateId;
    using SUsing = SQelGuiUsing;
    using SDataProperty = SQelGuiDataPropertyValue;

    using TCreateWidget = CQelGuiWidget* (*)(CQelGuiContext* context, SQelGuiDebugData* debugData);
    using TCreateGfxType = CQelGuiGfxType* (*)(CQelGuiWidget* widget);
    using TOptimizeHook = void (*)(SQelGuiOptimizedDesc* optimized);

    struct SPropertyEntry
    {
        int32_t m_Token = 0;
        std::string m_Keyword;
        TQelGuiReadFunction m_Read = nullptr;
        TQelGuiConvertFunction m_Convert = nullptr;
        TQelGuiWriteFunction m_Write = nullptr;
        // The value is a nested widget definition.
        bool m_IsWidget = false;
        // A value in square brackets is a data statement.
        bool m_AcceptsData = true;
        bool m_AllowMultiple = false;
        // The value must be a data statement, run as an action.
        bool m_IsCallback = false;
        // Data-system type ids of the value read and of the value delivered to the widget.
        int32_t m_ValueTypeId = -1;
        int32_t m_SecondTypeId = -1;
    };

    struct SWidgetEntry
    {
        int32_t m_Token = 0;
        std::string m_Keyword;
        TCreateWidget m_Create = nullptr;
        TOptimizeHook m_OptimizeHook = nullptr;
        uint32_t m_WidgetTypeId = ~0u;
    };

    struct SGfxTypeEntry
    {
        int32_t m_Token = 0;
        std::string m_Keyword;
        TCreateGfxType m_Create = nullptr;
        TOptimizeHook m_OptimizeHook = nullptr;
    };

    struct STypeDesc
    {
        // Its type name is the base type.
        SQelGuiFileDesc m_Desc;
        std::string m_Name;
        SQelGuiOptimizedDesc m_Optimized;
        std::string m_BaseTypeName;
        std::string m_GroupName;
        std::string m_FilePath;
    };

    struct STemplateDesc
    {
        SQelGuiFileDesc m_Desc;
        std::string m_Name;
    };

    struct SGuiAsset
    {
        // Its properties hold the file's top-level definitions.
        SQelGuiFileDesc m_Desc;
        std::string m_Path;
        SQelGuiOptimizedDesc m_Optimized;
        // Registered again since the last resolution.
        bool m_Changed = false;
    };

    explicit CQelGuiFactory(CQelGuiContext* context);
    ~CQelGuiFactory();
    CQelGuiFactory(const CQelGuiFactory&) = delete;
    CQelGuiFactory& operator=(const CQelGuiFactory&) = delete;

    CQelGuiContext* GetContext() const { return m_Context; }

    // Registration of entries; a token registered before is refused and the first entry stays.
    bool RegisterProperty(const SPropertyEntry& entry);
    bool RegisterWidgetProperty(int32_t token, bool allowMultiple);
    bool RegisterCallbackProperty(int32_t token);
    bool RegisterWidget(int32_t token, TCreateWidget create, TOptimizeHook hook, uint32_t widgetTypeId);
    bool RegisterGfxType(int32_t token, TCreateGfxType create, TOptimizeHook hook);
    // Tooltip providers by name; a name given again replaces the provider.
    void AddTooltipCallback(const std::string& name, CQelGuiTooltipCallback* callback);

    const SPropertyEntry* FindPropertyEntry(int32_t token) const;
    const SWidgetEntry* FindWidgetEntry(int32_t token) const;
    const SGfxTypeEntry* FindGfxTypeEntry(int32_t token) const;
    CQelGuiTooltipCallback* FindTooltipCallback(const std::string& name) const;
    const std::vector<SPropertyEntry>& GetPropertyEntries() const { return m_Properties; }

    // Definitions, registered by the readers while a file is read. At start-up a name registered again is refused
    // with a message naming the first definition, which stays whole; on reload the new definition replaces it.
    STypeDesc* RegisterType(const SQelGuiFileDesc& desc, const std::string& name, const std::string& baseTypeName,
                            const std::string& groupName, const std::string& filePath, bool reload, bool local);
    STemplateDesc* RegisterTemplate(const SQelGuiNamedFileDesc& desc, const std::string& name, bool reload, bool local);
    void RegisterGuiAsset(const SQelGuiFileDesc& desc, const std::string& path, bool reload);
    // The same, taking the description over.
    void RegisterGuiAsset(SQelGuiFileDesc&& desc, const std::string& path, bool reload);

    // Types are found in any letter case, templates and files by their exact text.
    STypeDesc* FindType(const std::string& name) const;
    STemplateDesc* FindTemplate(const std::string& name) const;
    SGuiAsset* FindGuiAsset(const std::string& path) const;
    // The registered type or template whose description has this definition id.
    STypeDesc* FindTypeByDefinitionId(uint64_t id) const;
    STemplateDesc* FindTemplateByDefinitionId(uint64_t id) const;
    // name: child names joined by dots from the file's top description; null for the top description itself.
    // Without a path every file is searched and the first hit wins.
    const SQelGuiOptimizedDesc* FindWidgetDefinition(const char* path, const char* name) const;

    template <typename TVisit>
    void ForEachType(TVisit&& visit) const
    {
        for (const auto& entry : m_Types)
            visit(*entry.m_Value);
    }
    template <typename TVisit>
    void ForEachTemplate(TVisit&& visit) const
    {
        for (const auto& entry : m_Templates)
            visit(*entry.m_Value);
    }
    template <typename TVisit>
    void ForEachGuiAsset(TVisit&& visit) const
    {
        for (const auto& entry : m_Assets)
            visit(*entry.m_Value);
    }

    // Set when a type or template was added or replaced; the context reads and clears it after a load.
    bool IsChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }

    // Resolution.
    void ResolveAll(bool reload, bool changed);
    bool ResolveDesc(const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved, bool check);
    void ResolveAndOptimize(const SQelGuiFileDesc& desc, SQelGuiOptimizedDesc& optimized);
    bool Resolve(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved, bool check);
    // Converts every property into its typed value; the optimized description is made from the resolved one.
    void Optimize(const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized);

    // Creation. A widget tree from an optimized description, attached to the parent (null allowed); null when the
    // description's kind has no registered widget. A child that cannot be made is missing from its parent.
    CQelGuiWidget* CreateWidgetTree(const SQelGuiOptimizedDesc& description, CQelGuiWidget* parent);
    // The widget a widget-valued property ("item", "tooltipwidget", "scrollwidget") describes: its block when the
    // block names a registered kind, else the block's first child; null when it has none.
    const SQelGuiOptimizedDesc* FindBlockWidget(const SQelGuiOptimizedDesc& block) const;
    // The definition named in the file (null name: the file's top description; null path: any file).
    CQelGuiWidget* CreateWidgetFromFile(const char* path, const char* name, CQelGuiWidget* parent);
    // A widget of a registered type, found in any letter case.
    CQelGuiWidget* CreateWidgetOfType(const std::string& typeName, CQelGuiWidget* parent);

    // Property reading: false when the token is no registered property. A widget-valued key is only reported
    // (isWidget, allowMultiple): its block is read by the caller.
    bool ReadProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc, bool& isWidget,
                      bool& allowMultiple, SQelGuiDebugData* debugData);

    // Writing descriptions back as text.
    void WriteDescBody(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc);
    void WriteChildDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc, bool notFirst);
    void WriteDescBlock(CQelGuiContext* context, CWriter& writer, const SQelGuiFileDesc& desc,
                        const std::string& header);
    void WriteTemplateDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiNamedFileDesc& desc);
    void WriteBlockDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiNamedFileDesc& desc);
    void WriteBlockOverrideDesc(CQelGuiContext* context, CWriter& writer, const SQelGuiNamedFileDesc& desc);

    // File models by path; loading a file replaces its model.
    GuiFile::SFile* AddFileModel(const std::string& path);
    GuiFile::SFile* FindFileModel(const std::string& path) const;

    // Keeps a recursive expansion for the life of the factory; the factory ends the references such expansions
    // hold to themselves when it goes.
    void KeepRecursiveDesc(const CQelPtr<SQelGuiRecursiveDesc>& recursive);

private:
    // The three cases of a type or template registered by name: new, refused at start-up, replaced on reload.
    template <typename TRecord>
    TRecord* RegisterDefinition(CQelUnorderedMap<std::string, std::unique_ptr<TRecord>>& records,
                                const std::string& key, const SQelGuiFileDesc& desc, const std::string& name,
                                bool reload, bool local, const char* kind, bool& refused);
    STypeDesc* FindTypeLong(const std::string& name) const;
    bool ApplyType(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved, bool check);
    void ApplyTemplates(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved);
    // mergedName: the description merges into a child found by its name, which it does not set again.
    void ApplyProperties(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved,
                         bool mergedName = false);
    void ApplyPlainProperty(const SQelGuiProperty& property, SQelGuiResolvedDesc& resolved);
    void ApplyChild(SResolveScope& scope, const SQelGuiProperty& property, SQelGuiResolvedDesc& resolved);
    void ApplyBlock(SResolveScope& scope, const SQelGuiProperty& property, SQelGuiResolvedDesc& resolved);
    // Overrides, templates and properties of a template, block or block content.
    void ApplyContent(SResolveScope& scope, const SQelGuiFileDesc& content, SQelGuiResolvedDesc& resolved);
    void ResolveChildProperties(SResolveScope& scope, SQelGuiResolvedDesc& resolved);
    // The resolved description is a temporary: values that keep their type are taken over.
    void OptimizeTaking(SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized);
    // taken: the resolved description again, when its values may be taken; null to copy them.
    void OptimizeInto(const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, SQelGuiResolvedDesc* taken);
    void CompileDataProperty(const SQelGuiProperty& property, SQelGuiOptimizedDesc& optimized, bool allowMultiple);

    CQelUnorderedMap<std::string, CQelPtr<GuiFile::SFile>> m_FileModels;
    CQelGuiContext* m_Context;
    CQelUnorderedMap<std::string, std::unique_ptr<STypeDesc>> m_Types;
    CQelUnorderedMap<std::string, std::unique_ptr<STemplateDesc>> m_Templates;
    CQelUnorderedMap<std::string, std::unique_ptr<SGuiAsset>> m_Assets;
    std::vector<SPropertyEntry> m_Properties;
    // The tokens of m_Properties in the same order: every property read or converted searches them.
    std::vector<int32_t> m_PropertyTokens;
    std::vector<SWidgetEntry> m_Widgets;
    std::vector<SGfxTypeEntry> m_GfxTypes;
    std::vector<std::pair<std::string, CQelPtr<CQelGuiTooltipCallback>>> m_TooltipCallbacks;
    CQelCallbackList<void(CQelGuiFactory*)> m_Registrations;
    CQelArray<CQelPtr<SQelGuiRecursiveDesc>> m_RecursiveDescs;
    bool m_Changed = false;
};

// Whether the console variable "GUI.OptimizedReload" is on (it is by default): a type or template read again
// unchanged then only takes its new places.
bool IsGuiOptimizedReloadOn();
