#include "qel_gui_shortcut_manager.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "qel_gui_context.h"
#include "qel_gui_widget.h"
#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_localize.h"

#include <algorithm>
#include <cctype>

namespace
{
// The file reader: name = "keys" pairs in file order; "shortcutbindings" blocks are read the same way.
struct SQelGuiShortcutReader : public CPersistent
{
    struct SShortcut
    {
        std::string m_Name;
        std::string m_Keys;
    };

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == SCRIPT_TOKEN_NONE)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        std::string name = reader.GetKey().GetText();
        std::string lowered = name;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool block = (reader.HasOperator() ? reader.GetValue() : reader.GetLexer()->GetCurrentToken()).m_Type ==
                           SCRIPT_TOKEN_OPEN_BRACE;
        if (lowered == "shortcutbindings" && block)
            return Read(reader);
        if (block)
        {
            reader.ReportUnexpectedToken();
            reader.SkipBlock();
            return false;
        }
        std::string keys;
        reader.GetStringValue(keys);
        m_Shortcuts.Add({std::move(name), std::move(keys)});
        return true;
    }

    CQelArray<SShortcut> m_Shortcuts;
};

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

uint64_t IndexKey(int32_t keyCode, uint32_t modifiers)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(keyCode)) << 32) | modifiers;
}

// The chain from the widget up to its root, the widget first.
CQelArray<CQelGuiWidget*> AncestorChain(CQelGuiWidget* widget)
{
    CQelArray<CQelGuiWidget*> chain;
    for (CQelGuiWidget* current = widget; current; current = current->GetParent())
        chain.Add(current);
    return chain;
}

bool IsSameOrInside(const CQelGuiWidget* widget, const CQelGuiWidget* container)
{
    return widget == container || widget->IsChildOf(container, true);
}

// Which of two widgets is drawn in front: at the first level where their ancestor chains part, the branch met
// first from the end of the common ancestor's children. A when they share no root or one contains the other.
CQelGuiWidget* GetFrontWidget(CQelGuiWidget* a, CQelGuiWidget* b)
{
    CQelArray<CQelGuiWidget*> chainA = AncestorChain(a);
    CQelArray<CQelGuiWidget*> chainB = AncestorChain(b);
    int32_t indexA = chainA.GetSize() - 1;
    int32_t indexB = chainB.GetSize() - 1;
    if (chainA[indexA] != chainB[indexB])
        return a;
    while (indexA > 0 && indexB > 0 && chainA[indexA - 1] == chainB[indexB - 1])
    {
        --indexA;
        --indexB;
    }
    if (indexA == 0 || indexB == 0)
        return a;
    const CQelGuiWidget* common = chainA[indexA];
    const CQelGuiWidget* branchA = chainA[indexA - 1];
    const CQelGuiWidget* branchB = chainB[indexB - 1];
    const CQelArray<CQelGuiWidget*>& children = common->GetChildren();
    for (int32_t index = children.GetSize() - 1; index >= 0; --index)
    {
        if (children[index] == branchA)
            return a;
        if (children[index] == branchB)
            return b;
    }
    return a;
}

const char* const kModifierWords[] = {"shift", "ctrl", "alt", "os"};
}  // namespace

SQelGuiKeyBinding ParseShortcutCombination(const std::string& combination)
{
    const SKeyCombination parsed = ParseKeyCombination(combination);
    uint32_t modifiers = 0;
    if (parsed.m_Modifiers & QEL_MODIFIER_SHIFT)
        modifiers |= QelGui::MODIFIER_SHIFT;
    if (parsed.m_Modifiers & QEL_MODIFIER_CTRL)
        modifiers |= QelGui::MODIFIER_CTRL;
    if (parsed.m_Modifiers & QEL_MODIFIER_ALT)
        modifiers |= QelGui::MODIFIER_ALT;
    if (parsed.m_Modifiers & QEL_MODIFIER_GUI)
        modifiers |= QelGui::MODIFIER_SYSTEM;
    return {parsed.m_KeyCode, modifiers};
}

