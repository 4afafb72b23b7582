// The GUI context: the one object that owns a running GUI. It holds the GUI factory, the text formatter, the widget
// settings, the shortcut manager, the drawer and the root trees; it finds widgets by id, keeps the global event
// filters, the overlay and modal lists and the timers, routes input with hover, focus, capture and drag and drop,
// frees destroyed widgets at the end of the input pass and draws its trees on the render thread.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_robin_hood_table.h"
#include "math/qel_vector.h"
#include "qel_gui_event.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHighPerformanceClock;
class CKeyBoard;
class CMouse;
class CQelAudio2EventInfo;
class CQelGuiDockableManager;
class CQelGuiDrawer;
class CQelGuiFactory;
class CQelGuiShortcutManager;
class CQelGuiWidget;
class CQelGuiWidgetSettingsRegistry;
class CQelTextFormatter;
class CWriter;
struct SQelInputEvent;

namespace GuiFile
{
struct SFile;
}

namespace QelGui
{
// Switches the console binds: "GUI.Draw" (the draw pass runs) and "GUI.Debug" (alt-clicks go to the debug input).
extern bool g_DrawEnabled;
extern bool g_DebugEnabled;
}  // namespace QelGui

// The layer number a layer widget keeps in its extra values.
struct SLayerData
{
    int32_t m_Layer = 0;
};

class CQelGuiContext
{
public:
    struct STimer
    {
        // Seconds.
        double m_Interval = 0.0;
        double m_LastFired = 0.0;
        std::function<void(int32_t id)> m_Callback;
        int32_t m_Id = 0;
    };

    struct STooltipEntry
    {
        CQelGuiWidget* m_Tooltip = nullptr;
        CQelGuiWidget* m_Owner = nullptr;
    };

    // Entries of the lists ordered by descending priority, removed by owner.
    template <typename TFunction>
    struct SOwnedCallback
    {
        const void* m_Owner = nullptr;
        TFunction m_Function;
        int32_t m_Priority = 0;
    };

    using TTooltipProvider = std::function<bool(SQelGuiTooltipRequest& request)>;
    using TTextLinkTooltipHandler =
        std::function<bool(CQelGuiWidget* textWidget, CQelGuiTooltipEvent& event, const std::string& link)>;
    using TWidgetIdCallback = std::function<void(CQelGuiWidget* widget)>;

    // The devices stay their owner's; either may be null (a context without input devices reads no buttons and
    // no modifiers from them).
    explicit CQelGuiContext(CMouse* mouse = nullptr, CKeyBoard* keyboard = nullptr);
    ~CQelGuiContext();
    CQelGuiContext(const CQelGuiContext&) = delete;
    CQelGuiContext& operator=(const CQelGuiContext&) = delete;

    // The context constructed last that still exists; null when there is none.
    static CQelGuiContext* GetCurrent();

    CQelGuiFactory& GetFactory() { return *m_Factory; }
    CQelTextFormatter& GetTextFormatter() { return *m_TextFormatter; }
    CQelGuiWidgetSettingsRegistry& GetWidgetSettingsRegistry() { return *m_WidgetSettings; }
    CQelGuiShortcutManager& GetShortcutManager() { return *m_ShortcutManager; }
    CQelGuiDockableManager& GetDockableManager() { return *m_DockableManager; }
    CQelGuiDrawer* GetDrawer() const { return m_Drawer.get(); }
    // The context owns the drawer from then on.
    void AttachDrawer(std::unique_ptr<CQelGuiDrawer> drawer);
    CMouse* GetMouse() const { return m_Mouse; }
    CKeyBoard* GetKeyboard() const { return m_Keyboard; }

    CQelAudio2EventInfo* GetDefaultOverSound() const { return m_DefaultOverSound; }
    CQelAudio2EventInfo* GetDefaultClickSound() const { return m_DefaultClickSound; }
    void SetDefaultOverSound(CQelAudio2EventInfo* sound) { m_DefaultOverSound = sound; }
    void SetDefaultClickSound(CQelAudio2EventInfo* sound) { m_DefaultClickSound = sound; }

    // GUI files ---------------------------------------------------------------------------------------------------

