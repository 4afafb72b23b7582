// Named script values of "common/script_values": a number or a math block under a name that script uses wherever
// a script value is expected. A plain entry keeps its literal in every number form; a block entry is a formula.
#pragma once

#include "fixed_point15.h"
#include "game_database.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

class CMarrunScriptedValueMath;

class CMarrunNamedValue : public TGameDatabaseObject<CMarrunNamedValue>, public CPersistent
{
public:
    CMarrunNamedValue() = default;
    CMarrunNamedValue(const CMarrunNamedValue&) = delete;
    CMarrunNamedValue& operator=(const CMarrunNamedValue&) = delete;
    ~CMarrunNamedValue() override;

    // One entry, with the reader on its value.
    bool Read(CReader& reader) override;

    // The forms of a plain entry, each with its flag.
    int32_t m_Int = 0;
    CFixedPoint m_FixedPoint;
    CFixedPoint15 m_MathNumber;
    // Owned; null unless the entry is a formula that was read.
    CMarrunScriptedValueMath* m_Math = nullptr;
    bool m_Bool = false;
    bool m_HasBool = false;
    bool m_HasInt = false;
    bool m_HasFixedPoint = false;
    bool m_HasMathNumber = false;
    bool m_IsFormula = false;
};

// Loads in two passes: the first makes every entry and reads the plain ones, the second reads everything again,
// formulas included, so that every plain entry a formula or another entry names exists by then.
class CMarrunNamedValueDatabase : public TSingleObjectGameDatabase<CMarrunNamedValueDatabase, CMarrunNamedValue>
{
public:
    CMarrunNamedValueDatabase();

    // The first pass.
    void Load() override;
    // The second pass, over the whole folder; a changed file runs it again.
    void Reload(const char* path) override;
    // The second pass and the file watch.
    void LoadSecondPass();
};

// Null before the database list created it.
CMarrunNamedValueDatabase* GetNamedValueDatabase();
void CreateNamedValueDatabase();
void DestroyNamedValueDatabase();

// The entry of the name, or the null entry (IsValid false, every flag false) when there is none or no database.
const CMarrunNamedValue* FindNamedValue(const char* name);
