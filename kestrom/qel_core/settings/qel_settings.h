// User settings that outlive a run: the setting kinds with their stored forms and observers, the settings manager
// that owns "qel_settings.txt", and compound settings whose options are presets for other settings.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_refcount.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>

class CQelSetting;

// ---------------------------------------------------------------------------------------------------------------
// Kinds

// Draws the next id of the process-wide kind counter.
int32_t AllocateSettingKindId();

// One id per kind, drawn the first time the kind is asked for; never stored in a file.
template <typename TKind>
int32_t GetSettingKindId()
{
    static const int32_t s_Id = AllocateSettingKindId();
    return s_Id;
}

struct SQelSettingKindName
{
    std::string m_Name;
    int32_t m_KindId;
};

CQelArray<SQelSettingKindName>& GetSettingKindNames();

// ---------------------------------------------------------------------------------------------------------------
// The setting base

class CQelSetting : public CPersistent, public CQelRefCounted
{
public:
    using TCallbacks = CQelCallbackList<void(CQelSetting*)>;

    ~CQelSetting() override;

    // "version" first, then the kind's value.
    void WriteMembers(CWriter& writer) const override;
    // "version": a stored block of another version is passed over; every other key is unexpected.
    bool ReadMember(CReader& reader, int32_t key) override;

    // Drops what the setting watches in other settings; the manager calls it before it releases its settings.
    virtual void Detach();
    // A new, unregistered setting with the current value, version 0 and no callbacks; null for kinds that
    // cannot be copied.
    virtual CQelPtr<CQelSetting> Clone() const = 0;

    int32_t GetKindId() const { return m_KindId; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetLocalisationKey() const { return m_LocalisationKey; }
    uint32_t GetVersion() const { return m_Version; }
    void SetVersion(uint32_t version) { m_Version = version; }
    bool IsRestartRequired() const { return m_RestartRequired; }

    // Run after every change of the value.
    TCallbacks& GetChangedCallbacks() { return m_ChangedCallbacks; }
    // Run by the settings window for each setting the user changed, after the file is saved.
    TCallbacks& GetAppliedCallbacks() { return m_AppliedCallbacks; }

protected:
    CQelSetting(const std::string& name, const std::string& localisationKey, int32_t kindId, bool restartRequired);

    void NotifyChanged() { m_ChangedCallbacks.InvokeAll(this); }

private:
    TCallbacks m_ChangedCallbacks;
    TCallbacks m_AppliedCallbacks;
    std::string m_Name;
    std::string m_LocalisationKey;
    uint32_t m_Version = 0;
    int32_t m_KindId;
    bool m_RestartRequired;
};

// ---------------------------------------------------------------------------------------------------------------
// Kinds of settings

class CQelBoolSetting : public CQelSetting
{
public:
    CQelBoolSetting(const std::string& name, const std::string& localisationKey, bool value, bool restartRequired);
    // Bound to a flag: starts with the flag's value and copies every later change into it.
    CQelBoolSetting(const std::string& name, const std::string& localisationKey, bool* flag, bool restartRequired);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    CQelPtr<CQelSetting> Clone() const override;

    void SetValue(bool value);
    bool GetValue() const { return m_Value; }

    static void CopyValueTo(bool& target, const CQelBoolSetting& setting) { target = setting.m_Value; }

private:
    bool m_Value = false;
};

class CQelStringSetting : public CQelSetting
{
public:
    CQelStringSetting(const std::string& name, const std::string& localisationKey, const std::string& text,
                      bool restartRequired);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    CQelPtr<CQelSetting> Clone() const override;

    virtual void SetValue(const std::string& value);
    virtual const std::string& GetValue() const { return m_Value; }

    // Cleared on a text the user may only look at.
    bool m_Editable = true;

protected:
    // Stores the text and tells the observers, whether or not it changed.
    void ReplaceValue(const std::string& value)
    {
        m_Value = value;
        NotifyChanged();
    }

private:
    std::string m_Value;
};

class CQelEnumSetting : public CQelSetting
{
public:
    using TOptionsCallbacks = CQelCallbackList<void(CQelSetting*)>;

    CQelEnumSetting(const std::string& name, const std::string& localisationKey, bool restartRequired);

    // The selected option's name.
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    // A plain choice with the option names, keys and selection; option values are not copied.
    CQelPtr<CQelSetting> Clone() const override;

    // The caller keeps 0 <= index < option count.
    virtual bool SetIndex(int32_t index);
    virtual int32_t GetIndex() const { return m_SelectedIndex; }

