// Data binding of widgets: the bound properties a widget re-evaluates every frame while it is visible, the data
// contexts it holds or finds on its ancestors, the callback statements run against them, and the list data model
// whose item widgets a data handler keeps.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_property.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CQelGuiWidget;
struct SQelGuiDataHandler;

// A data context a widget holds: an object, or a function that produces one when a statement needs it.
struct SQelGuiDataContextValue
{
    enum class EKind : int32_t
    {
        DataObject = 0,
        Pointer = 1,
        DataObjectFunction = 2,
        PointerFunction = 3,
    };

    // Fills the context; false when it cannot produce one.
    using TProduce = std::function<bool(SQelDataContext& context)>;

    static SQelGuiDataContextValue FromContext(const SQelDataContext& context);
    static SQelGuiDataContextValue FromFunction(TProduce function, bool dataObject);

    // The context now: the stored one, or the function's (whose kind flag is set before the call).
    bool Produce(SQelDataContext& context) const;

    EKind m_Kind = EKind::Pointer;
    SQelDataContext m_Context;
    TProduce m_Function;
};

// One bound property of a live widget.
struct SQelGuiDataProperty
{
    explicit SQelGuiDataProperty(const SQelGuiOptimizedDesc::SBoundProperty& bound);

    // The data types whose contexts it needs: the callback's when it has one, else the statement's.
    int32_t GetContextKeyCount() const;
    int32_t GetContextKey(int32_t index) const;
    int32_t GetValueCount() const;
    bool Evaluate(const SQelDataContext* contexts, int32_t count, CQelArray<CQelDataValue>& values,
                  CQelDataValue& out) const;

    // A context the walk up the ancestors supplied: the read it fills and the entry it came from.
    struct SInheritedContext
    {
        int32_t m_Index = -1;
        const SQelGuiDataContextValue* m_Source = nullptr;
    };

    // For each needed key, its index in the widget's data contexts; -1 when absent. Inline: it is read every pass.
    CQelInlineBufArray<int32_t, 2> m_ContextIndices;
    // What the last walk up the ancestors found, in the order it met them; good while the data-context
    // generation it was taken at is current.
    CQelInlineBufArray<SInheritedContext, 2> m_Inherited;
    uint64_t m_InheritedGeneration = 0;
    // The contexts themselves, when none of them comes from a function; good while their generation is current.
    CQelInlineBufArray<SQelDataContext, 2> m_Resolved;
    uint64_t m_ResolvedGeneration = 0;
    CQelPtr<CQelGuiDataCallback> m_Callback;
    SQelDataStatement m_Statement;
    // Token, last value applied (empty at first) and place; what SetProperty receives.
    SQelGuiProperty m_Property;
};

struct SQelGuiWidgetDataProperties
{
    struct SDataContext
    {
        SQelGuiDataContextValue m_Context;
        int32_t m_Key = -1;
        bool m_Explicit = false;
    };

    // The index of the context of that key; -1 when none.
    int32_t FindContext(int32_t key) const;
    bool IsPendingRemoval(int32_t token) const;

    // "visible" (and a bound "datacontext" beside it): evaluated even while the widget is hidden.
    CQelArray<SQelGuiDataProperty> m_VisibilityBound;
    CQelArray<SQelGuiDataProperty> m_Bound;
    // Evaluated only when a tooltip is built.
    CQelArray<SQelGuiDataProperty> m_TooltipBound;
    // Requested while an evaluation of this record ran; applied after it.
    CQelArray<SQelGuiOptimizedDesc::SBoundProperty> m_PendingAdditions;
    CQelArray<int32_t> m_PendingRemovals;
    // Changed only through SetDataContext and AddDataContextKeys, or followed by InvalidateDataContextCaches.
    CQelInlineBufArray<SDataContext, 1> m_DataContexts;
    // Where context look-ups continue instead of the widget's parent; set through SetDataParent.
    CQelGuiWidget* m_DataParent = nullptr;
    bool m_Busy = false;
    bool m_CallbacksEnabled = true;
};

// A list of items a list widget shows: each item is a data context for the widget made for it.
class CQelGuiDataModel : public CQelRefCounted
{
public:
    virtual int32_t GetItemCount() const = 0;
    virtual bool GetItemContext(int32_t index, SQelDataContext& context) const = 0;
};

