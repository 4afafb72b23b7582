#include "settings/qel_tweakable.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "math/qel_vector.h"
#include "settings/qel_console_command.h"
#include "system/qel_system_utils.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <type_traits>

namespace
{
bool EqualsIgnoringCase(const std::string& left, const std::string& right)
{
    if (left.size() != right.size())
        return false;
    for (size_t index = 0; index < left.size(); ++index)
    {
        if (std::tolower(static_cast<unsigned char>(left[index])) !=
            std::tolower(static_cast<unsigned char>(right[index])))
            return false;
    }
    return true;
}

// Lower-cased copy up to the first NUL character; the pending values are keyed by such names.
std::string ToLowerCopy(const std::string& text)
{
    std::string lower(text.c_str());
    ToLowerInPlace(lower);
    return lower;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// CTweakable

CTweakable::CTweakable(const std::string& name, void* boundVariable, TTweakableKindId kindId)
    : m_BoundVariable(boundVariable), m_Name(name), m_KindId(kindId)
{
}

CTweakable::~CTweakable() = default;

void CTweakable::OnConsoleCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    if (!arguments.empty())
        SetFromText(arguments[0]);
    result.m_Success = true;
    result.m_Message = "Value " + GetValueText();
}

void CTweakable::Rebind(const std::string& name, void* boundVariable)
{
    m_Name = name;
    m_Description.clear();
    m_BoundVariable = boundVariable;
}

// ---------------------------------------------------------------------------------------------------------------
// Bool

CTweakableBool::CTweakableBool(const std::string& name, bool* variable)
    : CTweakableTyped<bool>(name, variable, GetTweakableKindId<CTweakableBool>())
{
}

bool CTweakableBool::Get() const
{
    const bool* variable = GetTypedVariable();
    return variable ? *variable : false;
}

void CTweakableBool::Set(const bool& value)
{
    if (bool* variable = GetTypedVariable())
        *variable = value;
}

std::string CTweakableBool::ToText(const bool& value) const
{
    return value ? "1" : "0";
}

bool CTweakableBool::FromText(const std::string& text) const
{
    const std::string lower = ToLowerCopy(text);
    return !(lower == "0" || lower == "false" || lower == "no");
}

void CTweakableBool::OnConsoleCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        Set(!Get());
    else
        Set(FromText(arguments[0]));
    result.m_Success = true;
    result.m_Message = Get() ? "Enabled" : "Disabled";
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers

namespace
{
std::string NumberToText(int value)
{
    return std::to_string(value);
}

std::string NumberToText(unsigned int value)
{
    return std::to_string(value);
}

std::string NumberToText(float value)
{
    return FloatToString(value);
}

void TextToNumber(const std::string& text, int& value)
{
    // The atoi rules, but a number beyond the int range saturates instead of being undefined.
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    value = parsed < INT32_MIN ? INT32_MIN : (parsed > INT32_MAX ? INT32_MAX : static_cast<int>(parsed));
}

void TextToNumber(const std::string& text, unsigned int& value)
{
    std::istringstream stream(text);
    value = 0;
    stream >> value;
}

void TextToNumber(const std::string& text, float& value)
{
    const double parsed = std::atof(text.c_str());
    // Narrowing a finite double beyond the float range is undefined; it becomes the infinity it rounds to.
    if (parsed > FLT_MAX)
        value = HUGE_VALF;
    else if (parsed < -FLT_MAX)
        value = -HUGE_VALF;
    else
        value = static_cast<float>(parsed);
}
}  // namespace

template <typename T>
CTweakableNumber<T>::CTweakableNumber(const std::string& name, T* variable)
    : CTweakableTyped<T>(name, variable, GetTweakableKindId<CTweakableNumber<T>>())
{
}

template <typename T>
T CTweakableNumber<T>::Get() const
{
    const T* variable = this->GetTypedVariable();
    return variable ? *variable : T(0);
}

template <typename T>
void CTweakableNumber<T>::Set(const T& value)
{
    T clamped;
    if constexpr (std::is_floating_point_v<T>)
    {
        // Written so that a NaN passes through unchanged.
        if (this->m_Minimum > value)
            clamped = this->m_Minimum;
        else
            clamped = value > this->m_Maximum ? this->m_Maximum : value;
    }
    else
    {
        if (value < this->m_Minimum)
            clamped = this->m_Minimum;
        else if (value > this->m_Maximum)
            clamped = this->m_Maximum;
        else
            clamped = value;
    }
    if (T* variable = this->GetTypedVariable())
        *variable = clamped;
}

template <typename T>
std::string CTweakableNumber<T>::ToText(const T& value) const
{
    return NumberToText(value);
}

template <typename T>
T CTweakableNumber<T>::FromText(const std::string& text) const
{
    T value;
    TextToNumber(text, value);
    return value;
}

template class CTweakableNumber<int>;
template class CTweakableNumber<unsigned int>;
template class CTweakableNumber<float>;

// ---------------------------------------------------------------------------------------------------------------
// String

CTweakableString::CTweakableString(const std::string& name, std::string* variable)
    : CTweakableTyped<std::string>(name, variable, GetTweakableKindId<CTweakableString>())
{
}

std::string CTweakableString::Get() const
{
    const std::string* variable = GetTypedVariable();
    return variable ? *variable : std::string("0");
}

void CTweakableString::Set(const std::string& value)
{
    if (std::string* variable = GetTypedVariable())
        variable->assign(value.c_str());
}

std::string CTweakableString::ToText(const std::string& value) const
{
    return value;
}

std::string CTweakableString::FromText(const std::string& text) const
{
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Colour

namespace
{
constexpr float kGammaEncode = 0.45454544f;
constexpr float kGammaDecode = 2.2f;

// Low 8 bits of the integer part of c * 255, truncated toward zero; values outside 0..1 wrap.
uint32_t ColorComponentToByte(float component)
{
    const float scaled = component * 255.0f;
    // Converting NaN or a value beyond 64 bits is undefined; such components read as 0.
    if (!(std::fabs(scaled) < 9.0e18f))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFFu;
}
}  // namespace

CTweakableColor::CTweakableColor(const std::string& name, CVector3f* rgb, int32_t gamma)
    : CTweakable(name, rgb, GetTweakableKindId<CTweakableColor>()), m_Rgb(rgb), m_Gamma(gamma)
{
}

CTweakableColor::CTweakableColor(const std::string& name, CVector4f* rgba, int32_t gamma)
    : CTweakable(name, rgba, GetTweakableKindId<CTweakableColor>()), m_Rgba(rgba), m_Gamma(gamma)
{
}

void CTweakableColor::SetColorReference(CVector3f* rgb)
{
    m_Rgb = rgb;
    m_Rgba = nullptr;
}

void CTweakableColor::SetColorReference(CVector4f* rgba)
{
    m_Rgb = nullptr;
    m_Rgba = rgba;
}

std::string CTweakableColor::GetValueText() const
{
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (m_Rgb)
    {
        rgba[0] = m_Rgb->x;
        rgba[1] = m_Rgb->y;
        rgba[2] = m_Rgb->z;
    }
    else if (m_Rgba)
    {
        rgba[0] = m_Rgba->x;
        rgba[1] = m_Rgba->y;
        rgba[2] = m_Rgba->z;
        rgba[3] = m_Rgba->w;
    }
    if (m_Gamma != 0)
    {
        for (int32_t index = 0; index < 3; ++index)
            rgba[index] = std::pow(rgba[index], kGammaEncode);
    }

    char text[16];
    if (m_Rgba)
        std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", ColorComponentToByte(rgba[0]),
                      ColorComponentToByte(rgba[1]), ColorComponentToByte(rgba[2]), ColorComponentToByte(rgba[3]));
    else
        std::snprintf(text, sizeof(text), "%02x%02x%02x", ColorComponentToByte(rgba[0]), ColorComponentToByte(rgba[1]),
                      ColorComponentToByte(rgba[2]));
    return text;
}

void CTweakableColor::SetFromText(const std::string& text)
{
    const size_t used = text.size() < 8 ? text.size() : 8;
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t component = 0;
    for (size_t start = 0; start < used && component < 4; start += 2, ++component)
    {
        const std::string piece = text.substr(start, start + 2 <= used ? 2 : 1);
        rgba[component] = static_cast<float>(std::strtol(piece.c_str(), nullptr, 16)) / 255.0f;
    }
    if (m_Gamma != 0)
    {
        for (int32_t index = 0; index < 3; ++index)
            rgba[index] = std::pow(rgba[index], kGammaDecode);
    }
    if (m_Rgb)
        *m_Rgb = CVector3f{rgba[0], rgba[1], rgba[2]};
    else if (m_Rgba)
        *m_Rgba = CVector4f{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// ---------------------------------------------------------------------------------------------------------------
// Callback

CTweakableCallback::CTweakableCallback(const std::string& name, TFunction function, const std::string& label)
    : CTweakable(name, nullptr, GetTweakableKindId<CTweakableCallback>()), m_Function(std::move(function)),
      m_Label(label)
{
}

std::string CTweakableCallback::GetValueText() const
{
    return std::string();
}

void CTweakableCallback::SetFromText(const std::string& text)
{
}

void CTweakableCallback::OnConsoleCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    // A console line must not end the program: a callback without a function is refused, not called.
    if (!m_Function)
    {
        QEL_LOG_ERROR("Console variable '%s' has no function to call", GetName().c_str());
        result.m_Success = false;
        result.m_Message = "Console Error - command has missing action.";
        return;
    }
    // Nor must a failing action: a file that cannot be written is the command's answer, not an exception.
    try
    {
        m_Function(arguments);
    }
    catch (const CException& exception)
    {
        QEL_LOG_ERROR("Console variable '%s' failed: %s", GetName().c_str(), exception.GetDescription().c_str());
        result.m_Success = false;
        result.m_Message = "Console Error - " + exception.GetDescription();
        return;
    }
    result.m_Success = true;
    result.m_Message = "Called " + GetValueText();
}

// ---------------------------------------------------------------------------------------------------------------
// List and pending values

TTweakableList& GetTweakableList()
{
    // Never destroyed: variables of other modules may still unregister while the process exits.
    static TTweakableList* s_List = new TTweakableList;
    return *s_List;
}

TPendingTweakableValues& GetPendingTweakableValues()
{
    static TPendingTweakableValues* s_Values = new TPendingTweakableValues;
    return *s_Values;
}

CTweakable* FindTweakable(const std::string& name)
{
    for (CTweakable* variable : GetTweakableList())
    {
        if (EqualsIgnoringCase(variable->GetName(), name))
            return variable;
    }
    return nullptr;
}

void RegisterTweakable(CTweakable* variable)
{
    if (!variable)
        return;
    const TPendingTweakableValues& pending = GetPendingTweakableValues();
    const auto found = pending.find(ToLowerCopy(variable->GetName()));
    if (found != pending.end())
        variable->SetFromText(found->second);
    GetTweakableList().Add(variable);
}

int32_t UnregisterTweakable(const std::string& name)
{
    TTweakableList& list = GetTweakableList();
    int32_t kept = 0;
    for (int32_t index = 0; index < list.GetSize(); ++index)
    {
        if (!EqualsIgnoringCase(list[index]->GetName(), name))
            list[kept++] = list[index];
    }
    const int32_t removed = list.GetSize() - kept;
    list.Resize(kept);
    return removed;
}

namespace
{
template <typename TKind>
TKind* FindAndRebind(const std::string& name, void* variable)
{
    CTweakable* found = FindTweakable(name);
    TKind* typed = found ? found->As<TKind>() : nullptr;
    if (typed)
        typed->Rebind(name, variable);
    return typed;
}

template <typename TKind>
TKind* RegisterNew(TKind* variable)
{
    RegisterTweakable(variable);
    return variable;
}
}  // namespace

CTweakableBool* FindAndRebindTweakableBool(const std::string& name, bool* variable)
{
    return FindAndRebind<CTweakableBool>(name, variable);
}

CTweakableNumber<int>* FindAndRebindTweakableInt(const std::string& name, int* variable)
{
    return FindAndRebind<CTweakableNumber<int>>(name, variable);
}

CTweakableNumber<unsigned int>* FindAndRebindTweakableUInt(const std::string& name, unsigned int* variable)
{
    return FindAndRebind<CTweakableNumber<unsigned int>>(name, variable);
}

CTweakableNumber<float>* FindAndRebindTweakableFloat(const std::string& name, float* variable)
{
    return FindAndRebind<CTweakableNumber<float>>(name, variable);
}

CTweakableString* FindAndRebindTweakableString(const std::string& name, std::string* variable)
{
    return FindAndRebind<CTweakableString>(name, variable);
}

CTweakableColor* FindAndRebindTweakableColor(const std::string& name, CVector3f* rgb)
{
    CTweakableColor* color = FindAndRebind<CTweakableColor>(name, rgb);
    if (color)
        color->SetColorReference(rgb);
    return color;
}

CTweakableColor* FindAndRebindTweakableColor(const std::string& name, CVector4f* rgba)
{
    CTweakableColor* color = FindAndRebind<CTweakableColor>(name, rgba);
    if (color)
        color->SetColorReference(rgba);
    return color;
}

CTweakableCallback* FindAndResetTweakableCallback(const std::string& name)
{
    return FindAndRebind<CTweakableCallback>(name, nullptr);
}

CTweakableBool* RegisterBoolTweakable(const std::string& name, bool* variable)
{
    if (CTweakableBool* existing = FindAndRebindTweakableBool(name, variable))
        return existing;
    return RegisterNew(new CTweakableBool(name, variable));
}

CTweakableNumber<int>* RegisterIntTweakable(const std::string& name, int* variable, int minimum, int maximum)
{
    if (CTweakableNumber<int>* existing = FindAndRebindTweakableInt(name, variable))
    {
        existing->SetRange(minimum, maximum);
        return existing;
    }
    CTweakableNumber<int>* created = new CTweakableNumber<int>(name, variable);
    created->SetRange(minimum, maximum);
    return RegisterNew(created);
}

CTweakableNumber<float>* RegisterFloatTweakable(const std::string& name, float* variable, float minimum, float maximum)
{
    if (CTweakableNumber<float>* existing = FindAndRebindTweakableFloat(name, variable))
    {
        existing->SetRange(minimum, maximum);
        return existing;
    }
    CTweakableNumber<float>* created = new CTweakableNumber<float>(name, variable);
    created->SetRange(minimum, maximum);
    return RegisterNew(created);
}

CTweakableColor* RegisterColorTweakable(const std::string& name, CVector3f* rgb, int32_t gamma)
{
    if (CTweakableColor* existing = FindAndRebindTweakableColor(name, rgb))
        return existing;
    return RegisterNew(new CTweakableColor(name, rgb, gamma));
}

CTweakableColor* RegisterColor4Tweakable(const std::string& name, CVector4f* rgba)
{
    if (CTweakableColor* existing = FindAndRebindTweakableColor(name, rgba))
        return existing;
    return RegisterNew(new CTweakableColor(name, rgba, 1));
}

CTweakableCallback* RegisterCallbackTweakable(const std::string& name, CTweakableCallback::TFunction function,
                                              const std::string& label)
{
    if (CTweakableCallback* existing = FindAndResetTweakableCallback(name))
        return existing;
    return RegisterNew(new CTweakableCallback(name, std::move(function), label));
}

// ---------------------------------------------------------------------------------------------------------------
// Command line

void ApplyTweakablesFromCommandLine(int argc, const char* const* argv)
{
    if (!argv)
        return;
    std::string joined;
    for (int index = 1; index < argc; ++index)
    {
        joined += ' ';
        if (argv[index])
            joined += argv[index];
    }

    // Splitting at every '-' means a value can hold no '-'; a negative number is cut at its sign.
    for (const std::string& piece : SplitString(joined, '-'))
    {
        std::vector<std::string> parts = SplitString(piece, '=');
        if (parts.size() == 1)
            parts.push_back("true");
        if (parts.size() != 2)
            continue;
        std::string name = TrimWhitespace(parts[0]);
        ToLowerInPlace(name);
        const std::string value = TrimWhitespace(parts[1]);
        if (name.empty() || value.empty())
            continue;
        GetPendingTweakableValues()[name] = value;
        if (CTweakable* variable = FindTweakable(name))
            variable->SetFromText(value);
    }
}