void GetShortcutText(const CQelArray<SQelGuiKeyBinding>& bindings, std::string& keyText, std::string& modifiersText)
{
    if (bindings.IsEmpty())
        return;
    const SQelGuiKeyBinding& binding = bindings[0];
    std::string text;
    KeyName(binding.m_KeyCode, text);
    const int32_t code = binding.m_KeyCode;
    const bool printable = (code & (1 << 30)) == 0 && code > 0 && code < 128 && code != 8 && code != 9 && code != 13 &&
                           code != 27 && code != 127;
    if (text.empty() && printable)
        text = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(code))));
    const std::string keyKey = "KEY_" + text;
    const std::string localized = LocalizeStringKey(keyKey);
    if (localized != keyKey)
        text = localized;
    keyText = LocalizeWithText("SHORTCUT_KEY", "KEY", text);
    for (int32_t bit = 0; bit < 4; ++bit)
    {
        if (binding.m_Modifiers & (1u << bit))
            modifiersText += LocalizeStringKey(std::string("SHORTCUT_KEY_MOD_") + kModifierWords[bit]);
    }
}

std::vector<std::string>& GetStartupShortcutsFiles()
{
    static std::vector<std::string> s_Paths{"gui/shortcuts.shortcuts"};
    return s_Paths;
}

// Manager -------------------------------------------------------------------------------------------------------

CQelGuiShortcutManager::CQelGuiShortcutManager(CQelGuiContext* context) : m_Context(context)
{
    m_Handles.Add(nullptr);
}

CQelGuiShortcutManager::~CQelGuiShortcutManager()
{
    // Widgets that outlive the manager must not call back into it when they go.
    for (auto& entry : m_Shortcuts)
    {
        for (const std::unique_ptr<SWidgetShortcut_PImpl>& widgetEntry : entry.m_Value->m_WidgetCallbacks)
            widgetEntry->m_Widget->GetDestroyCallbacks().RemoveByKey(widgetEntry.get());
    }
}

void CQelGuiShortcutManager::Init()
{
    for (const std::string& path : GetStartupShortcutsFiles())
        LoadShortcutsFile(path);
    ApplyShortcutFiles(true);
    RebuildKeyIndex();
}

void CQelGuiShortcutManager::LoadShortcutsFile(const std::string& path)
{
    SShortcutsFile* file = nullptr;
    for (SShortcutsFile& loaded : m_Files)
    {
        if (loaded.m_Path == path)
            file = &loaded;
    }
    if (!file)
    {
        file = &m_Files.Emplace();
        file->m_Path = path;
    }
    if (path.empty() || !VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("Could not find shortcuts file '%s'", path.c_str());
        return;
    }
    SQelGuiShortcutReader shortcuts;
    {
        CReader reader(new CTextLexer(path.c_str(), LEXER_MODE_TEXT), true);
        shortcuts.Read(reader);
    }
    file->m_Pairs.Clear();
    for (SQelGuiShortcutReader::SShortcut& pair : shortcuts.m_Shortcuts)
        file->m_Pairs.Add({std::move(pair.m_Name), std::move(pair.m_Keys)});
}

void CQelGuiShortcutManager::ApplyShortcutFiles(bool warn)
{
    for (const SShortcutsFile& file : m_Files)
    {
        for (const SPair& pair : file.m_Pairs)
        {
            size_t start = 0;
            int32_t index = 0;
            while (true)
            {
                const size_t comma = pair.m_Keys.find(',', start);
                const std::string piece =
                    pair.m_Keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                const bool first = index == 0;
                AddKeyBinding(pair.m_Name, Trimmed(piece), first, warn && first, first);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
                ++index;
            }
        }
    }
}

void CQelGuiShortcutManager::AddKeyBinding(const std::string& name, const std::string& combination, bool clear,
                                           bool warnIfExists, bool create)
{
    std::unique_ptr<SNamedShortcut>* found = m_Shortcuts.FindValue(name);
    SNamedShortcut* shortcut = found ? found->get() : nullptr;
    if (!shortcut)
    {
        if (!create)
        {
            QEL_LOG_ERROR("Shortcut name '%s' does not exist", name.c_str());
            return;
        }
        std::unique_ptr<SNamedShortcut>& slot = m_Shortcuts[name];
        slot = std::make_unique<SNamedShortcut>();
        shortcut = slot.get();
    }
    else if (warnIfExists)
    {
        QEL_LOG_ERROR("Shortcut name '%s' already exists", name.c_str());
    }
    if (clear)
        shortcut->m_Bindings.Clear();
    shortcut->m_Bindings.Add(ParseShortcutCombination(combination));
}