    // Reads the bytes of one .gui file as the file of that path: its sections, types and templates are
    // registered as they are met and its top description as the file's GUI asset. False when the top-level
    // statements had errors (the file is then not registered).
    bool ReadGuiFile(const std::string& path, const char* data, size_t size, bool reload);
    // The same for a file of the virtual file system.
    bool LoadGuiFile(const std::string& path, bool reload);
    // Reads every .gui file under the folder (a fresh listing on reload, else the cached one), leaving out paths
    // that match an exclusion pattern ('*' any run of characters) and, with a filter, paths that do not contain it
    // (letter case ignored); then applies the load. A file with errors never stops the others.
    void LoadGuiFiles(bool reload, const std::string& folder, const std::vector<std::string>& exclusions,
                      const char* filter);
    // After the files of a load: on reload the id registry and the appear-watchers are emptied; then resolves and
    // optimizes what changed and refreshes the widget settings.
    void ApplyLoadedGui(bool reload);
    // Writes the file model against the current descriptions of its file; the writer starts at depth 0.
    bool WriteGuiFile(CWriter& writer, GuiFile::SFile& model);

    // Trees, layers, size ---------------------------------------------------------------------------------------

    CQelGuiWidget* GetRoot() const { return m_Root; }
    CQelGuiWidget* GetTooltipRoot() const { return m_TooltipRoot; }
    CQelGuiWidget* GetDefaultLayer() const { return m_DefaultLayer; }
    // A layer widget under the root, above every layer of a lower number and below those of a higher one.
    CQelGuiWidget* CreateLayer(int32_t layer);
    // Nothing when the size is the stored one; else the roots and layers take the virtual size (the screen size
    // over the GUI scale).
    void SetScreenSize(const CVector2f& size);
    const CVector2f& GetScreenSize() const { return m_ScreenSize; }
    // Lays the roots out at the GUI scale (a value within float precision of 1 is 1) and draws them scaled by it;
    // called by the scale setting's observer.
    void ApplyScale();

    // Widget ids ------------------------------------------------------------------------------------------------

    void RegisterWidgetId(const std::string& id, CQelGuiWidget* widget);
    void UnregisterWidgetId(const std::string& id, CQelGuiWidget* widget);
    CQelGuiWidget* FindWidgetById(const std::string& id) const;
    // The callback runs at once when the id is registered, then whenever a widget registers it.
    void WatchWidgetIdAppear(const std::string& id, CQelGuiWidget* watcher, TWidgetIdCallback callback);
    void WatchWidgetIdDisappear(const std::string& id, CQelGuiWidget* watcher, TWidgetIdCallback callback);
    void UnwatchWidgetIdAppear(const std::string& id, CQelGuiWidget* watcher);
    void UnwatchWidgetIdDisappear(const std::string& id, CQelGuiWidget* watcher);

    // Event filters and delivery --------------------------------------------------------------------------------

    uint64_t AddEventFilter(CQelGuiEventFilter* filter);
    // An id of -1 marks every entry of the filter, any other id only that entry; delivery skips marked entries
    // at once and they are erased at the end of the frame.
    void RemoveGlobalEventFilter(CQelGuiEventFilter* filter, int64_t id);
    // The widget's list, or the global one for null.
    void RemoveEventFilter(CQelGuiWidget* widget, CQelGuiEventFilter* filter, int64_t id);
    // Global filters, the widget's filters, then the widget's handler.
    bool SendEvent(CQelGuiWidget* widget, CQelGuiEvent& event);
    // From start up the parent chain to stop (inclusive): the widget that took the event and left it accepted.
    CQelGuiWidget* DispatchEvent(CQelGuiWidget* stop, CQelGuiWidget* start, CQelGuiEvent& event);

    // Overlays and modality -------------------------------------------------------------------------------------

    void SetOverlayWidget(CQelGuiWidget* widget, bool on, int32_t list);
    const CQelArray<CQelGuiWidget*>& GetOverlayList(int32_t list) const { return m_OverlayLists[list & 1]; }
    void UpdateModal(CQelGuiWidget* widget);
    void EnforceModal(CQelGuiWidget* widget);
    const CQelArray<CQelGuiWidget*>& GetModalStack() const { return m_ModalStack; }
    // The widget of the modal stack nearest its top that is not hidden; null when none is.
    CQelGuiWidget* GetTopVisibleModal() const;

    // Timers ----------------------------------------------------------------------------------------------------

    int32_t AddTimer(uint32_t intervalMilliseconds, std::function<void(int32_t id)> callback);
    void RemoveTimer(int32_t id);
    void UpdateTimers();
    int32_t GetTimerCount() const { return m_Timers.GetSize(); }

    // The frame -------------------------------------------------------------------------------------------------

