// Console variables: named handles on program globals that the console, the command line and the tools read
// and change. A variable owns no value; every read and write goes to the global it is bound to.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

struct CVector3f;
struct CVector4f;
struct SConsoleCommandResult;

// Identity of a concrete console-variable class; a variable's kind is tested by comparing identities.
using TTweakableKindId = const void*;

template <typename T>
TTweakableKindId GetTweakableKindId()
{
    static const char s_Identity = 0;
    return &s_Identity;
}

class CTweakable
{
public:
    CTweakable(const CTweakable&) = delete;
    CTweakable& operator=(const CTweakable&) = delete;
    virtual ~CTweakable();

    virtual std::string GetValueText() const = 0;
    virtual void SetFromText(const std::string& text) = 0;
    // What the console does with the variable; the arguments are the words after the variable's name.
    virtual void OnConsoleCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments);

    const std::string& GetName() const { return m_Name; }
    const std::string& GetDescription() const { return m_Description; }
    void* GetBoundVariable() const { return m_BoundVariable; }

    template <typename T>
    bool IsKind() const
    {
        return m_KindId == GetTweakableKindId<T>();
    }

    // The variable as its concrete class, or null when it is of another kind.
    template <typename T>
    T* As()
    {
        return IsKind<T>() ? static_cast<T*>(this) : nullptr;
    }

    // Re-registration: the latest registration's name (and letter case) and global.
    void Rebind(const std::string& name, void* boundVariable);

protected:
    CTweakable(const std::string& name, void* boundVariable, TTweakableKindId kindId);

private:
    void* m_BoundVariable;
    std::string m_Name;
    std::string m_Description;
    TTweakableKindId m_KindId;
};

template <typename T>
class CTweakableTyped : public CTweakable
{
public:
    virtual T Get() const = 0;
    virtual void Set(const T& value) = 0;
    virtual std::string ToText(const T& value) const = 0;
    virtual T FromText(const std::string& text) const = 0;

    std::string GetValueText() const override { return ToText(Get()); }
    void SetFromText(const std::string& text) override { Set(FromText(text)); }

protected:
    using CTweakable::CTweakable;

    T* GetTypedVariable() const { return static_cast<T*>(GetBoundVariable()); }
};

template <typename T>
class CTweakableMinMax
{
public:
    void SetRange(T minimum, T maximum)
    {
        m_Minimum = minimum;
        m_Maximum = maximum;
    }
    T GetMinimum() const { return m_Minimum; }
    T GetMaximum() const { return m_Maximum; }

protected:
    // The registering code writes the range right after construction; until then it is the whole type.
    T m_Minimum = std::numeric_limits<T>::lowest();
    T m_Maximum = std::numeric_limits<T>::max();
};

class CTweakableBool final : public CTweakableTyped<bool>
{
public:
    CTweakableBool(const std::string& name, bool* variable);

    bool Get() const override;
    void Set(const bool& value) override;
    std::string ToText(const bool& value) const override;
    bool FromText(const std::string& text) const override;
    void OnConsoleCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments) override;
};

// Instantiated for int, unsigned int and float.
template <typename T>
class CTweakableNumber final : public CTweakableTyped<T>, public CTweakableMinMax<T>
{
public:
    CTweakableNumber(const std::string& name, T* variable);

    T Get() const override;
    // Clamps into the range, then stores.
    void Set(const T& value) override;
    std::string ToText(const T& value) const override;
    T FromText(const std::string& text) const override;
};

extern template class CTweakableNumber<int>;
extern template class CTweakableNumber<unsigned int>;
extern template class CTweakableNumber<float>;

class CTweakableString final : public CTweakableTyped<std::string>
{
public:
    CTweakableString(const std::string& name, std::string* variable);

    std::string Get() const override;
    void Set(const std::string& value) override;
    std::string ToText(const std::string& value) const override;
    std::string FromText(const std::string& text) const override;
};

// A colour of 3 (red, green, blue) or 4 (red, green, blue, alpha) floats, as six or eight hex digits.
class CTweakableColor final : public CTweakable
{
public:
    CTweakableColor(const std::string& name, CVector3f* rgb, int32_t gamma);
    CTweakableColor(const std::string& name, CVector4f* rgba, int32_t gamma);