void CQelGuiShortcutManager::RebuildKeyIndex()
{
    m_KeyIndex = CQelUnorderedMap<uint64_t, CQelArray<SNamedShortcut*>>();
    for (auto& entry : m_Shortcuts)
    {
        SNamedShortcut* shortcut = entry.m_Value.get();
        for (const SQelGuiKeyBinding& binding : shortcut->m_Bindings)
            m_KeyIndex[IndexKey(binding.m_KeyCode, binding.m_Modifiers)].Add(shortcut);
    }
}

uint32_t CQelGuiShortcutManager::TakeHandle()
{
    uint32_t handle;
    if (!m_FreeHandles.empty() && m_FreeHandles.back() != 0)
    {
        handle = m_FreeHandles.back();
        m_FreeHandles.pop_back();
    }
    else
    {
        handle = m_NextHandle++;
    }
    while (m_Handles.GetSize() <= static_cast<int32_t>(handle))
        m_Handles.Add(nullptr);
    return handle;
}

void CQelGuiShortcutManager::ReleaseHandle(uint32_t handle)
{
    m_FreeHandles.push_back(handle);
}

CQelGuiShortcutManager::SNamedShortcut* CQelGuiShortcutManager::FindForBinding(const std::string& name)
{
    std::unique_ptr<SNamedShortcut>* found = m_Shortcuts.FindValue(name);
    if (!found)
    {
        QEL_LOG_ERROR("Failed finding shortcutname '%s'", name.c_str());
        return nullptr;
    }
    return found->get();
}

CQelGuiShortcutManager::SNamedShortcut* CQelGuiShortcutManager::FindByHandle(uint32_t handle) const
{
    if (handle >= static_cast<uint32_t>(m_Handles.GetSize()))
        return nullptr;
    return m_Handles[static_cast<int32_t>(handle)];
}

uint32_t CQelGuiShortcutManager::AddShortcutCallback(const std::string& name, TShortcutFunction function)
{
    SNamedShortcut* shortcut = FindForBinding(name);
    if (!shortcut)
        return 0;
    const uint32_t handle = TakeHandle();
    m_Handles[static_cast<int32_t>(handle)] = shortcut;
    shortcut->m_Callbacks.Add(std::make_unique<SCallback>(SCallback{std::move(function), handle}));
    return handle;
}

void CQelGuiShortcutManager::RemoveShortcutCallback(uint32_t handle)
{
    SNamedShortcut* shortcut = FindByHandle(handle);
    if (!shortcut)
        return;
    CQelArray<std::unique_ptr<SCallback>>& callbacks = shortcut->m_Callbacks;
    for (int32_t index = callbacks.GetSize() - 1; index >= 0; --index)
    {
        if (callbacks[index]->m_Handle != handle)
            continue;
        const int32_t last = callbacks.GetSize() - 1;
        if (index != last)
            std::swap(callbacks[index], callbacks[last]);
        callbacks.EraseAt(last);
        ReleaseHandle(handle);
    }
    m_Handles[static_cast<int32_t>(handle)] = nullptr;
}

uint32_t CQelGuiShortcutManager::AddWidgetShortcut(CQelGuiWidget* widget, const std::string& name)
{
    if (!widget)
        return 0;
    SNamedShortcut* shortcut = FindForBinding(name);
    if (!shortcut)
        return 0;
    const uint32_t handle = TakeHandle();
    m_Handles[static_cast<int32_t>(handle)] = shortcut;
    auto entry = std::make_unique<SWidgetShortcut_PImpl>();
    SWidgetShortcut_PImpl* raw = entry.get();
    raw->m_Handle = handle;
    raw->m_Widget = widget;
    raw->m_Function = [this, raw](uint32_t h, const std::string& text, int32_t keyCode, uint32_t modifiers) {
        return SendShortcutEvent(h, text, keyCode, modifiers, raw);
    };
    widget->GetDestroyCallbacks().Add(raw, [this, handle](CQelGuiWidget* gone) { RemoveWidgetShortcut(gone, handle); });
    shortcut->m_WidgetCallbacks.Add(std::move(entry));
    return handle;
}

