#include "qel_mouse.h"
#include "qel_touch.h"
#include "qel_window.h"
#include "sdl_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SSeen
{
    std::vector<std::string> m_Lines;
};

class CMouseRecorder : public CMouseButtonPressedObserver,
                       public CMouseButtonReleasedObserver,
                       public CMouseDoubleClickObserver,
                       public CMouseMovedObserver,
                       public CMouseWheelObserver
{
public:
    static std::string Describe(const char* what, const SMouseButtonPositions& p)
    {
        char text[128];
        snprintf(text, sizeof(text), "%s %d,%d %d,%d %d,%d", what, p.m_Left.x, p.m_Left.y, p.m_Right.x, p.m_Right.y,
                 p.m_Middle.x, p.m_Middle.y);
        return text;
    }
    void OnMouseButtonPressed(const SMouseButtonPositions& p) override { m_Lines.push_back(Describe("press", p)); }
    void OnMouseButtonReleased(const SMouseButtonPositions& p) override { m_Lines.push_back(Describe("release", p)); }
    void OnMouseDoubleClick(const SMouseButtonPositions& p) override { m_Lines.push_back(Describe("double", p)); }
    void OnMouseMoved(int32_t x, int32_t y) override
    {
        m_Lines.push_back("moved " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnMouseWheel(int32_t step) override { m_Lines.push_back("wheel " + std::to_string(step)); }

    void Watch(CMouse& mouse)
    {
        mouse.AddObserver(static_cast<CMouseButtonPressedObserver*>(this));
        mouse.GetReleasedObservable().AddObserver(this);
        mouse.GetDoubleClickObservable().AddObserver(this);
        mouse.GetMovedObservable().AddObserver(this);
        mouse.GetWheelObservable().AddObserver(this);
    }

    std::vector<std::string> m_Lines;
};
}  // namespace

TEST(Mouse, EventKindsSetStateAndTellObservers)
{
    CQelMouse mouse;
    CMouseRecorder recorder;
    recorder.Watch(mouse);
    struct SCase
    {
        int32_t m_Kind;
        int32_t m_A;
        int32_t m_B;
        const char* m_Seen;
    };
    const SCase cases[] = {
        {MOUSE_EVENT_PRESS_LEFT, 10, 20, "press 10,20 -1,-1 -1,-1"},
        {MOUSE_EVENT_PRESS_RIGHT, 11, 21, "press -1,-1 11,21 -1,-1"},
        {MOUSE_EVENT_PRESS_MIDDLE, 12, 22, "press -1,-1 -1,-1 12,22"},
        {MOUSE_EVENT_RELEASE_RIGHT, 13, 23, "release -1,-1 13,23 -1,-1"},
        {MOUSE_EVENT_DOUBLE_CLICK_MIDDLE, 14, 24, "double -1,-1 -1,-1 14,24"},
        {MOUSE_EVENT_WHEEL, 0, -1, "wheel -1"},
        {MOUSE_EVENT_RELATIVE_MOTION, 5, -6, nullptr},
    };
    for (const SCase& c : cases)
    {
        recorder.m_Lines.clear();
        mouse.ClearInputFlag();
        EXPECT_TRUE(mouse.OnMouseEvent(c.m_Kind, c.m_A, c.m_B)) << c.m_Kind;
        EXPECT_TRUE(mouse.HadInput()) << c.m_Kind;
        if (c.m_Seen)
            EXPECT_EQ(recorder.m_Lines, std::vector<std::string>{c.m_Seen}) << c.m_Kind;
        else
            EXPECT_TRUE(recorder.m_Lines.empty()) << c.m_Kind;
    }
    EXPECT_TRUE(mouse.IsLeftDown());
    EXPECT_FALSE(mouse.IsRightDown());
    EXPECT_TRUE(mouse.IsMiddleDown());
    EXPECT_EQ(mouse.GetRelativeMotion(), (CVector2i{5, -6}));

    mouse.ClearInputFlag();
    EXPECT_FALSE(mouse.OnMouseEvent(11, 0, 0));
    EXPECT_FALSE(mouse.OnMouseEvent(-1, 0, 0));
    EXPECT_FALSE(mouse.HadInput());
}

TEST(Mouse, WheelStepLastsOneFrameAndTheTotalScales)
{
    CScopedSdl sdl(SDL_INIT_VIDEO);
    CQelMouse mouse;
    mouse.OnMouseEvent(MOUSE_EVENT_WHEEL, 0, -1);
    mouse.UpdatePosition();
    EXPECT_EQ(mouse.GetWheelStep(), -1);
    EXPECT_EQ(mouse.GetWheelTotal(), -1);
    mouse.UpdatePosition();
    EXPECT_EQ(mouse.GetWheelStep(), 0);
    EXPECT_EQ(mouse.GetWheelTotal(), -1);

    CQelMouse scaled;
    scaled.OnMouseEvent(MOUSE_EVENT_WHEEL, 0, 1);
    scaled.OnMouseEvent(MOUSE_EVENT_WHEEL, 0, 1);
    scaled.SetWheelScale(3);
    EXPECT_EQ(scaled.GetWheelTotal(), 6);
    EXPECT_EQ(scaled.GetWheelStep(), 3);
}

TEST(Mouse, PositionIsClampedToTheBoundsButReportedAsSdlHasIt)
{
    CScopedSdl sdl(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("mouse", 0, 0, 2500, 2500, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    CQelMouse mouse;
    CMouseRecorder recorder;
    recorder.Watch(mouse);
    mouse.SetBounds(1920, 1080);
    SDL_WarpMouseInWindow(window, 2000, 2400);

    EXPECT_EQ(mouse.GetPosition(), (CVector2i{2000, 2400}));
    EXPECT_TRUE(mouse.UpdatePosition());
    EXPECT_EQ(recorder.m_Lines, std::vector<std::string>{"moved 2000,2400"});
    EXPECT_EQ(mouse.GetMotion(), (CVector2i{2000, 2400}));
    EXPECT_TRUE(mouse.WasPositionPolled());
    mouse.SetMode(MOUSE_MODE_VIRTUAL);
    EXPECT_EQ(mouse.GetPosition(), (CVector2i{1920, 1080}));
    mouse.SetMode(MOUSE_MODE_NORMAL);

    // The stored position is clamped, so the same pointer moves it again by the clamped-off part.
    recorder.m_Lines.clear();
    EXPECT_TRUE(mouse.UpdatePosition());
    EXPECT_EQ(mouse.GetMotion(), (CVector2i{80, 1320}));

    SDL_WarpMouseInWindow(window, 100, 200);
    mouse.UpdatePosition();
    SDL_WarpMouseInWindow(window, 100, 200);
    recorder.m_Lines.clear();
    EXPECT_FALSE(mouse.UpdatePosition());
    EXPECT_FALSE(mouse.HasMoved());
    EXPECT_TRUE(recorder.m_Lines.empty());
    SDL_DestroyWindow(window);
}

TEST(Mouse, VirtualAndAwayModes)
{
    CScopedSdl sdl(SDL_INIT_VIDEO);
    CQelMouse mouse;
    mouse.SetBounds(100, 100);
    mouse.SetPosition(-5, 500);
    mouse.SetMode(MOUSE_MODE_VIRTUAL);
    EXPECT_EQ(mouse.GetPosition(), (CVector2i{0, 100}));
    EXPECT_FALSE(mouse.UpdatePosition());
    mouse.WarpTo(40, 140);
    EXPECT_EQ(mouse.GetPosition(), (CVector2i{40, 140}));
    mouse.ClampPosition();
    EXPECT_EQ(mouse.GetPosition(), (CVector2i{40, 100}));
    EXPECT_EQ(mouse.GetGlobalPosition(), (CVector2i{0, 0}));
    mouse.SetMode(MOUSE_MODE_AWAY);
    EXPECT_EQ(mouse.GetPosition(), (CVector2i{-100, -100}));
    EXPECT_FALSE(mouse.UpdatePosition());
}

TEST(Mouse, NullMouseHasNoInput)
{
    CNullMouse mouse;
    CMouseRecorder recorder;
    recorder.Watch(mouse);
    EXPECT_FALSE(mouse.OnMouseEvent(MOUSE_EVENT_PRESS_LEFT, 1, 2));
    EXPECT_FALSE(mouse.IsLeftDown());
    EXPECT_FALSE(mouse.UpdatePosition());
    EXPECT_EQ(mouse.GetPosition(), (CVector2i{}));
    EXPECT_TRUE(recorder.m_Lines.empty());
    mouse.SetValue(7);
    EXPECT_EQ(mouse.GetValue(), 7);
    EXPECT_EQ(mouse.GetObserverCount(), 1);
    EXPECT_EQ(mouse.GetWheelObservable().GetObserverCount(), 1);
}

TEST(Mouse, SetCursorNeedsALoadedHandle)
{
    CScopedSdl sdl(SDL_INIT_VIDEO);
    CQelMouse mouse;
    mouse.SetCursor(3);
    EXPECT_EQ(mouse.GetCursor(), 0);
    EXPECT_EQ(GetRequestedCursor(), nullptr);
    mouse.SetCursor(MOUSE_CURSOR_COUNT);
    mouse.SetCursor(-1);
    EXPECT_EQ(mouse.GetCursor(), 0);
}

TEST(Touch, PointsGoAndStayInOrder)
{
    CQelTouchDevice touch;
    touch.ApplyTouch(7, TOUCH_PHASE_DOWN, 1, 2);
    touch.ApplyTouch(9, TOUCH_PHASE_DOWN, 3, 4);
    touch.ApplyTouch(7, TOUCH_PHASE_UP, 0, 0);
    ASSERT_EQ(touch.GetTouchCount(), 1);
    EXPECT_EQ(touch.GetTouchByIndex(0).m_Id, 9);
    touch.ApplyTouch(4, TOUCH_PHASE_MOVE, 50, 60);
    touch.ApplyTouch(9, 3, 50, 60);
    EXPECT_EQ(touch.GetTouchByIndex(0).m_X, 3);
    touch.ApplyTouch(9, TOUCH_PHASE_MOVE, 5, 6);
    const STouchPoint moved = touch.GetTouchById(9);
    EXPECT_EQ(moved.m_X, 5);
    EXPECT_EQ(moved.m_Y, 6);
    EXPECT_EQ(moved.m_PreviousX, 3);
    EXPECT_EQ(moved.m_PreviousY, 4);

    for (const STouchPoint& none : {touch.GetTouchByIndex(1), touch.GetTouchByIndex(-1), touch.GetTouchById(7)})
    {
        EXPECT_EQ(none.m_Id, -1);
        EXPECT_EQ(none.m_X, 0);
        EXPECT_EQ(none.m_PreviousY, 0);
    }

    CNullTouchDevice nullTouch;
    nullTouch.ApplyTouch(1, TOUCH_PHASE_DOWN, 1, 1);
    EXPECT_EQ(nullTouch.GetTouchCount(), 0);
    EXPECT_EQ(nullTouch.GetTouchById(1).m_Id, -1);
    EXPECT_EQ(nullTouch.GetTouchByIndex(0).m_Id, -1);
}