    // Delivers the records and removes those the GUI handled (every record while a modal widget of modality
    // "all" is visible).
    void HandleInput(CQelArray<SQelInputEvent>& records);
    void Update();
    // Runs Draw as a render-thread task and waits for it: nothing touches the GUI while it is drawn.
    void Render();
    // On the render thread.
    void Draw();
    void ProcessPendingDeletions();
    void OnWidgetDestroyed(CQelGuiWidget* widget);
    int32_t GetPendingDeletionCount() const { return m_PendingDeletions.GetSize(); }
    CQelCallbackList<void()>& GetBeforeUpdateCallbacks() { return m_BeforeUpdate; }
    CQelCallbackList<void()>& GetAfterUpdateCallbacks() { return m_AfterUpdate; }

    // Tooltips --------------------------------------------------------------------------------------------------

    void AddTooltipProvider(const void* owner, TTooltipProvider provider);
    void RemoveTooltipProviders(const void* owner);
    int32_t GetTooltipProviderCount() const { return m_TooltipProviders.GetSize(); }
    void AddTextLinkTooltipHandler(const void* owner, TTextLinkTooltipHandler handler, int32_t priority);
    void RemoveTextLinkTooltipHandlers(const void* owner);
    bool RunTextWidgetCallbacks(CQelGuiWidget* textWidget, CQelGuiTooltipEvent& event, const std::string& link);
    // The tooltip pass is its own issue's; the stack stays empty until then.
    void UpdateTooltips() {}
    // Seconds, set by the host every frame.
    void SetTooltipTimes(float openTime, float delayedTime, float closeTime);
    float GetTooltipOpenTime() const { return m_TooltipOpenTime; }
    float GetTooltipDelayedTime() const { return m_TooltipDelayedTime; }
    float GetTooltipCloseTime() const { return m_TooltipCloseTime; }
    void SetMouseHistorySize(uint32_t size);
    uint32_t GetMouseHistoryCapacity() const { return m_MouseHistoryCapacity; }

    // Input -----------------------------------------------------------------------------------------------------

    bool HandleMouseInput(const SQelInputEvent& record);
    bool HandleKeyInput(const SQelInputEvent& record);
    bool HandleTextInput(const SQelInputEvent& record);
    bool HandleDebugInput(const SQelInputEvent& record);
    void SetHoveredWidget(CQelGuiWidget* widget);
    // False when refused: a hidden widget, or a mask that shares no bit with the widget's focus policy.
    bool SetFocus(CQelGuiWidget* widget, int32_t policyMask, EQelGuiFocusReason reason);
    void TryStartDrag(const CVector2f& position, int32_t buttons, int32_t modifiers);
    void SetDragSource(CQelGuiWidget* widget, const CVector2f& position, int32_t buttons, int32_t modifiers,
                       bool dropped);
    void UpdateDragTarget(const CVector2f& position, int32_t buttons, int32_t modifiers);
    void SetDropTarget(CQelGuiWidget* widget, const CVector2f& position, int32_t buttons, int32_t modifiers);
    // The focus moved along a tab ring outside SetFocus: the focus widget only, the events are the caller's.
    void SetFocusWidget(CQelGuiWidget* widget) { m_Focus = widget; }

    CQelGuiWidget* GetHoveredWidget() const { return m_Hovered; }
    CQelGuiWidget* GetFocusWidget() const { return m_Focus; }
    CQelGuiWidget* GetCaptureWidget() const { return m_Capture; }
    CQelGuiWidget* GetPressedWidget() const { return m_Pressed; }
    CQelGuiWidget* GetDragSource() const { return m_DragSource; }
    CQelGuiWidget* GetDropTarget() const { return m_DropTarget; }
    bool IsDragArmed() const { return m_DragArmed; }
    bool IsDropAccepted() const { return m_DropAccepted; }
    SQelGuiDragData& GetDragData() { return m_DragData; }
    bool TakeDebugCycleRequest();
    // Time read at the start of the input pass, in seconds of the context's clock.
    double GetNow() const { return m_Now; }
    // Replaces the clock's time source (nanoseconds of a monotonic counter), for callers that replay time.
    void SetTimeSource(int64_t (*timeSource)());

private:
    CQelGuiWidget* CreateOwnWidget(const char* name, int32_t line);
    // One list's filters; false when none took the event.
    bool OfferToFilters(CQelArray<SQelGuiEventFilterEntry>& filters, CQelGuiWidget* widget, CQelGuiEvent& event);
    bool OfferToAllFilters(CQelGuiWidget* widget, CQelGuiEvent& event);
    void MarkRemoved(CQelArray<SQelGuiEventFilterEntry>& filters, CQelGuiEventFilter* filter, int64_t id);
    CQelGuiWidget* HitTest(const CVector2f& position, CQelGuiWidget* eventRoot);
    bool IsInputBlocked() const;
    int32_t GetHeldButtons() const;
    int32_t GetHeldModifiers() const;
    void ReorderWindows(CQelGuiWidget* widget, bool press);
    void ClearModalOutside(CQelGuiWidget* modal);
    void MoveDragVisual(const CVector2f& position);
    void RenderWidget(CQelGuiWidget* widget, const CVector2f& parentOrigin, float parentScale, bool drawOverlays);
    void RenderOverlayList(int32_t list);
    void ClampTopTooltip();

