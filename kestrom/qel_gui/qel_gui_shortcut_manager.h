// Named keyboard shortcuts: the key combinations of each name, read from shortcuts files, and the functions and
// widgets bound to the names, to which key presses the focused widget did not take are delivered.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQelGuiContext;
class CQelGuiKeyEvent;
class CQelGuiWidget;

// Modifier bits of bindings: bit 0 shift, bit 1 ctrl, bit 2 alt, bit 3 the system key (the GUI's own bits).
struct SQelGuiKeyBinding
{
    int32_t m_KeyCode = 0;
    uint32_t m_Modifiers = 0;

    bool operator==(const SQelGuiKeyBinding&) const = default;
};

// The key combination of one text ("ctrl+shift+a", "F5") in the manager's bits.
SQelGuiKeyBinding ParseShortcutCombination(const std::string& combination);
// The display texts of the first binding: key text and modifiers text (both empty without bindings).
void GetShortcutText(const CQelArray<SQelGuiKeyBinding>& bindings, std::string& keyText, std::string& modifiersText);

// The shortcuts files every manager loads at start-up; "gui/shortcuts.shortcuts" is put in it first.
std::vector<std::string>& GetStartupShortcutsFiles();

class CQelGuiShortcutManager
{
public:
    // True when the function handled the key.
    using TShortcutFunction =
        std::function<bool(uint32_t handle, const std::string& text, int32_t keyCode, uint32_t modifiers)>;

    struct SCallback
    {
        TShortcutFunction m_Function;
        uint32_t m_Handle = 0;
    };

    struct SWidgetShortcut_PImpl
    {
        TShortcutFunction m_Function;
        uint32_t m_Handle = 0;
        CQelGuiWidget* m_Widget = nullptr;
    };

    struct SNamedShortcut
    {
        CQelArray<SQelGuiKeyBinding> m_Bindings;
        CQelArray<std::unique_ptr<SCallback>> m_Callbacks;
        CQelArray<std::unique_ptr<SWidgetShortcut_PImpl>> m_WidgetCallbacks;
        // Passed to every function of the shortcut; nothing fills it yet.
        std::string m_Text;
    };

    struct SPair
    {
        std::string m_Name;
        std::string m_Keys;
    };

    struct SShortcutsFile
    {
        std::string m_Path;
        CQelArray<SPair> m_Pairs;
    };

    explicit CQelGuiShortcutManager(CQelGuiContext* context);
    ~CQelGuiShortcutManager();
    CQelGuiShortcutManager(const CQelGuiShortcutManager&) = delete;
    CQelGuiShortcutManager& operator=(const CQelGuiShortcutManager&) = delete;

    // Loads the start-up files, applies them (warning about names given twice) and builds the key index.
    void Init();
    // Reads the file again when it is loaded already, else adds it; a missing file is logged and changes nothing.
    void LoadShortcutsFile(const std::string& path);
    // Every loaded file in load order: the first combination of a pair replaces the bindings of its name.
    void ApplyShortcutFiles(bool warn);
    void AddKeyBinding(const std::string& name, const std::string& combination, bool clear, bool warnIfExists,
                       bool create);
    void RebuildKeyIndex();
    // 0 when the name is unknown.
    uint32_t AddShortcutCallback(const std::string& name, TShortcutFunction function);
    void RemoveShortcutCallback(uint32_t handle);
    // 0 for no widget or an unknown name. The binding ends with the widget.
    uint32_t AddWidgetShortcut(CQelGuiWidget* widget, const std::string& name);
    void RemoveWidgetShortcut(CQelGuiWidget* widget, uint32_t handle);
    // Marks the event accepted when a bound function or widget handled it.
    void HandleKeyEvent(CQelGuiWidget* focus, CQelGuiKeyEvent& event);
    bool HasKeyBinding(const std::string& name, int32_t keyCode, uint32_t modifiers) const;
    // The display texts of the shortcut a handle is bound to.
    void GetHandleShortcutText(uint32_t handle, std::string& keyText, std::string& modifiersText) const;

    const SNamedShortcut* FindShortcut(const std::string& name) const;
    const CQelArray<SShortcutsFile>& GetFiles() const { return m_Files; }

private:
    // The named shortcut, logged when there is none.
    SNamedShortcut* FindForBinding(const std::string& name);
    // The shortcut of a live handle; null otherwise.
    SNamedShortcut* FindByHandle(uint32_t handle) const;
    uint32_t TakeHandle();
    void ReleaseHandle(uint32_t handle);
    bool SendShortcutEvent(uint32_t handle, const std::string& text, int32_t keyCode, uint32_t modifiers,
                           SWidgetShortcut_PImpl* entry);

    CQelGuiContext* m_Context;
    CQelUnorderedMap<std::string, std::unique_ptr<SNamedShortcut>> m_Shortcuts;
    CQelUnorderedMap<uint64_t, CQelArray<SNamedShortcut*>> m_KeyIndex;
    CQelArray<SNamedShortcut*> m_Handles;
    std::vector<uint32_t> m_FreeHandles;
    uint32_t m_NextHandle = 1;
    CQelArray<SShortcutsFile> m_Files;
};

// Functions a tool binds by name, registered and unregistered together.
class CQelGuiShortcutCallbackSet
{
public:
    explicit CQelGuiShortcutCallbackSet(CQelGuiShortcutManager& manager) : m_Manager(manager) {}
    ~CQelGuiShortcutCallbackSet() { UnregisterAll(); }
    CQelGuiShortcutCallbackSet(const CQelGuiShortcutCallbackSet&) = delete;
    CQelGuiShortcutCallbackSet& operator=(const CQelGuiShortcutCallbackSet&) = delete;

    void Add(const std::string& name, CQelGuiShortcutManager::TShortcutFunction function);
    void RegisterAll();
    void UnregisterAll();

private:
    struct SEntry
    {
        CQelGuiShortcutManager::TShortcutFunction m_Function;
        std::string m_Name;
        uint32_t m_Handle = 0;
    };

    CQelGuiShortcutManager& m_Manager;
    CQelArray<SEntry> m_Entries;
};
