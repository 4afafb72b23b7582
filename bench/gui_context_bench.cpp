// One GUI frame (input pass with a moving pointer, update, draw on the null back end's render thread) for widget
// trees of the same shape and different sizes: the frame should grow no faster than the tree.
#include "gfx_backend.h"
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "qel_gui_context.h"
#include "qel_gui_drawer.h"
#include "qel_gui_gfx_type.h"
#include "qel_gui_widget.h"
#include "qel_input_event.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Every widget draws a filled rectangle with an outline.
class CBenchGfxType : public CQelGuiGfxType
{
public:
    void Draw(CQelGuiDrawer& drawer, CQelGuiWidget&, const SRectf& rect) override
    {
        drawer.FillRect(rect, {0.3f, 0.3f, 0.3f, 1.0f});
        drawer.OutlineRect(rect, {1.0f, 1.0f, 1.0f, 1.0f});
    }
};

constexpr int32_t kChildrenPerPanel = 9;

// Panels in a grid, each with a row of children that take the mouse: panels x (1 + children) widgets.
void BuildTree(CQelGuiContext& context, int32_t widgetCount, CQelGuiGfxType* gfxType)
{
    const int32_t panels = widgetCount / (kChildrenPerPanel + 1);
    for (int32_t index = 0; index < panels; ++index)
    {
        CQelGuiWidget* panel = new CQelGuiWidget(&context, nullptr);
        panel->Resize({100, 40}, QelGui::ANCHOR_TOP_LEFT, false, false);
        panel->SetParent(context.GetDefaultLayer());
        panel->SetPosition({static_cast<float>((index % 19) * 100), static_cast<float>((index / 19) * 40 % 1040)});
        panel->SetGfxType(gfxType);
        for (int32_t child = 0; child < kChildrenPerPanel; ++child)
        {
            CQelGuiWidget* button = new CQelGuiWidget(&context, nullptr);
            button->SetAlwaysTransparent(false);
            button->Resize({10, 30}, QelGui::ANCHOR_TOP_LEFT, false, false);
            button->SetParent(panel);
            button->SetPosition({static_cast<float>(child * 11), 5});
            button->SetGfxType(gfxType);
        }
    }
}

void BM_GuiFrame(benchmark::State& state)
{
    CGfxMasterContext device(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
    SGfxDeviceSetup setup;
    device.Init(setup);
    {
        CQelGuiContext context;
        context.SetScreenSize({1920, 1080});
        auto drawer = std::make_unique<CQelGuiDrawer>();
        drawer->Init();
        context.AttachDrawer(std::move(drawer));
        CQelPtr<CQelGuiGfxType> gfxType(new CBenchGfxType);
        BuildTree(context, static_cast<int32_t>(state.range(0)), gfxType.Get());

        int32_t frame = 0;
        CQelArray<SQelInputEvent> records;
        for (auto _ : state)
        {
            SQelInputEvent move;
            move.m_Kind = QEL_INPUT_MOUSE;
            move.m_MouseAction = QEL_MOUSE_ACTION_MOVED;
            move.m_X = (frame * 37) % 1900;
            move.m_Y = (frame * 13) % 1060;
            ++frame;
            records.Clear();
            records.Add(move);
            context.HandleInput(records);
            context.Update();
            context.Render();
        }
        state.counters["widgets"] = static_cast<double>(context.GetDefaultLayer()->CountWidgets() - 1);
        context.AttachDrawer(nullptr);
    }
    device.Shutdown();
}
BENCHMARK(BM_GuiFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
