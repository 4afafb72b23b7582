#include "qel_keyboard.h"

#include "log/qel_log.h"
#include "qel_input_event.h"
#include "system/qel_system_utils.h"

#include <SDL.h>

#include <map>

CKeyBoard::~CKeyBoard() = default;

bool CQelKeyBoard::IsKeyDown(int32_t keyCode)
{
    int keyCount = 0;
    const Uint8* state = SDL_GetKeyboardState(&keyCount);
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(keyCode));
    return state && scancode >= 0 && scancode < keyCount && state[scancode] != 0;
}

bool CQelKeyBoard::IsShiftDown()
{
    return IsKeyDown(SDLK_LSHIFT) || IsKeyDown(SDLK_RSHIFT);
}

bool CQelKeyBoard::IsAltDown()
{
    return IsKeyDown(SDLK_LALT) || IsKeyDown(SDLK_RALT);
}

bool CQelKeyBoard::IsCtrlDown()
{
    return IsKeyDown(SDLK_LCTRL) || IsKeyDown(SDLK_RCTRL);
}

bool CQelKeyBoard::IsGuiDown()
{
    return IsKeyDown(SDLK_LGUI) || IsKeyDown(SDLK_RGUI);
}

bool CQelKeyBoard::IsTextInputActive()
{
    return SDL_IsTextInputActive() == SDL_TRUE;
}

int32_t CQelKeyBoard::GetScancode(int32_t keyCode)
{
    return static_cast<int32_t>(SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(keyCode)));
}

namespace
{
struct SKeyNameRow
{
    const char* m_Name;
    SDL_Keycode m_Key;
};

// name, key
const SKeyNameRow kKeyNames[] = {
    {"LEFT", SDLK_LEFT},
    {"RIGHT", SDLK_RIGHT},
    {"UP", SDLK_UP},
    {"DOWN", SDLK_DOWN},
    {"LSHIFT", SDLK_LSHIFT},
    {"RSHIFT", SDLK_RSHIFT},
    {"LCTRL", SDLK_LCTRL},
    {"RCTRL", SDLK_RCTRL},
    {"LALT", SDLK_LALT},
    {"RALT", SDLK_RALT},
    {"PAUSE", SDLK_PAUSE},
    {"HOME", SDLK_HOME},
    {"BACKSPACE", SDLK_BACKSPACE},
    {"SPACE", SDLK_SPACE},
    {"END", SDLK_END},
    {"INSERT", SDLK_INSERT},
    {"TAB", SDLK_TAB},
    {"ESCAPE", SDLK_ESCAPE},
    {"DEL", SDLK_DELETE},
    {"PAGE_DOWN", SDLK_PAGEDOWN},
    {"PAGE_UP", SDLK_PAGEUP},
    {"RETURN", SDLK_RETURN},
    {"KP_RETURN", SDLK_KP_ENTER},
    {"KP_PLUS", SDLK_KP_PLUS},
    {"KP_MINUS", SDLK_KP_MINUS},
    {"F1", SDLK_F1},
    {"F2", SDLK_F2},
    {"F3", SDLK_F3},
    {"F4", SDLK_F4},
    {"F5", SDLK_F5},
    {"F6", SDLK_F6},
    {"F7", SDLK_F7},
    {"F8", SDLK_F8},
    {"F9", SDLK_F9},
    {"F10", SDLK_F10},
    {"F11", SDLK_F11},
    {"F12", SDLK_F12},
};

// Ordered by key code, filled on first use.
const std::map<int32_t, std::string>& GetKeyNameTable()
{
    static const std::map<int32_t, std::string> table = [] {
        std::map<int32_t, std::string> filled;
        for (const SKeyNameRow& row : kKeyNames)
            filled.emplace(static_cast<int32_t>(row.m_Key), row.m_Name);
        return filled;
    }();
    return table;
}

bool EqualsIgnoringCase(const std::string& text, const char* word)
{
    std::string lower = text;
    ToLowerInPlace(lower);
    return lower == word;
}
}  // namespace

bool KeyName(int32_t keyCode, std::string& name)
{
    const std::map<int32_t, std::string>& table = GetKeyNameTable();
    auto found = table.find(keyCode);
    if (found == table.end())
        return false;
    name = found->second;
    return true;
}

bool KeyCodeFromName(const std::string& name, int32_t& keyCode)
{
    keyCode = -1;
    for (const auto& [code, entryName] : GetKeyNameTable())
    {
        if (entryName == name)
        {
            keyCode = code;
            return true;
        }
    }
    return false;
}

SKeyCombination ParseKeyCombination(const std::string& text)
{
    std::string keyName = text;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    if (text.size() >= 3)
    {
        const std::vector<std::string> parts = SplitString(text, '+');
        for (size_t index = 0; index + 1 < parts.size(); ++index)
        {
            const std::string& part = parts[index];
            if (EqualsIgnoringCase(part, "shift"))
                shift = true;
            else if (EqualsIgnoringCase(part, "alt"))
                alt = true;
            else if (EqualsIgnoringCase(part, "ctrl") || EqualsIgnoringCase(part, "control"))
                ctrl = true;
        }
        keyName = parts.empty() ? std::string() : parts.back();
    }
    ToUpperInPlace(keyName);

    SKeyCombination result;
    int32_t keyCode = 0;
    if (KeyCodeFromName(keyName, keyCode))
    {
        result.m_KeyCode = keyCode == SDLK_KP_ENTER ? SDLK_RETURN : keyCode;
    }
    else if (keyName.size() == 1)
    {
        const unsigned char character = static_cast<unsigned char>(keyName[0]);
        result.m_KeyCode = (character >= 'A' && character <= 'Z') ? character - 'A' + 'a' : character;
    }
    else
    {
        QEL_LOG_ERROR("Could not find matching key for name: \"%s\"", text.c_str());
        return SKeyCombination{};
    }
    result.m_Modifiers =
        (shift ? QEL_MODIFIER_SHIFT : 0) | (ctrl ? QEL_MODIFIER_CTRL : 0) | (alt ? QEL_MODIFIER_ALT : 0);
    return result;
}

bool IsConsoleToggleKey(const SQelInputEvent& event)
{
    if (event.m_KeyCode == 0 || event.m_Modifiers == -1)
        return false;
    if (event.m_Modifiers == (QEL_MODIFIER_ALT | QEL_MODIFIER_SHIFT) && event.m_KeyCode == SDLK_c)
        return true;
    return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(event.m_KeyCode)) == SDL_SCANCODE_GRAVE;
}
