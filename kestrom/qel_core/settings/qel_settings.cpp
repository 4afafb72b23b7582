#include "settings/qel_settings.h"

#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/writer.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <type_traits>

namespace
{
constexpr int32_t TOKEN_VERSION = 238;
constexpr int32_t TOKEN_VALUE = 722;
constexpr int32_t TOKEN_ENABLED = 773;
constexpr int32_t TOKEN_LIST = 849;

std::atomic<int32_t> s_NextKindId{0};

template <typename T>
struct SValueKind;
template <>
struct SValueKind<float>
{
    static constexpr const char* kName = "CQelFloatSetting";
};
template <>
struct SValueKind<int32_t>
{
    static constexpr const char* kName = "CQelIntSetting";
};
template <>
struct SValueKind<CFixedPoint>
{
    static constexpr const char* kName = "CQelFixedPointSetting";
};

struct SKindNameRegistrar
{
    SKindNameRegistrar(const char* name, int32_t kindId)
    {
        GetSettingKindNames().Add(SQelSettingKindName{name, kindId});
    }
};

// name, kind id
const SKindNameRegistrar s_KindNames[] = {
    {"CQelFloatSetting", GetSettingKindId<CQelValueSetting<float>>()},
    {"CQelFixedPointSetting", GetSettingKindId<CQelValueSetting<CFixedPoint>>()},
    {"CQelIntSetting", GetSettingKindId<CQelValueSetting<int32_t>>()},
    {"CQelEnumSetting", GetSettingKindId<CQelEnumSetting>()},
    {"CQelBoolSetting", GetSettingKindId<CQelBoolSetting>()},
    {"CQelStringSetting", GetSettingKindId<CQelStringSetting>()},
    {"CQelArrayDummySetting", GetSettingKindId<CQelArrayDummySetting>()},
};

}

int32_t AllocateSettingKindId()
{
    return s_NextKindId.fetch_add(1);
}

CQelArray<SQelSettingKindName>& GetSettingKindNames()
{
    static CQelArray<SQelSettingKindName> s_Names;
    return s_Names;
}

CQelArray<SQelSettingRegistration>& GetStaticSettingRegistrations()
{
    static CQelArray<SQelSettingRegistration> s_Registrations;
    return s_Registrations;
}

CQelArray<std::function<void()>>& GetStaticBeforeLoadCallbacks()
{
    static CQelArray<std::function<void()>> s_Callbacks;
    return s_Callbacks;
}

CQelArray<std::function<void()>>& GetStaticAfterLoadCallbacks()
{
    static CQelArray<std::function<void()>> s_Callbacks;
    return s_Callbacks;
}

// ---------------------------------------------------------------------------------------------------------------
// Base

CQelSetting::CQelSetting(const std::string& name, const std::string& localisationKey, int32_t kindId,
                         bool restartRequired)
    : m_Name(name), m_LocalisationKey(localisationKey), m_KindId(kindId), m_RestartRequired(restartRequired)
{
}

CQelSetting::~CQelSetting() = default;

void CQelSetting::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(TOKEN_VERSION);
    writer.WriteUnsigned(m_Version);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

bool CQelSetting::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_VERSION)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    uint32_t version = 0;
    if (!reader.GetUnsignedValue(version))
        return false;
    // A block written for another version of the setting is passed over whole: its members may mean other things.
    if (version != m_Version)
        reader.SkipValuesToBlockEnd();
    return true;
}

void CQelSetting::Detach()
{
}

// ---------------------------------------------------------------------------------------------------------------
// Boolean

CQelBoolSetting::CQelBoolSetting(const std::string& name, const std::string& localisationKey, bool value,
                                 bool restartRequired)
    : CQelSetting(name, localisationKey, GetSettingKindId<CQelBoolSetting>(), restartRequired)
{
    SetValue(value);
}

CQelBoolSetting::CQelBoolSetting(const std::string& name, const std::string& localisationKey, bool* flag,
                                 bool restartRequired)
    : CQelBoolSetting(name, localisationKey, *flag, restartRequired)
{
    bool* target = flag;
    GetChangedCallbacks().Add(
        this, [target](CQelSetting* setting) { CopyValueTo(*target, *static_cast<CQelBoolSetting*>(setting)); });
}