void CQelGuiShortcutManager::RemoveWidgetShortcut(CQelGuiWidget* widget, uint32_t handle)
{
    SNamedShortcut* shortcut = FindByHandle(handle);
    if (!shortcut)
        return;
    CQelArray<std::unique_ptr<SWidgetShortcut_PImpl>>& entries = shortcut->m_WidgetCallbacks;
    for (int32_t index = entries.GetSize() - 1; index >= 0; --index)
    {
        if (entries[index]->m_Widget != widget || entries[index]->m_Handle != handle)
            continue;
        widget->GetDestroyCallbacks().RemoveByKey(entries[index].get());
        const int32_t last = entries.GetSize() - 1;
        if (index != last)
            std::swap(entries[index], entries[last]);
        entries.EraseAt(last);
        ReleaseHandle(handle);
    }
    m_Handles[static_cast<int32_t>(handle)] = nullptr;
}

bool CQelGuiShortcutManager::SendShortcutEvent(uint32_t handle, const std::string& text, int32_t keyCode,
                                               uint32_t modifiers, SWidgetShortcut_PImpl* entry)
{
    CQelGuiWidget* widget = entry->m_Widget;
    if (widget->IsDisabled() || widget->IsHidden())
        return false;
    // With a modal widget shown, only widgets inside it take shortcuts.
    if (CQelGuiWidget* modal = m_Context->GetTopVisibleModal(); modal && !widget->IsChildOf(modal, true))
        return false;
    if (widget->IsDestroyed())
        return false;
    CQelGuiShortcutEvent event(text, handle, keyCode, modifiers);
    return m_Context->SendEvent(widget, event) && event.IsAccepted();
}

void CQelGuiShortcutManager::HandleKeyEvent(CQelGuiWidget* focus, CQelGuiKeyEvent& event)
{
    const int32_t keyCode = event.m_KeyCode;
    const uint32_t modifiers = static_cast<uint32_t>(event.m_Modifiers);
    const CQelArray<SNamedShortcut*>* found = m_KeyIndex.FindValue(IndexKey(keyCode, modifiers));
    if (!found)
        return;
    // Copies and handles: a bound function may bind or unbind shortcuts, or destroy widgets that have some.
    const CQelArray<SNamedShortcut*> shortcuts = *found;
    struct SCandidate
    {
        SNamedShortcut* m_Shortcut;
        uint32_t m_Handle;
        CQelGuiWidget* m_Widget;
        int32_t m_Rank;
    };
    const auto findWidgetEntry = [this](const SCandidate& candidate) -> SWidgetShortcut_PImpl* {
        if (candidate.m_Handle >= static_cast<uint32_t>(m_Handles.GetSize()) ||
            m_Handles[static_cast<int32_t>(candidate.m_Handle)] != candidate.m_Shortcut)
            return nullptr;
        for (const std::unique_ptr<SWidgetShortcut_PImpl>& entry : candidate.m_Shortcut->m_WidgetCallbacks)
        {
            if (entry->m_Handle == candidate.m_Handle)
                return entry.get();
        }
        return nullptr;
    };
    const auto call = [&](const SCandidate& candidate) {
        SWidgetShortcut_PImpl* entry = findWidgetEntry(candidate);
        return entry && entry->m_Function(entry->m_Handle, candidate.m_Shortcut->m_Text, keyCode, modifiers);
    };
    const auto collect = [&](CQelArray<SCandidate>& candidates) {
        for (SNamedShortcut* shortcut : shortcuts)
        {
            for (const std::unique_ptr<SWidgetShortcut_PImpl>& entry : shortcut->m_WidgetCallbacks)
            {
                if (!entry->m_Widget->IsHidden())
                    candidates.Add({shortcut, entry->m_Handle, entry->m_Widget, 0});
            }
        }
    };

    // Focus phase: widgets in the focus chain's subtrees, nearest the focused widget first.
    if (focus)
    {
        const CQelArray<CQelGuiWidget*> chain = AncestorChain(focus);
        CQelArray<SCandidate> all;
        collect(all);
        CQelArray<SCandidate> ranked;
        for (SCandidate& candidate : all)
        {
            for (int32_t rank = 0; rank < chain.GetSize(); ++rank)
            {
                if (IsSameOrInside(candidate.m_Widget, chain[rank]))
                {
                    candidate.m_Rank = rank;
                    ranked.Add(candidate);
                    break;
                }
            }
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const SCandidate& a, const SCandidate& b) { return a.m_Rank < b.m_Rank; });
        for (const SCandidate& candidate : ranked)
        {
            if (call(candidate))
            {
                event.Accept();
                return;
            }
        }
    }

    // Front phase: the innermost, frontmost widget binding first, one at a time.
    CQelArray<uint32_t> tried;
    while (true)
    {
        CQelArray<SCandidate> candidates;
        collect(candidates);
        const SCandidate* best = nullptr;
        for (const SCandidate& candidate : candidates)
        {
            if (std::find(tried.begin(), tried.end(), candidate.m_Handle) != tried.end())
                continue;
            if (!best)
            {
                best = &candidate;
                continue;
            }
            const bool inside = IsSameOrInside(candidate.m_Widget, best->m_Widget);
            const bool contains = best->m_Widget->IsChildOf(candidate.m_Widget, true);
            if (inside || (!contains && GetFrontWidget(candidate.m_Widget, best->m_Widget) == candidate.m_Widget))
                best = &candidate;
        }
        if (!best)
            break;
        const SCandidate chosen = *best;
        if (call(chosen))
        {
            event.Accept();
            return;
        }
        tried.Add(chosen.m_Handle);
    }

    // Plain phase: the functions bound by name.
    for (SNamedShortcut* shortcut : shortcuts)
    {
        CQelArray<uint32_t> handles;
        for (const std::unique_ptr<SCallback>& callback : shortcut->m_Callbacks)
            handles.Add(callback->m_Handle);
        for (uint32_t handle : handles)
        {
            if (handle >= static_cast<uint32_t>(m_Handles.GetSize()) ||
                m_Handles[static_cast<int32_t>(handle)] != shortcut)
                continue;
            TShortcutFunction function;
            for (const std::unique_ptr<SCallback>& callback : shortcut->m_Callbacks)
            {
                if (callback->m_Handle == handle)
                    function = callback->m_Function;
            }
            if (function(handle, shortcut->m_Text, keyCode, modifiers))
            {
                event.Accept();
                return;
            }
        }
    }
}

