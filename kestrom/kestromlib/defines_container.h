// The defines: groups of named tuning constants read from script files and kept as unparsed tokens, parsed
// when a define is asked for. Later tables hide earlier ones define by define.
#pragma once

#include "containers/qel_array.h"
#include "parser/keyword_table.h"
#include "parser/persistent.h"

#include <cstdint>
#include <functional>
#include <string>

struct CVector2f;
struct CVector2i;
struct CVector3f;
struct CVector4f;

// One group statement of one file.
class CDefinesTable : public CPersistent
{
public:
    struct SSingleValue
    {
        std::string m_Name;
        SScriptToken m_Value;
    };

    struct SArrayValue
    {
        std::string m_Name;
        CQelArray<SScriptToken> m_Values;
    };

    CDefinesTable(const std::string& name, const std::string& fileName);

    // Every statement is kept, duplicates included.
    bool ReadMember(CReader& reader, int32_t key) override;

    // The first entry of the name (case matters), or null. Logged when the name is scripted the other way.
    const SSingleValue* FindSingleValue(const char* name) const;
    const SArrayValue* FindArrayValue(const char* name) const;

    const std::string& GetName() const { return m_Name; }
    const std::string& GetFileName() const { return m_FileName; }
    const CQelArray<SSingleValue>& GetSingleValues() const { return m_SingleValues; }
    const CQelArray<SArrayValue>& GetArrayValues() const { return m_ArrayValues; }

private:
    std::string m_Name;
    std::string m_FileName;
    CQelArray<SSingleValue> m_SingleValues;
    CQelArray<SArrayValue> m_ArrayValues;
};

// Every table read, in reading order; reading a defines file with Read makes one table per top-level statement.
class CDefinesContainer : public CPersistent
{
public:
    CDefinesContainer() = default;
    ~CDefinesContainer() override;
    CDefinesContainer(const CDefinesContainer&) = delete;
    CDefinesContainer& operator=(const CDefinesContainer&) = delete;

    bool ReadMember(CReader& reader, int32_t key) override;

    const CQelArray<CDefinesTable*>& GetTables() const { return m_Tables; }

    // Typed reads. Each visits the group's tables from the last read to the first and takes the first value
    // that parses; without one it logs "Could not find define ..." and leaves the output unchanged.
    // Numbers follow the C conversions ("%i", "%f", "%lli" with up to three decimals for fixed points). An empty
    // value does not parse and a number followed by more text ("12abc") keeps the number; both are logged with
    // their file, group and key.
    // The general single-value read: parse returns whether the token held a value of its type.
    bool ReadSingleDefine(const char* group, const char* name,
                          const std::function<bool(const SScriptToken&)>& parse) const;
    bool ReadStringDefine(const char* group, const char* name, std::string& value) const;
    bool ReadIntDefine(const char* group, const char* name, int32_t& value) const;
    bool ReadFloatDefine(const char* group, const char* name, float& value) const;
    bool ReadBoolDefine(const char* group, const char* name, bool& value) const;
    bool ReadFixedPointDefine(const char* group, const char* name, CFixedPoint& value) const;

    // The array takes the item count; the read counts only when every item parsed and there are at least
    // minimumCount items (a shorter list is logged with its file).
    bool ReadFloatArrayDefine(const char* group, const char* name, CQelArray<float>& values,
                              int32_t minimumCount = 0) const;
    bool ReadIntArrayDefine(const char* group, const char* name, CQelArray<int32_t>& values,
                            int32_t minimumCount = 0) const;
    // Exactly as many items as the vector has, else logged and unchanged.
    bool ReadVector2fDefine(const char* group, const char* name, CVector2f& value) const;
    bool ReadVector4fDefine(const char* group, const char* name, CVector4f& value) const;
    bool ReadVector2iDefine(const char* group, const char* name, CVector2i& value) const;
    // Hue, saturation, value (each 0..1) and an optional alpha, as red, green, blue and alpha.
    bool ReadColorDefine(const char* group, const char* name, CVector4f& rgba) const;
    // NCamera START_LOOK_AT, three floats.
    bool ReadCameraStartLookAt(CVector3f& lookAt) const;

private:
    // The searches behind the typed reads; parse is given the table the entry stands in.
    bool ReadSingleDefineFromTables(const char* group, const char* name,
                                    const std::function<bool(const CDefinesTable&, const SScriptToken&)>& parse) const;
    bool
    ReadArrayDefine(const char* group, const char* name,
                    const std::function<bool(const CDefinesTable&, const CDefinesTable::SArrayValue&)>& parse) const;
    template <typename T>
    bool ReadNumberDefine(const char* group, const char* name, T& value) const;
    template <typename T>
    bool ReadNumberArrayDefine(const char* group, const char* name, CQelArray<T>& values, int32_t minimumCount) const;
    template <typename T, int N>
    bool ReadFixedVectorDefine(const char* group, const char* name, T (&values)[N]) const;

    CQelArray<CDefinesTable*> m_Tables;
};