    int32_t GetOptionCount() const { return m_OptionNames.GetSize(); }
    const CQelArray<std::string>& GetOptionNames() const { return m_OptionNames; }
    const CQelArray<std::string>& GetOptionLocalisationKeys() const { return m_OptionLocalisationKeys; }
    TOptionsCallbacks& GetOptionsChangedCallbacks() { return m_OptionsChangedCallbacks; }

protected:
    CQelArray<std::string> m_OptionNames;
    CQelArray<std::string> m_OptionLocalisationKeys;  // parallel to the names
    TOptionsCallbacks m_OptionsChangedCallbacks;
    int32_t m_SelectedIndex = 0;
};

template <typename T>
struct SQelEnumOption
{
    std::string m_Name;
    T m_Value;
    std::string m_LocalisationKey;
};

template <typename T>
class CQelEnumValueSetting : public CQelEnumSetting
{
public:
    using CQelEnumSetting::CQelEnumSetting;

    // Replaces the options; the options-changed callbacks run even when nothing else changed.
    void SetOptions(int32_t selectedIndex, const SQelEnumOption<T>* entries, int32_t count)
    {
        m_OptionNames.Clear();
        m_OptionLocalisationKeys.Clear();
        m_OptionValues.Clear();
        for (int32_t index = 0; index < count; ++index)
        {
            m_OptionNames.Add(entries[index].m_Name);
            m_OptionValues.Add(entries[index].m_Value);
            m_OptionLocalisationKeys.Add(entries[index].m_LocalisationKey);
        }
        if (selectedIndex != m_SelectedIndex)
        {
            m_SelectedIndex = selectedIndex;
            NotifyChanged();
        }
        m_OptionsChangedCallbacks.InvokeAll(this);
    }

    // The value of the selected option; a default value while the selection stands outside the options.
    T GetValue() const
    {
        if (m_SelectedIndex < 0 || m_SelectedIndex >= m_OptionValues.GetSize())
            return T();
        return m_OptionValues[m_SelectedIndex];
    }
    const CQelArray<T>& GetOptionValues() const { return m_OptionValues; }

protected:
    CQelArray<T> m_OptionValues;  // parallel to the names
};

// A bounded number over float, int32 or CFixedPoint; every value is clamped into the bounds.
template <typename T>
class CQelValueSetting : public CQelSetting
{
public:
    CQelValueSetting(const std::string& name, const std::string& localisationKey, T value, T step, T minimum, T maximum,
                     bool restartRequired);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    CQelPtr<CQelSetting> Clone() const override;

    void SetValue(T value);
    T GetValue() const { return m_Value; }
    T GetStep() const { return m_Step; }
    T GetMinimum() const { return m_Minimum; }
    T GetMaximum() const { return m_Maximum; }

private:
    T m_Step;
    T m_Value{};
    T m_Minimum;
    T m_Maximum;
};

using CQelFloatSetting = CQelValueSetting<float>;
using CQelIntSetting = CQelValueSetting<int32_t>;
using CQelFixedPointSetting = CQelValueSetting<CFixedPoint>;

extern template class CQelValueSetting<float>;
extern template class CQelValueSetting<int32_t>;
extern template class CQelValueSetting<CFixedPoint>;

class CQelArrayDummySetting : public CQelSetting
{
protected:
    CQelArrayDummySetting(const std::string& name, const std::string& localisationKey);
};

// A list of int32 or uint8 values; written without a "version" line, and not at all while empty.
template <typename T>
class CQelArraySetting : public CQelArrayDummySetting
{
public:
    CQelArraySetting(const std::string& name, const std::string& localisationKey);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    CQelPtr<CQelSetting> Clone() const override { return nullptr; }

