// The GUI context: layers, widget ids, timers, filters, deferred deletion and the draw pass on the render thread.
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_render_thread.h"
#include "gfx_render_type.h"
#include "gui_widget_test_support.h"
#include "qel_gui_drawer.h"

#include <atomic>

using namespace guiwidgettest;

class GuiContext : public CGuiFixture
{
};

TEST_F(GuiContext, LayersAreOrderedByNumberAndEqualNumbersStackAbove)
{
    CQelGuiWidget* high = m_Context.CreateLayer(10);
    CQelGuiWidget* low = m_Context.CreateLayer(-5);
    CQelGuiWidget* middle = m_Context.CreateLayer(5);
    CQelGuiWidget* secondZero = m_Context.CreateLayer(0);
    const CQelArray<CQelGuiWidget*>& layers = m_Context.GetRoot()->GetChildren();
    const std::vector<CQelGuiWidget*> order(layers.begin(), layers.end());
    EXPECT_EQ(order, (std::vector<CQelGuiWidget*>{low, m_Context.GetDefaultLayer(), secondZero, middle, high}));
    EXPECT_EQ(high->GetSize(), m_Context.GetScreenSize());
    EXPECT_TRUE(high->IsTabFocusRoot());
}

TEST_F(GuiContext, TheLaterWidgetIdWinsAndDestroyingTheEarlierRemovesIt)
{
    CQelGuiWidget* first = MakePlain(m_Context, Layer());
    CQelGuiWidget* second = MakePlain(m_Context, Layer());
    std::vector<CQelGuiWidget*> appeared;
    std::vector<CQelGuiWidget*> disappeared;
    CQelGuiWidget* watcher = MakePlain(m_Context, Layer());
    m_Context.WatchWidgetIdAppear("target", watcher, [&](CQelGuiWidget* widget) { appeared.push_back(widget); });
    m_Context.WatchWidgetIdDisappear("target", watcher, [&](CQelGuiWidget* widget) { disappeared.push_back(widget); });
    first->SetWidgetId("target");
    second->SetWidgetId("target");
    EXPECT_EQ(m_Context.FindWidgetById("target"), second);
    EXPECT_EQ(appeared, (std::vector<CQelGuiWidget*>{first, second}));
    DestroyWidgetTree(first);
    EXPECT_EQ(m_Context.FindWidgetById("target"), nullptr);
    EXPECT_EQ(disappeared, (std::vector<CQelGuiWidget*>{first}));
    m_Context.ProcessPendingDeletions();
}

TEST_F(GuiContext, TimersFireAndMayBeRemovedInsideCallbacks)
{
    std::vector<int32_t> fired;
    int32_t selfRemoving = 0;
    int32_t victim = 0;
    const int32_t every = m_Context.AddTimer(0, [&](int32_t id) { fired.push_back(id); });
    selfRemoving = m_Context.AddTimer(0, [&](int32_t id) {
        fired.push_back(id);
        m_Context.RemoveTimer(id);
        m_Context.RemoveTimer(victim);
    });
    victim = m_Context.AddTimer(0, [&](int32_t id) { fired.push_back(id); });
    const int32_t slow = m_Context.AddTimer(1000, [&](int32_t id) { fired.push_back(id); });
    Feed({});
    // The victim was removed by an earlier timer of the same pass and still fires in it.
    EXPECT_EQ(fired, (std::vector<int32_t>{every, selfRemoving, victim}));
    fired.clear();
    Feed({});
    EXPECT_EQ(fired, (std::vector<int32_t>{every}));
    AdvanceSeconds(1.5);
    fired.clear();
    Feed({});
    EXPECT_EQ(fired, (std::vector<int32_t>{every, slow}));
    EXPECT_EQ(m_Context.GetTimerCount(), 2);
    // Removed ids are reused, the last removed first.
    EXPECT_EQ(m_Context.AddTimer(5, [](int32_t) {}), victim);
    EXPECT_EQ(m_Context.AddTimer(5, [](int32_t) {}), selfRemoving);
}

namespace
{
// Removes itself while it filters, and another filter of the same list.
class CRemovingFilter : public CQelGuiEventFilter
{
public:
    CRemovingFilter(CQelGuiContext& context, CQelGuiWidget* widget) : m_Context(context), m_Widget(widget) {}

    bool FilterEvent(CQelGuiWidget*, CQelGuiEvent& event, uint64_t filterId) override
    {
        ++m_Calls;
        m_Context.RemoveEventFilter(m_Widget, this, static_cast<int64_t>(filterId));
        if (m_Other)
            m_Context.RemoveEventFilter(m_Widget, m_Other, -1);
        return false;
    }

