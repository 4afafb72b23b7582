// The generic container of exported meshes and animations: a tree of named objects with typed properties, read
// from its packed ("@@b@") or text form.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

enum class EAssetPropertyType : int32_t
{
    Float = 0,
    FloatArray = 1,
    Int = 2,
    IntArray = 3,
    String = 4,
    StringArray = 5,
};

// One property; owns its values. A single number sits in the value field itself, so that the getters can hand out
// a pointer through which every property is indexed the same way.
struct SAssetProperty
{
    static constexpr int32_t NAME_SIZE = 16;

    SAssetProperty();
    SAssetProperty(SAssetProperty&& other) noexcept;
    SAssetProperty& operator=(SAssetProperty&& other) noexcept;
    SAssetProperty(const SAssetProperty&) = delete;
    SAssetProperty& operator=(const SAssetProperty&) = delete;
    ~SAssetProperty();

    // The values when the type is of that kind and there is at least one, else null.
    const float* GetFloats() const;
    const int32_t* GetInts() const;
    const char* const* GetStrings() const;

    char m_Name[NAME_SIZE];
    EAssetPropertyType m_Type;
    int32_t m_Count;
    union
    {
        float m_Float;
        int32_t m_Int;
        char* m_String;    // String: an owned copy
        float* m_Floats;   // FloatArray
        int32_t* m_Ints;   // IntArray
        char** m_Strings;  // StringArray: one block of count pointers followed by the texts
        uint64_t m_Raw;
    } m_Value;
};

struct SAssetObject
{
    static constexpr int32_t NAME_SIZE = 64;

    // The name is cut to 63 characters.
    explicit SAssetObject(const char* name = "");
    SAssetObject(SAssetObject&& other) noexcept = default;
    SAssetObject& operator=(SAssetObject&& other) noexcept = default;
    SAssetObject(const SAssetObject&) = delete;
    SAssetObject& operator=(const SAssetObject&) = delete;

    // Appends an empty child; a name of 64 characters or more is logged and cut. The returned object stays valid
    // until the next child is appended to this object.
    SAssetObject* AppendChild(const char* name);

    // Append a property with copies of the values (names cut to 15 characters); count 0 or 1 gives the single
    // form, more the array form. A negative count counts as 0.
    SAssetProperty* AddFloats(const char* name, int32_t count, const float* values);
    SAssetProperty* AddInts(const char* name, int32_t count, const int32_t* values);
    SAssetProperty* AddStrings(const char* name, int32_t count, const char* const* texts);

    // The first entry in file order whose name equals the text exactly, or null.
    const SAssetProperty* FindProperty(const char* name) const;
    SAssetProperty* FindProperty(const char* name);
    const SAssetObject* FindChild(const char* name) const;
    SAssetObject* FindChild(const char* name);

    char m_Name[NAME_SIZE];
    CQelArray<SAssetProperty> m_Properties;
    CQelArray<SAssetObject> m_Children;
};

// Reads the asset file at the virtual path and appends what it holds under root. A missing file is logged; a
// damaged file (a count, length or name that runs past its end) is logged and leaves root unchanged.
void LoadAssetFile(SAssetObject& root, const char* path);