    CQelUnorderedMap<std::string, CQelGuiWidget*> m_WidgetIds;
    CQelUnorderedMap<std::string, std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>> m_AppearWatchers;
    CQelUnorderedMap<std::string, std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>> m_DisappearWatchers;
    CQelGuiWidget* m_DefaultLayer = nullptr;
    CQelGuiWidget* m_Root = nullptr;
    CQelGuiWidget* m_TooltipRoot = nullptr;
    CQelGuiWidget* m_Pressed = nullptr;
    CQelGuiWidget* m_Hovered = nullptr;
    CQelGuiWidget* m_Focus = nullptr;
    CQelGuiWidget* m_Capture = nullptr;
    double m_PressTime = 0.0;
    CVector2f m_PressPosition;
    CQelGuiWidget* m_DragSource = nullptr;
    CQelGuiWidget* m_DropTarget = nullptr;
    bool m_DragArmed = false;
    bool m_DropAccepted = false;
    SQelGuiDragData m_DragData;
    CQelArray<STooltipEntry> m_TooltipStack;
    CQelArray<SOwnedCallback<TTooltipProvider>> m_TooltipProviders;
    CQelArray<SOwnedCallback<TTextLinkTooltipHandler>> m_TextLinkHandlers;
    CQelArray<SQelGuiEventFilterEntry> m_GlobalFilters;
    CQelArray<CQelGuiWidget*> m_FilterListsToCompact;
    CQelArray<CQelGuiWidget*> m_ModalStack;
    CQelArray<CQelGuiWidget*> m_PendingDeletions;
    CQelArray<CQelGuiWidget*> m_OverlayLists[2];
    CMouse* m_Mouse;
    CKeyBoard* m_Keyboard;
    CQelArray<STimer> m_Timers;
    CQelArray<STimer> m_TimerScratch;
    CQelArray<STimer> m_RemovedTimers;
    CQelArray<int32_t> m_FreeTimerIds;
    int32_t m_NextTimerId = 1;
    std::unique_ptr<CHighPerformanceClock> m_Clock;
    double m_Now = 0.0;
    double m_LastTooltipUpdate = 0.0;
    float m_DragDelay = 0.0f;
    float m_DragDistance = 0.0f;
    CVector2f m_ScreenSize;
    // The roots' and layers' size: the screen size over the GUI scale.
    void ResizeRoots(const CVector2f& virtualSize);
    CQelCallbackList<void()> m_BeforeUpdate;
    CQelCallbackList<void()> m_AfterUpdate;
    std::unique_ptr<CQelGuiFactory> m_Factory;
    std::unique_ptr<CQelTextFormatter> m_TextFormatter;
    std::unique_ptr<CQelGuiWidgetSettingsRegistry> m_WidgetSettings;
    std::unique_ptr<CQelGuiDrawer> m_Drawer;
    std::unique_ptr<CQelGuiShortcutManager> m_ShortcutManager;
    std::unique_ptr<CQelGuiDockableManager> m_DockableManager;
    CQelAudio2EventInfo* m_DefaultOverSound = nullptr;
    CQelAudio2EventInfo* m_DefaultClickSound = nullptr;
    bool m_DebugCycleRequest = false;
    bool m_FilterCompactionPending = false;
    float m_TooltipOpenTime = 0.0f;
    float m_TooltipDelayedTime = 0.0f;
    float m_TooltipCloseTime = 0.0f;
    CQelArray<CVector2f> m_MouseHistory;
    uint32_t m_MouseHistoryHead = 0;
    uint32_t m_MouseHistoryCount = 0;
    uint32_t m_MouseHistoryCapacity = 0;
};

// The last pointer move any context saw; its seen flag stays set once a move arrived.
struct SQelGuiLastMouseMove
{
    bool m_Seen = false;
    int32_t m_X = 0;
    int32_t m_Y = 0;
};
SQelGuiLastMouseMove& GetLastGuiMouseMove();
