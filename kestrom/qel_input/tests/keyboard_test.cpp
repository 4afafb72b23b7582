#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_testing.h"
#include "sdl_test_support.h"

#include <gtest/gtest.h>

TEST(KeyNames, TableBothWays)
{
    struct SCase
    {
        SDL_Keycode m_Key;
        const char* m_Name;
    };
    const SCase cases[] = {
        {SDLK_LEFT, "LEFT"},
        {SDLK_RIGHT, "RIGHT"},
        {SDLK_UP, "UP"},
        {SDLK_DOWN, "DOWN"},
        {SDLK_LSHIFT, "LSHIFT"},
        {SDLK_RSHIFT, "RSHIFT"},
        {SDLK_LCTRL, "LCTRL"},
        {SDLK_RCTRL, "RCTRL"},
        {SDLK_LALT, "LALT"},
        {SDLK_RALT, "RALT"},
        {SDLK_PAUSE, "PAUSE"},
        {SDLK_HOME, "HOME"},
        {8, "BACKSPACE"},
        {32, "SPACE"},
        {SDLK_END, "END"},
        {SDLK_INSERT, "INSERT"},
        {9, "TAB"},
        {27, "ESCAPE"},
        {127, "DEL"},
        {SDLK_PAGEDOWN, "PAGE_DOWN"},
        {SDLK_PAGEUP, "PAGE_UP"},
        {13, "RETURN"},
        {SDLK_KP_ENTER, "KP_RETURN"},
        {SDLK_KP_PLUS, "KP_PLUS"},
        {SDLK_KP_MINUS, "KP_MINUS"},
        {SDLK_F1, "F1"},
        {SDLK_F2, "F2"},
        {SDLK_F3, "F3"},
        {SDLK_F4, "F4"},
        {SDLK_F5, "F5"},
        {SDLK_F6, "F6"},
        {SDLK_F7, "F7"},
        {SDLK_F8, "F8"},
        {SDLK_F9, "F9"},
        {SDLK_F10, "F10"},
        {SDLK_F11, "F11"},
        {SDLK_F12, "F12"},
    };
    EXPECT_EQ(std::size(cases), 37u);
    for (const SCase& c : cases)
    {
        std::string name = "untouched";
        EXPECT_TRUE(KeyName(c.m_Key, name)) << c.m_Name;
        EXPECT_EQ(name, c.m_Name);
        int32_t key = 0;
        EXPECT_TRUE(KeyCodeFromName(c.m_Name, key)) << c.m_Name;
        EXPECT_EQ(key, c.m_Key) << c.m_Name;
    }
}

TEST(KeyNames, UnknownKeysAndNames)
{
    std::string name = "untouched";
    EXPECT_FALSE(KeyName(SDLK_a, name));
    EXPECT_EQ(name, "untouched");
    EXPECT_FALSE(KeyName(SDLK_F13, name));

    for (const char* unknown : {"f4", "Return", "", "F13", "RETURN "})
    {
        int32_t key = 0;
        EXPECT_FALSE(KeyCodeFromName(unknown, key)) << unknown;
        EXPECT_EQ(key, -1) << unknown;
    }
}

TEST(KeyCombination, Texts)
{
    struct SCase
    {
        const char* m_Text;
        int32_t m_Key;
        int32_t m_Modifiers;
    };
    const SCase cases[] = {
        {"Ctrl+Shift+f5", SDLK_F5, QEL_MODIFIER_CTRL | QEL_MODIFIER_SHIFT},
        {"control+a", 'a', QEL_MODIFIER_CTRL},
        {"A", 'a', 0},
        {"a", 'a', 0},
        {"+", '+', 0},
        {"alt+kp_return", SDLK_RETURN, QEL_MODIFIER_ALT},
        {"win+a", 'a', 0},
        {"SHIFT+ALT+CTRL+Del", 127, QEL_MODIFIER_SHIFT | QEL_MODIFIER_ALT | QEL_MODIFIER_CTRL},
        {"alt+1", '1', QEL_MODIFIER_ALT},
        {"page_up", SDLK_PAGEUP, 0},
        {"shift+space", ' ', QEL_MODIFIER_SHIFT},
        {"F12", SDLK_F12, 0},
        {"a+b", 'b', 0},
    };
    for (const SCase& c : cases)
    {
        const SKeyCombination combination = ParseKeyCombination(c.m_Text);
        EXPECT_EQ(combination.m_KeyCode, c.m_Key) << c.m_Text;
        EXPECT_EQ(combination.m_Modifiers, c.m_Modifiers) << c.m_Text;
    }
}

TEST(KeyCombination, UnknownKeyIsLoggedAndGivesNoKey)
{
    for (const char* text : {"shift+nosuchkey", "ctrl+", "ab", "shift+\xC3\xA9"})
    {
        CScopedRecordingLogger log;
        const SKeyCombination combination = ParseKeyCombination(text);
        EXPECT_EQ(combination, SKeyCombination{}) << text;
        EXPECT_TRUE(log.Contains(std::string("Could not find matching key for name: \"") + text + "\"")) << text;
    }
}

TEST(Keyboard, ConsoleToggleKey)
{
    // Scan codes come from the keyboard map that SDL's video part sets up.
    CScopedSdl sdl(SDL_INIT_VIDEO);
    struct SCase
    {
        int32_t m_Key;
        int32_t m_Modifiers;
        bool m_Toggles;
    };
    const SCase cases[] = {
        {SDLK_c, QEL_MODIFIER_ALT | QEL_MODIFIER_SHIFT, true},
        {SDLK_c, QEL_MODIFIER_ALT, false},
        {SDLK_c, QEL_MODIFIER_ALT | QEL_MODIFIER_SHIFT | QEL_MODIFIER_CTRL, false},
        {SDLK_BACKQUOTE, 0, true},
        {SDLK_BACKQUOTE, QEL_MODIFIER_CTRL | QEL_MODIFIER_GUI, true},
        {SDLK_BACKQUOTE, -1, false},
        {0, QEL_MODIFIER_ALT | QEL_MODIFIER_SHIFT, false},
        {SDLK_a, 0, false},
    };
    for (const SCase& c : cases)
    {
        SQelInputEvent event;
        event.m_Kind = QEL_INPUT_KEY;
        event.m_KeyCode = c.m_Key;
        event.m_Modifiers = c.m_Modifiers;
        EXPECT_EQ(IsConsoleToggleKey(event), c.m_Toggles) << c.m_Key << " " << c.m_Modifiers;
    }
}

TEST(Keyboard, NoKeyIsDownWithoutInput)
{
    CScopedSdl sdl(SDL_INIT_VIDEO);
    CQelKeyBoard keyboard;
    EXPECT_FALSE(keyboard.IsKeyDown(SDLK_a));
    EXPECT_FALSE(keyboard.IsKeyDown(0x7FFFFFFF));
    EXPECT_FALSE(keyboard.IsShiftDown());
    EXPECT_FALSE(keyboard.IsCtrlDown());
    EXPECT_FALSE(keyboard.IsAltDown());
    EXPECT_FALSE(keyboard.IsGuiDown());
    CNullKeyBoard nullKeyboard;
    EXPECT_FALSE(nullKeyboard.IsKeyDown(SDLK_a));
}