void CQelBoolSetting::WriteMembers(CWriter& writer) const
{
    CQelSetting::WriteMembers(writer);
    writer.WriteKeyToken(TOKEN_ENABLED);
    writer.WriteBool(m_Value);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

bool CQelBoolSetting::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_ENABLED)
        return CQelSetting::ReadMember(reader, key);
    bool value = m_Value;
    if (!reader.GetBoolValue(value))
        return false;
    SetValue(value);
    return true;
}

CQelPtr<CQelSetting> CQelBoolSetting::Clone() const
{
    return CQelPtr<CQelSetting>(new CQelBoolSetting(GetName(), GetLocalisationKey(), m_Value, IsRestartRequired()));
}

void CQelBoolSetting::SetValue(bool value)
{
    if (value == m_Value)
        return;
    m_Value = value;
    NotifyChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Text

CQelStringSetting::CQelStringSetting(const std::string& name, const std::string& localisationKey,
                                     const std::string& text, bool restartRequired)
    : CQelSetting(name, localisationKey, GetSettingKindId<CQelStringSetting>(), restartRequired)
{
    // Not through the virtual setter: a derived class is not built yet.
    if (!text.empty())
    {
        m_Value = text;
        NotifyChanged();
    }
}

void CQelStringSetting::WriteMembers(CWriter& writer) const
{
    CQelSetting::WriteMembers(writer);
    writer.WriteKeyToken(TOKEN_VALUE);
    writer.WriteString(GetValue());
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

bool CQelStringSetting::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_VALUE)
        return CQelSetting::ReadMember(reader, key);
    std::string value;
    // A refused text still arrives, as "Unreadable String".
    reader.GetStringValue(value);
    SetValue(value);
    return true;
}

CQelPtr<CQelSetting> CQelStringSetting::Clone() const
{
    return CQelPtr<CQelSetting>(
        new CQelStringSetting(GetName(), GetLocalisationKey(), GetValue(), IsRestartRequired()));
}

void CQelStringSetting::SetValue(const std::string& value)
{
    if (value == m_Value)
        return;
    m_Value = value;
    NotifyChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Choices

CQelEnumSetting::CQelEnumSetting(const std::string& name, const std::string& localisationKey, bool restartRequired)
    : CQelSetting(name, localisationKey, GetSettingKindId<CQelEnumSetting>(), restartRequired)
{
}

void CQelEnumSetting::WriteMembers(CWriter& writer) const
{
    CQelSetting::WriteMembers(writer);
    writer.WriteKeyToken(TOKEN_VALUE);
    const int32_t index = GetIndex();
    // A selection outside the options has no name; the empty text reads back as an unknown option.
    writer.WriteString(index >= 0 && index < m_OptionNames.GetSize() ? m_OptionNames[index].c_str() : "");
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

bool CQelEnumSetting::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_VALUE)
        return CQelSetting::ReadMember(reader, key);
    std::string value;
    reader.GetStringValue(value);
    for (int32_t index = 0; index < m_OptionNames.GetSize(); ++index)
    {
        if (m_OptionNames[index] == value)
        {
            SetIndex(index);
            return true;
        }
    }
    const int32_t selected = GetIndex();
    const char* selectedName =
        selected >= 0 && selected < m_OptionNames.GetSize() ? m_OptionNames[selected].c_str() : "";
    QEL_LOG_ERROR("Could not find enum '%s' for '%s', will use default '%s'", value.c_str(), GetName().c_str(),
                  selectedName);
    return true;
}

CQelPtr<CQelSetting> CQelEnumSetting::Clone() const
{
    CQelEnumSetting* clone = new CQelEnumSetting(GetName(), GetLocalisationKey(), IsRestartRequired());
    clone->m_OptionNames = m_OptionNames;
    clone->m_OptionLocalisationKeys = m_OptionLocalisationKeys;
    clone->m_SelectedIndex = GetIndex();
    return CQelPtr<CQelSetting>(clone);
}