    CQelGuiContext& m_Context;
    CQelGuiWidget* m_Widget;
    CQelGuiEventFilter* m_Other = nullptr;
    int m_Calls = 0;
};
}  // namespace

TEST_F(GuiContext, FiltersRemovedDuringDeliveryAreSkippedAndErasedAtTheEndOfTheFrame)
{
    CProbeWidget* widget = MakeProbe(m_Context, Layer(), "w", {0, 0, 10, 10}, &m_Events);
    // Heap objects: ASan sees any use after they are gone.
    auto first = std::make_unique<CRemovingFilter>(m_Context, widget);
    auto second = std::make_unique<CRemovingFilter>(m_Context, widget);
    first->m_Other = second.get();
    widget->AddEventFilter(first.get());
    widget->AddEventFilter(second.get());
    auto global = std::make_unique<CRemovingFilter>(m_Context, nullptr);
    m_Context.AddEventFilter(global.get());

    CQelGuiEvent event(EQelGuiEventKind::Timer);
    m_Context.SendEvent(widget, event);
    EXPECT_EQ(global->m_Calls, 1);
    EXPECT_EQ(first->m_Calls, 1);
    EXPECT_EQ(second->m_Calls, 0) << "removed by the first while the list was being visited";
    EXPECT_EQ(widget->GetEventFilters().GetSize(), 2);
    Feed({});
    EXPECT_EQ(widget->GetEventFilters().GetSize(), 0);
    first.reset();
    second.reset();
    global.reset();
    m_Context.SendEvent(widget, event);
}

namespace
{
// Destroys its widget when pressed.
class CSelfDestroyingWidget : public CProbeWidget
{
public:
    using CProbeWidget::CProbeWidget;
    void OnMousePress(CQelGuiMouseEvent& event) override
    {
        DestroyWidgetTree(this);
        event.Accept();
    }
};
}  // namespace

TEST_F(GuiContext, AWidgetDestroyedDuringDeliveryIsForgottenAndFreedAtTheEndOfThePass)
{
    m_Events.m_Kinds = {EQelGuiEventKind::MousePress, EQelGuiEventKind::MouseLeave, EQelGuiEventKind::FocusOut,
                        EQelGuiEventKind::MouseRelease};
    CProbeWidget* panel = MakeProbe(m_Context, Layer(), "panel", {0, 0, 200, 200}, &m_Events);
    auto* button = new CSelfDestroyingWidget(&m_Context, "button", &m_Events);
    button->SetAlwaysTransparent(false);
    button->Resize({50, 50}, 0x11, false, false);
    button->SetParent(panel);
    button->SetFocusPolicy(QelGui::FOCUS_CLICK);
    ASSERT_TRUE(m_Context.SetFocus(button, 0, EQelGuiFocusReason::ClickOrCode));
    int deletions = 0;
    button->GetDeletionCallbacks().Add(this, [&](CQelGuiWidget*) { ++deletions; });

    Feed({MouseRecord(QEL_MOUSE_ACTION_MOVED, 10, 10),
          MouseRecord(QEL_MOUSE_ACTION_PRESSED, 10, 10, QEL_MOUSE_BUTTON_LEFT),
          MouseRecord(QEL_MOUSE_ACTION_RELEASED, 10, 10, QEL_MOUSE_BUTTON_LEFT)});
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(m_Context.GetHoveredWidget(), panel);
    EXPECT_EQ(m_Context.GetFocusWidget(), nullptr);
    EXPECT_EQ(m_Context.GetCaptureWidget(), nullptr);
    EXPECT_EQ(m_Events.Take(), (std::vector<std::string>{"button:MousePress", "button:MouseLeave", "button:FocusOut",
                                                         "panel:MouseRelease"}));
}