    CQelArray<T> m_Values;
};

extern template class CQelArraySetting<int32_t>;
extern template class CQelArraySetting<uint8_t>;

// ---------------------------------------------------------------------------------------------------------------
// Static registrations

struct SQelSettingRegistration
{
    std::string m_Category;
    CQelPtr<CQelSetting> m_Setting;
    int32_t m_Version;
};

CQelArray<SQelSettingRegistration>& GetStaticSettingRegistrations();
CQelArray<std::function<void()>>& GetStaticBeforeLoadCallbacks();
CQelArray<std::function<void()>>& GetStaticAfterLoadCallbacks();

// Declared as a static object beside the setting it lists.
struct SQelStaticSettingRegistrar
{
    SQelStaticSettingRegistrar(const char* category, const CQelPtr<CQelSetting>& setting, int32_t version)
    {
        GetStaticSettingRegistrations().Add(SQelSettingRegistration{category, setting, version});
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The settings manager

class CQelSettingsManager
{
public:
    struct SKindEntry
    {
        std::string m_Name;            // empty for an id without a registered name
        CQelArray<std::any> m_Values;  // per-kind widget factories of the GUI layers
    };

    struct SCategory
    {
        std::string m_Name;
        CQelArray<CQelPtr<CQelSetting>> m_Settings;  // in registration order
    };

    using TLoadCallbacks = CQelCallbackList<void()>;

    // The file is "qel_settings.txt" unless the command line's "settings" option names another (empty: none).
    CQelSettingsManager();
    ~CQelSettingsManager();
    CQelSettingsManager(const CQelSettingsManager&) = delete;
    CQelSettingsManager& operator=(const CQelSettingsManager&) = delete;

    bool RegisterStaticSettings();
    void RegisterSetting(const std::string& category, CQelSetting* setting, uint32_t version);
    void UnregisterSetting(const std::string& category, CQelSetting* setting);
    CQelSetting* FindSetting(const std::string& category, const std::string& name) const;
    SCategory* FindCategory(const std::string& name) const;

    void LoadSettingsFile();
    // False, with a log line, when the file could not be written; never throws.
    bool SaveSettingsFile();
    void WriteSettings(CWriter& writer) const;
    // Empty filters take every category or setting.
    void ReadSettingsFromCache(const std::string& categoryFilter, const std::string& settingFilter);
    void DetachAllSettings();

    CQelArray<SKindEntry>& GetKinds() { return m_Kinds; }
    const CQelArray<SCategory*>& GetCategories() const { return m_Categories; }
    TLoadCallbacks& GetBeforeLoadCallbacks() { return m_BeforeLoadCallbacks; }
    TLoadCallbacks& GetAfterLoadCallbacks() { return m_AfterLoadCallbacks; }
    const CQelArray<uint8_t>& GetCache() const { return m_Cache; }
    const std::string& GetFileName() const { return m_FileName; }

private:
    CQelArray<SKindEntry> m_Kinds;
    CQelArray<SCategory*> m_Categories;
    TLoadCallbacks m_BeforeLoadCallbacks;
    TLoadCallbacks m_AfterLoadCallbacks;
    CQelArray<uint8_t> m_Cache;
    std::string m_FileName;
};

// Null before CreateSettingsManager and after DestroySettingsManager.
CQelSettingsManager* GetSettingsManager();
// The start-up and shutdown of the "qel_settings" start-up object.
bool CreateSettingsManager();
void DestroySettingsManager();

// ---------------------------------------------------------------------------------------------------------------
// Compound settings

struct SQelCompoundChildValue
{
    std::string m_SettingName;
    std::string m_Category;
    // What the setting writes in text mode for this option's value, braces and "version" line included.
    CQelArray<uint8_t> m_StoredBlock;
};

struct SQelCompoundEnumEntry : public CPersistent
{
    bool ReadMember(CReader& reader, int32_t key) override;

    std::string m_Name;
    std::string m_GuiName;
    CQelArray<SQelCompoundChildValue> m_ChildValues;
};

using SQelCompoundOption = SQelEnumOption<SQelCompoundEnumEntry>;

// A choice whose options set other settings, and whose selection follows those settings.
class CQelCompoundSetting : public CQelEnumValueSetting<SQelCompoundEnumEntry>
{
public:
    CQelCompoundSetting(const std::string& name, const std::string& localisationKey, const SQelCompoundOption* options,
                        int32_t count);
    ~CQelCompoundSetting() override;

    // Not stored: the selection is derived from the watched settings.
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    void Detach() override;
    CQelPtr<CQelSetting> Clone() const override { return nullptr; }

    // Applies the option's stored values (also when it is selected already), then selects it.
    bool SetIndex(int32_t index) override;
    // Selects the first preset that the watched settings match, else "custom".
    void OnChildChanged();

    const CQelArray<CQelPtr<CQelSetting>>& GetWatchedSettings() const { return m_WatchedSettings; }

private:
    void RemoveCallbacks();

    CQelArray<CQelPtr<CQelSetting>> m_WatchedSettings;
    int32_t m_Depth = 0;
};

struct SCompoundSettingParameters : public CPersistent
{
    struct SSettingChildParameters : public CPersistent
    {
        explicit SSettingChildParameters(SCompoundSettingParameters* parameters) : m_Parameters(parameters) {}
        bool ReadMember(CReader& reader, int32_t key) override;

        std::string m_SettingName;
        std::string m_Category;
        uint32_t m_Version = 0xFFFFFFFFu;
        SCompoundSettingParameters* m_Parameters;
    };

    bool ReadMember(CReader& reader, int32_t key) override;

    std::string m_Name;
    std::string m_GuiName;
    std::string m_Category;
    CQelArray<SQelCompoundEnumEntry> m_Options;
};

// Reader of the top level of "compound_settings.txt": one compound setting per "setting" block.
class CQelCompoundSettingsReader : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override;
};

// Reads "compound_settings.txt" when it exists; nothing happens without it.
void ReadCompoundSettingsFile(CQelCompoundSettingsReader& reader);