bool CQelEnumSetting::SetIndex(int32_t index)
{
    if (index == m_SelectedIndex)
        return false;
    m_SelectedIndex = index;
    NotifyChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Bounded numbers

namespace
{
void WriteNumber(CWriter& writer, float value)
{
    writer.WriteFloat(value);
}
void WriteNumber(CWriter& writer, int32_t value)
{
    writer.WriteInt(value);
}
void WriteNumber(CWriter& writer, CFixedPoint value)
{
    writer.WriteFixedPoint(value);
}
bool ReadNumber(CReader& reader, float& value)
{
    return reader.GetFloatValue(value);
}
bool ReadNumber(CReader& reader, int32_t& value)
{
    return reader.GetIntValue(value);
}
bool ReadNumber(CReader& reader, CFixedPoint& value)
{
    return reader.GetInt64Value(value);
}

template <typename T>
T Clamp(T value, T minimum, T maximum)
{
    if (value < minimum)
        return minimum;
    // Written this way round so that a float NaN gives the maximum rather than staying NaN.
    return value < maximum ? value : maximum;
}
}

template <typename T>
CQelValueSetting<T>::CQelValueSetting(const std::string& name, const std::string& localisationKey, T value, T step,
                                      T minimum, T maximum, bool restartRequired)
    : CQelSetting(name, localisationKey, GetSettingKindId<CQelValueSetting<T>>(), restartRequired), m_Step(step),
      m_Minimum(minimum), m_Maximum(maximum)
{
    SetValue(value);
}

template <typename T>
void CQelValueSetting<T>::WriteMembers(CWriter& writer) const
{
    CQelSetting::WriteMembers(writer);
    writer.WriteKeyToken(TOKEN_VALUE);
    WriteNumber(writer, m_Value);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

template <typename T>
bool CQelValueSetting<T>::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_VALUE)
        return CQelSetting::ReadMember(reader, key);
    T value = m_Value;
    if (!ReadNumber(reader, value))
        return false;
    SetValue(value);
    return true;
}

template <typename T>
CQelPtr<CQelSetting> CQelValueSetting<T>::Clone() const
{
    return CQelPtr<CQelSetting>(new CQelValueSetting<T>(GetName(), GetLocalisationKey(), m_Value, m_Step, m_Minimum,
                                                        m_Maximum, IsRestartRequired()));
}

template <typename T>
void CQelValueSetting<T>::SetValue(T value)
{
    const T clamped = Clamp(value, m_Minimum, m_Maximum);
    // Any unordered comparison counts as a change.
    if (clamped == m_Value)
        return;
    m_Value = clamped;
    NotifyChanged();
}

template class CQelValueSetting<float>;
template class CQelValueSetting<int32_t>;
template class CQelValueSetting<CFixedPoint>;

// ---------------------------------------------------------------------------------------------------------------
// Lists

CQelArrayDummySetting::CQelArrayDummySetting(const std::string& name, const std::string& localisationKey)
    : CQelSetting(name, localisationKey, GetSettingKindId<CQelArrayDummySetting>(), false)
{
}

template <typename T>
CQelArraySetting<T>::CQelArraySetting(const std::string& name, const std::string& localisationKey)
    : CQelArrayDummySetting(name, localisationKey)
{
}

template <typename T>
void CQelArraySetting<T>::WriteMembers(CWriter& writer) const
{
    if constexpr (std::is_same_v<T, int32_t>)
    {
        writer.WriteIntList(TOKEN_LIST, m_Values);
    }
    else
    {
        if (m_Values.IsEmpty())
            return;
        writer.WriteKeyToken(TOKEN_LIST);
        writer.OpenInlineBlock();
        for (uint8_t value : m_Values)
        {
            writer.WriteUnsigned(value);
            writer.WriteToken(SCRIPT_TOKEN_SPACE);
        }
        writer.CloseInlineBlock();
    }
}

template <typename T>
bool CQelArraySetting<T>::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_LIST)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    m_Values.Clear();
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return false;
    }
    SScriptToken item;
    bool good = true;
    while (reader.NextListItem(item))
    {
        if constexpr (std::is_same_v<T, int32_t>)
        {
            int32_t value = 0;
            if (NScriptNumbers::ScanInt(item.GetText(), value))
                m_Values.Add(value);
            else
                good = reader.ReportMalformedToken();
        }
        else
        {
            int32_t number = 0;
            char character = 0;
            if (NScriptNumbers::ScanDecimal(item.GetText(), number))
            {
                m_Values.Add(static_cast<uint8_t>(number));
            }
            else if (std::sscanf(item.GetText(), "'%c'", &character) == 1)
            {
                m_Values.Add(static_cast<uint8_t>(character));
            }
            else
            {
                good = reader.ReportMalformedToken();
                m_Values.Add(0);
            }
        }
    }
    return good;
}

template class CQelArraySetting<int32_t>;
template class CQelArraySetting<uint8_t>;
