// The list data handler: keeps one item widget per item of a data model under the widget the model is bound to,
// each item widget holding its item as an explicit data context.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "qel_gui_data_binding.h"

#include <functional>

class CQelGuiWidget;

struct SQelGuiDataHandler
{
    using TPlace = std::function<void(CQelGuiWidget* item)>;

    // add puts an item widget under the bound widget, remove takes it out of the tree.
    SQelGuiDataHandler(CQelGuiWidget* owner, CQelPtr<CQelGuiDataModel> model, TPlace add, TPlace remove);
    SQelGuiDataHandler(const SQelGuiDataHandler&) = delete;
    SQelGuiDataHandler& operator=(const SQelGuiDataHandler&) = delete;

    void TakeCallbacks(TQelGuiItemCreate create, TQelGuiItemUpdate update, bool defaultCreation);
    // Every item widget is destroyed and made again.
    void RestartItems();
    void RebuildItems() { RefreshItems(); }
    // Item widgets follow the model's count; each gets its item's context and the update callback.
    void RefreshItems();
    // Destroys the item widgets.
    void Destroy();

    CQelGuiWidget* m_Owner;
    CQelPtr<CQelGuiDataModel> m_Model;
    CQelArray<CQelGuiWidget*> m_Items;
    TPlace m_Add;
    TPlace m_Remove;
    TQelGuiItemCreate m_Create;
    TQelGuiItemUpdate m_Update;
    bool m_DefaultCreation = false;
    // How often the items were refreshed.
    int32_t m_RefreshCount = 0;
};
