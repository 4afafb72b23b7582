// The keyboard device, the table of key names used in shortcut texts and the parser of key combinations.
// Keys are SDL key codes; modifier bits are those of qel_input_event.h.
#pragma once

#include "qel_observable.h"

#include <cstdint>
#include <string>

struct SQelInputEvent;

class CKeyPressedObserver
{
public:
    virtual ~CKeyPressedObserver() = default;
    virtual void OnKeyPressed(int32_t keyCode) = 0;
};

class CKeyReleasedObserver
{
public:
    virtual ~CKeyReleasedObserver() = default;
    virtual void OnKeyReleased(int32_t keyCode) = 0;
};

using CKeyPressedClassObservable = TObservable<CKeyPressedObserver>;
using CKeyReleasedClassObservable = TObservable<CKeyReleasedObserver>;

// Base of the keyboards: the key state queries and the key-pressed and key-released observer lists.
class CKeyBoard
{
public:
    CKeyBoard() = default;
    CKeyBoard(const CKeyBoard&) = delete;
    CKeyBoard& operator=(const CKeyBoard&) = delete;
    virtual ~CKeyBoard();

    virtual bool IsKeyDown(int32_t keyCode) = 0;
    virtual bool IsShiftDown() = 0;
    virtual bool IsAltDown() = 0;
    virtual bool IsCtrlDown() = 0;
    virtual bool IsGuiDown() = 0;
    // Whether the window system's text input is on (typed characters arrive as text records).
    virtual bool IsTextInputActive() { return false; }
    // The scancode of a key code; 0 when it has none.
    virtual int32_t GetScancode(int32_t keyCode) { return 0; }

    CKeyPressedClassObservable& GetKeyPressedObservable() { return m_KeyPressed; }
    CKeyReleasedClassObservable& GetKeyReleasedObservable() { return m_KeyReleased; }

private:
    CKeyPressedClassObservable m_KeyPressed;
    CKeyReleasedClassObservable m_KeyReleased;
};

// Stands in before SDL is up: no key is ever down.
class CNullKeyBoard : public CKeyBoard
{
public:
    bool IsKeyDown(int32_t keyCode) override { return false; }
    bool IsShiftDown() override { return false; }
    bool IsAltDown() override { return false; }
    bool IsCtrlDown() override { return false; }
    bool IsGuiDown() override { return false; }
};

// The live key state as SDL reports it.
class CQelKeyBoard : public CKeyBoard
{
public:
    bool IsKeyDown(int32_t keyCode) override;
    bool IsShiftDown() override;
    bool IsAltDown() override;
    bool IsCtrlDown() override;
    bool IsGuiDown() override;
    bool IsTextInputActive() override;
    int32_t GetScancode(int32_t keyCode) override;
};

// A key with its modifier bits; key code 0 means no key.
struct SKeyCombination
{
    int32_t m_KeyCode = 0;
    int32_t m_Modifiers = 0;

    bool operator==(const SKeyCombination&) const = default;
};

// The name of a key of the key-name table; false (name untouched) for keys the table does not hold.
bool KeyName(int32_t keyCode, std::string& name);
// The key of a table name (exact, case-sensitive); false with keyCode -1 when no entry has that name.
bool KeyCodeFromName(const std::string& name, int32_t& keyCode);
// Reads texts such as "Ctrl+Shift+F5", "control+a", "A" or "alt+kp_return"; an unknown key is logged and gives
// key code 0 without modifiers.
SKeyCombination ParseKeyCombination(const std::string& text);
// Alt+Shift+C, or the key left of 1 (the grave-accent key) with any modifiers.
bool IsConsoleToggleKey(const SQelInputEvent& event);
