#include "qel_gui_data_handler.h"

#include "qel_gui_widget.h"

#include <algorithm>

SQelGuiDataHandler::SQelGuiDataHandler(CQelGuiWidget* owner, CQelPtr<CQelGuiDataModel> model, TPlace add, TPlace remove)
    : m_Owner(owner), m_Model(std::move(model)), m_Add(std::move(add)), m_Remove(std::move(remove))
{
}

void SQelGuiDataHandler::TakeCallbacks(TQelGuiItemCreate create, TQelGuiItemUpdate update, bool defaultCreation)
{
    m_Create = std::move(create);
    m_Update = std::move(update);
    m_DefaultCreation = defaultCreation;
}

void SQelGuiDataHandler::RestartItems()
{
    Destroy();
    RefreshItems();
}

void SQelGuiDataHandler::RefreshItems()
{
    ++m_RefreshCount;
    const int32_t count = m_Model ? std::max(m_Model->GetItemCount(), 0) : 0;
    while (m_Items.GetSize() > count)
    {
        CQelGuiWidget* item = m_Items[m_Items.GetSize() - 1];
        m_Items.EraseAt(m_Items.GetSize() - 1);
        if (m_Remove)
            m_Remove(item);
        DestroyWidgetTree(item);
    }
    for (int32_t index = 0; index < count; ++index)
    {
        if (index == m_Items.GetSize())
        {
            CQelGuiWidget* item = m_Create ? m_Create(m_Owner, index) : nullptr;
            // Without an item description there is nothing to show for the rest either.
            if (!item)
                break;
            m_Items.Add(item);
            if (m_Add)
                m_Add(item);
        }
        CQelGuiWidget* item = m_Items[index];
        SQelDataContext context;
        if (m_Model->GetItemContext(index, context))
        {
            // The item's context is set only when it changed, so its statements are not told of a change each frame.
            const SQelGuiWidgetDataProperties* record = item->GetDataProperties();
            const int32_t held = record ? record->FindContext(context.m_TypeId) : -1;
            const bool same = held >= 0 && record->m_DataContexts[held].m_Explicit &&
                              record->m_DataContexts[held].m_Context.m_Context == context;
            if (!same)
                SetDataContext(item, SQelGuiDataContextValue::FromContext(context), context.m_TypeId, true);
        }
        SetDataCallbacksEnabled(item, true, true);
        if (m_Update)
            m_Update(item, index);
    }
}

void SQelGuiDataHandler::Destroy()
{
    CQelArray<CQelGuiWidget*> items;
    items.Swap(m_Items);
    for (CQelGuiWidget* item : items)
    {
        SetDataCallbacksEnabled(item, false, true);
        if (m_Remove)
            m_Remove(item);
        DestroyWidgetTree(item);
    }
}