TEST_F(GuiContext, DrawingRunsOnTheRenderThreadWhileTheMainThreadWaits)
{
    class CDrawProbe : public CQelGuiWidget
    {
    public:
        using CQelGuiWidget::CQelGuiWidget;
        void Draw(const SRectf& rect) override
        {
            m_OnRenderThread = IsRenderThread();
            m_Rect = rect;
            GetContext()->GetDrawer()->FillRect(rect, {1, 0, 0, 1});
            GetContext()->GetDrawer()->OutlineRect(rect, {0, 0, 1, 1}, 2.0f);
        }
        std::atomic<bool> m_OnRenderThread{false};
        SRectf m_Rect;
    };

    CGfxMasterContext device(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
    SGfxDeviceSetup setup;
    setup.m_RenderType = GFX_RENDER_TYPE_NULL;
    ASSERT_TRUE(device.Init(setup));
    auto drawer = std::make_unique<CQelGuiDrawer>();
    drawer->Init();
    CQelGuiDrawer* drawerView = drawer.get();
    m_Context.AttachDrawer(std::move(drawer));

    CQelGuiWidget* clip = MakePlain(m_Context, Layer());
    clip->Resize({100, 100}, 0x11, false, false);
    clip->SetPosition({10, 20});
    clip->SetScissor(true);
    auto* probe = new CDrawProbe(&m_Context, nullptr);
    probe->Resize({30, 40}, 0x11, false, false);
    probe->SetParent(clip);
    probe->SetPosition({5, 5});
    CQelGuiWidget* hidden = MakePlain(m_Context, Layer());
    auto* unseen = new CDrawProbe(&m_Context, nullptr);
    unseen->SetParent(hidden);
    hidden->Hide();

    m_Context.Render();
    EXPECT_TRUE(probe->m_OnRenderThread);
    EXPECT_FLOAT_EQ(probe->m_Rect.x, 15);
    EXPECT_FLOAT_EQ(probe->m_Rect.y, 25);
    EXPECT_FALSE(unseen->m_OnRenderThread) << "hidden subtrees are not drawn";
    EXPECT_EQ(drawerView->GetFrameQuadCount(), 5);
    EXPECT_FALSE(drawerView->IsClipping()) << "the clip goes with the widget that set it";

    QelGui::g_DrawEnabled = false;
    probe->m_OnRenderThread = false;
    m_Context.Render();
    QelGui::g_DrawEnabled = true;
    EXPECT_FALSE(probe->m_OnRenderThread);

    // The widgets and the drawer's resources go before the device.
    m_Context.AttachDrawer(nullptr);
    DestroyWidgetTree(clip);
    DestroyWidgetTree(hidden);
    m_Context.ProcessPendingDeletions();
    device.Shutdown();
}

TEST(GuiDrawer, OnScreenCorrectionShiftsOnlyWhenAsked)
{
    struct SCase
    {
        int32_t m_Behavior;
        float m_Start;
        float m_Extent;
        float m_Expected;
    };
    // Screen 100 wide.
    const SCase kCases[] = {{2, 90, 20, -10}, {2, -5, 20, 5}, {2, 10, 150, -10}, {0, 90, 20, 0}, {1, 90, 20, 0}};
    for (const SCase& c : kCases)
    {
        int32_t own = 0x11;
        int32_t target = 0x11;
        const CVector2f correction =
            ComputeOnScreenCorrection(c.m_Behavior, 0, {c.m_Start, 0}, {c.m_Extent, 10}, own, target, {100, 100});
        EXPECT_FLOAT_EQ(correction.x, c.m_Expected) << "behaviour " << c.m_Behavior << " at " << c.m_Start;
        EXPECT_FLOAT_EQ(correction.y, 0);
    }
}

// Textured quads carry their texture coordinates and mode; a batch holds one texture, coloured quads join any.
TEST(GuiDrawer, ABatchHoldsOneTexture)
{
    CQelGuiDrawer drawer;
    // Never read without a device: the drawer only tells the textures apart.
    alignas(8) char first[8];
    alignas(8) char second[8];
    CGfxTexture* const textureA = reinterpret_cast<CGfxTexture*>(first);
    CGfxTexture* const textureB = reinterpret_cast<CGfxTexture*>(second);
    drawer.BeginFrame({200.0f, 100.0f});
    drawer.FillRect({0, 0, 10, 10}, {1, 0, 0, 1});
    drawer.DrawTexturedRect({10, 0, 10, 10}, textureA, {1, 1, 1, 1}, {0.5f, 0.0f, 0.5f, 1.0f});
    ASSERT_EQ(drawer.GetBatchVertices().GetSize(), 12);
    const SQelGuiVertex& last = drawer.GetBatchVertices()[10];
    EXPECT_FLOAT_EQ(last.m_Mode, 1.0f);
    EXPECT_FLOAT_EQ(last.m_U, 1.0f);
    EXPECT_FLOAT_EQ(drawer.GetBatchVertices()[0].m_Mode, 0.0f);
    drawer.DrawTexturedRect({20, 0, 10, 10}, textureA, {1, 1, 1, 1});
    drawer.DrawTexturedRect({30, 0, 10, 10}, textureB, {1, 1, 1, 1});
    drawer.FillRect({40, 0, 10, 10}, {0, 1, 0, 1});
    // Without a texture the quad is coloured.
    drawer.DrawTexturedRect({50, 0, 10, 10}, nullptr, {0, 0, 1, 1});
    drawer.EndFrame();
    EXPECT_EQ(drawer.GetFrameQuadCount(), 6);
    EXPECT_EQ(drawer.GetFrameBatchCount(), 2);
}