    std::string GetValueText() const override;
    void SetFromText(const std::string& text) override;

    // Re-registration points the colour at a new vector; the gamma flag stays.
    void SetColorReference(CVector3f* rgb);
    void SetColorReference(CVector4f* rgba);
    CVector3f* GetRgb() const { return m_Rgb; }
    CVector4f* GetRgba() const { return m_Rgba; }
    int32_t GetGamma() const { return m_Gamma; }

private:
    // At most one of the two is set; with neither the colour reads as (0, 0, 0, 1) and takes no writes.
    CVector3f* m_Rgb = nullptr;
    CVector4f* m_Rgba = nullptr;
    int32_t m_Gamma;  // non-zero: the text form is gamma-encoded
};

// A named action for the console and the tool windows; it has no value.
class CTweakableCallback final : public CTweakable
{
public:
    using TFunction = std::function<void(const std::vector<std::string>& arguments)>;

    CTweakableCallback(const std::string& name, TFunction function, const std::string& label);

    std::string GetValueText() const override;
    void SetFromText(const std::string& text) override;
    void OnConsoleCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments) override;

    const std::string& GetLabel() const { return m_Label; }
    const TFunction& GetFunction() const { return m_Function; }

private:
    TFunction m_Function;
    std::string m_Label;
};

// ---------------------------------------------------------------------------------------------------------
// The process-wide list and the pending values

using TTweakableList = CQelArray<CTweakable*>;
// Lower-cased name -> value text, from the command line.
using TPendingTweakableValues = std::unordered_map<std::string, std::string>;

// In registration order; the list does not own the variables.
TTweakableList& GetTweakableList();
TPendingTweakableValues& GetPendingTweakableValues();

// The first variable whose name equals the given one without regard to letter case, or null.
CTweakable* FindTweakable(const std::string& name);
// Applies a pending value of the variable's name, then appends it to the list.
void RegisterTweakable(CTweakable* variable);
// Removes every variable of that name (letter case ignored) without destroying it; returns how many.
int32_t UnregisterTweakable(const std::string& name);

// Re-registration: the existing variable of that name and kind, rebound to the given global, or null.
CTweakableBool* FindAndRebindTweakableBool(const std::string& name, bool* variable);
CTweakableNumber<int>* FindAndRebindTweakableInt(const std::string& name, int* variable);
CTweakableNumber<unsigned int>* FindAndRebindTweakableUInt(const std::string& name, unsigned int* variable);
CTweakableNumber<float>* FindAndRebindTweakableFloat(const std::string& name, float* variable);
CTweakableString* FindAndRebindTweakableString(const std::string& name, std::string* variable);
CTweakableColor* FindAndRebindTweakableColor(const std::string& name, CVector3f* rgb);
CTweakableColor* FindAndRebindTweakableColor(const std::string& name, CVector4f* rgba);
// A found callback keeps its function and label.
CTweakableCallback* FindAndResetTweakableCallback(const std::string& name);

// Re-registration, or a new variable (living for the rest of the process) registered with the range.
CTweakableBool* RegisterBoolTweakable(const std::string& name, bool* variable);
CTweakableNumber<int>* RegisterIntTweakable(const std::string& name, int* variable, int minimum, int maximum);
CTweakableNumber<float>* RegisterFloatTweakable(const std::string& name, float* variable, float minimum, float maximum);
CTweakableColor* RegisterColorTweakable(const std::string& name, CVector3f* rgb, int32_t gamma);
// The text form of a 4-component colour registered here is always gamma-encoded.
CTweakableColor* RegisterColor4Tweakable(const std::string& name, CVector4f* rgba);
CTweakableCallback* RegisterCallbackTweakable(const std::string& name, CTweakableCallback::TFunction function,
                                              const std::string& label);

// Reads "-name=value" options (value "true" without "=") into the pending values and sets registered
// variables of those names at once. Called once at start-up with the process arguments.
void ApplyTweakablesFromCommandLine(int argc, const char* const* argv);
