// The GUI scale: fitting it to a window from the reference size, and a context laying its roots out on the virtual
// screen and drawing them scaled.
#include "gui_test_support.h"
#include "qel_gui_scale.h"
#include "qel_gui_widget.h"
#include "settings/qel_settings.h"

using namespace guitest;

namespace
{
TEST(GuiScale, FittingToTheWindowFromTheReference)
{
    struct SCase
    {
        CVector2f m_Window;
        float m_Scale;
    };
    const SCase kCases[] = {
        {{2560.0f, 1440.0f}, 1.3f}, {{1280.0f, 720.0f}, 0.6f},  {{800.0f, 600.0f}, 0.5f},  {{1920.0f, 1080.0f}, 1.0f},
        {{3840.0f, 2160.0f}, 2.0f}, {{7680.0f, 4320.0f}, 2.0f}, {{1920.0f, 600.0f}, 0.5f}, {{0.0f, 0.0f}, 0.5f},
    };
    for (const SCase& c : kCases)
        EXPECT_NEAR(c.m_Scale, QelGui::ComputeFittedGuiScale(c.m_Window, {1920.0f, 1080.0f}), 1e-6f)
            << c.m_Window.x << "x" << c.m_Window.y;
    // A reference without area leaves the default.
    EXPECT_EQ(1.0f, QelGui::ComputeFittedGuiScale({1280.0f, 720.0f}, {0.0f, 1080.0f}));
}

class CGuiScaleTest : public CGuiTest
{
protected:
    ~CGuiScaleTest() override
    {
        QelGui::GetGuiScaleSetting().SetValue(1.0f);
        QelGui::SetGuiReferenceSize({1.0f, 1.0f});
    }
};

TEST_F(CGuiScaleTest, TheSettingRescalesTheContextAndEveryResizeRefits)
{
    m_Context.SetScreenSize({2560.0f, 1440.0f});
    QelGui::SetGuiReferenceSize({1920.0f, 1080.0f});
    QelGui::FitGuiScaleToWindow(m_Context.GetScreenSize());
    EXPECT_NEAR(1.3f, QelGui::GetGuiScaleSetting().GetValue(), 1e-6f);
    EXPECT_NEAR(1.3f, m_Context.GetRoot()->GetScale(), 1e-6f);
    EXPECT_NEAR(1.3f, m_Context.GetTooltipRoot()->GetScale(), 1e-6f);
    EXPECT_NEAR(2560.0f / 1.3f, m_Context.GetRoot()->GetSize().x, 0.01f);
    EXPECT_NEAR(1440.0f / 1.3f, m_Context.GetDefaultLayer()->GetSize().y, 0.01f);

    // A value the player chose is replaced by the next refit.
    QelGui::GetGuiScaleSetting().SetValue(1.8f);
    EXPECT_NEAR(1.8f, m_Context.GetRoot()->GetScale(), 1e-6f);
    m_Context.SetScreenSize({1280.0f, 720.0f});
    QelGui::FitGuiScaleToWindow(m_Context.GetScreenSize());
    EXPECT_NEAR(0.6f, m_Context.GetRoot()->GetScale(), 1e-6f);
    EXPECT_NEAR(1280.0f / 0.6f, m_Context.GetTooltipRoot()->GetSize().x, 0.01f);
}

TEST_F(CGuiScaleTest, AScaleWithinFloatPrecisionOfOneIsOne)
{
    m_Context.SetScreenSize({1000.0f, 500.0f});
    QelGui::GetGuiScaleSetting().SetValue(1.0000001f);
    EXPECT_EQ(1.0f, m_Context.GetRoot()->GetScale());
    EXPECT_EQ(1.0f, QelGui::GetGuiInverseScale());
    EXPECT_EQ((CVector2f{1000.0f, 500.0f}), m_Context.GetRoot()->GetSize());
    EXPECT_EQ(1.0f, QelGui::SnapGuiScale(1.0000001f));
    EXPECT_EQ(1.5f, QelGui::SnapGuiScale(1.5f));
}
}  // namespace