bool CQelGuiShortcutManager::HasKeyBinding(const std::string& name, int32_t keyCode, uint32_t modifiers) const
{
    const std::unique_ptr<SNamedShortcut>* found = m_Shortcuts.FindValue(name);
    if (!found)
        return false;
    const SQelGuiKeyBinding wanted{keyCode, modifiers};
    for (const SQelGuiKeyBinding& binding : (*found)->m_Bindings)
    {
        if (binding == wanted)
            return true;
    }
    return false;
}

void CQelGuiShortcutManager::GetHandleShortcutText(uint32_t handle, std::string& keyText,
                                                   std::string& modifiersText) const
{
    if (const SNamedShortcut* shortcut = FindByHandle(handle))
        GetShortcutText(shortcut->m_Bindings, keyText, modifiersText);
}

const CQelGuiShortcutManager::SNamedShortcut* CQelGuiShortcutManager::FindShortcut(const std::string& name) const
{
    const std::unique_ptr<SNamedShortcut>* found = m_Shortcuts.FindValue(name);
    return found ? found->get() : nullptr;
}

// Callback sets -------------------------------------------------------------------------------------------------

void CQelGuiShortcutCallbackSet::Add(const std::string& name, CQelGuiShortcutManager::TShortcutFunction function)
{
    m_Entries.Add({std::move(function), name, 0});
}

void CQelGuiShortcutCallbackSet::RegisterAll()
{
    for (SEntry& entry : m_Entries)
    {
        if (entry.m_Handle == 0)
            entry.m_Handle = m_Manager.AddShortcutCallback(entry.m_Name, entry.m_Function);
    }
}

void CQelGuiShortcutCallbackSet::UnregisterAll()
{
    for (SEntry& entry : m_Entries)
    {
        if (entry.m_Handle == 0)
            continue;
        m_Manager.RemoveShortcutCallback(entry.m_Handle);
        entry.m_Handle = 0;
    }
}