// The value of "datamodel": how to make the model, how many items it has, and the object both work on.
struct SQelGuiDataModelCreation
{
    using TCreate = CQelGuiDataModel* (*)(const SQelGuiDataModelCreation& creation, int32_t wrapCount);
    using TCount = int32_t (*)(const SQelGuiDataModelCreation& creation);

    // 0 without a count function.
    int32_t GetCount() const { return m_Count ? m_Count(*this) : 0; }

    TCreate m_Create = nullptr;
    TCount m_Count = nullptr;
    void* m_Object = nullptr;

    bool operator==(const SQelGuiDataModelCreation& other) const = default;
};

// The data-handler data a widget keeps in its extra values.
struct SQelGuiWidgetDataHandlerData
{
    std::shared_ptr<SQelGuiDataHandler> m_Handler;
    int32_t m_WrapCount = -1;
    std::shared_ptr<SQelGuiOptimizedDesc> m_ItemDesc;
};

// Widgets made by a data handler for its items, and the update of an item widget once made or refreshed.
using TQelGuiItemCreate = std::function<CQelGuiWidget*(CQelGuiWidget* owner, int32_t index)>;
using TQelGuiItemUpdate = std::function<void(CQelGuiWidget* item, int32_t index)>;

SQelGuiWidgetDataProperties& GetOrCreateDataProperties(CQelGuiWidget* widget);
// Appended to the pending additions while the record is busy.
void BindDataProperties(CQelGuiWidget* widget, const CQelArray<SQelGuiOptimizedDesc::SBoundProperty>& properties);
// Every bound property with one of the tokens goes; while busy the tokens wait in the pending removals.
void RemoveDataProperties(CQelGuiWidget* widget, const CQelArray<int32_t>& tokens);
// The statement and callback of every bound property of the token are replaced; true when any was.
bool ReplaceBoundProperty(CQelGuiWidget* widget, const SQelGuiOptimizedDesc::SBoundProperty& bound);
// Explicit: the context is set (added when missing) and marked explicit. Otherwise only an existing entry of the
// key is updated and marked not explicit. Either way the widget hears a data-context-changed event.
void SetDataContext(CQelGuiWidget* widget, const SQelGuiDataContextValue& context, int32_t key, bool isExplicit);
void AddDataContextKeys(SQelGuiWidgetDataProperties& record, const int32_t* keys, int32_t count);
// Where the widget's context look-ups continue instead of its parent; null for the parent.
void SetDataParent(CQelGuiWidget* widget, CQelGuiWidget* dataParent);
// Bound properties remember where their inherited contexts came from. Anything that can change what a walk up
// the ancestors finds (a context entry set, added or made (not) explicit, a parent or data parent changed, a
// widget or its record gone) calls this, and every property walks again at its next evaluation.
void InvalidateDataContextCaches();
// The per-frame evaluation of a subtree: hidden subtrees are skipped, except the hidden widget's own
// visibility-bound properties.
void UpdateWidgetData(CQelGuiWidget* widget);
// False when the widget has no tooltip-bound property.
bool EvaluateTooltipProperties(CQelGuiWidget* widget);
// A callback statement against the widget's contexts; false without a record, with callbacks disabled, or when the
// statement fails.
bool EvaluateStatement(CQelGuiWidget* widget, CQelDataValue& out, const SQelDataStatement& statement);
void SetDataCallbacksEnabled(CQelGuiWidget* widget, bool enabled, bool recursive);
// "Data Properties" and a line per bound property, for the debug overlay.
void AppendDataPropertiesDescription(CQelGuiWidget* widget, std::string& text);
// Null model: ClearDataModel. Without a create callback the default creation builds the widget's item description.
void SetDataModel(CQelGuiWidget* widget, CQelGuiDataModel* model, TQelGuiItemCreate create, TQelGuiItemUpdate update,
                  bool useDefaultCreation);
void ClearDataModel(CQelGuiWidget* widget);
// The data type of widget pointers ("QelGuiWidget"): a widget's context of itself.
int32_t GetGuiWidgetDataTypeId();
// Registers the type's name, its promotes and functions and the global "QelGuiDestroyWidget" (queued while the data
// factory does not exist); runs at static initialisation. False when a registration was refused.
bool RegisterGuiWidgetDataType();
