// Script math: a block of operations (value, add, multiply, min, round, if, ranges, scope changes) read from
// script and run on a 48.15 fixed-point number whenever a script value needs it.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"
#include "fixed_point15.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

struct SRandomState;
struct SScopeContext;

// Kinds of the nodes of a math block.
enum class EScriptMathNodeKind : int32_t
{
    Simple = 0,
    Conditional = 1,
    Range = 2,
    List = 3,
    Link = 4,
};

class CMarrunScriptedValueMath : public CPersistent
{
public:
    // One operation of a block, run on the running number.
    class CMarrunScriptMathNode : public CPersistent
    {
    public:
        virtual EScriptMathNodeKind GetKind() const = 0;
        virtual void Evaluate(CFixedPoint15& value, const SScopeContext& context, SRandomState* random,
                              const std::string* location) const = 0;
    };

    // The nodes of a block, in the order their keys were read.
    class CMarrunScriptMathBase : public CPersistent
    {
    public:
        CMarrunScriptMathBase() = default;
        CMarrunScriptMathBase(const CMarrunScriptMathBase&) = delete;
        CMarrunScriptMathBase& operator=(const CMarrunScriptMathBase&) = delete;
        ~CMarrunScriptMathBase() override;

        // The statements up to the closing brace.
        bool Read(CReader& reader) override;
        // One key of the block: an operation, a branch, a range, a list keyword or a scope change.
        bool ReadMember(CReader& reader, int32_t key) override;
        // Every node on the number, in order.
        void Run(CFixedPoint15& value, const SScopeContext& context, SRandomState* random,
                 const std::string* location) const;

        const CQelArray<CMarrunScriptMathNode*>& GetNodes() const { return m_Nodes; }

    private:
        CQelArray<CMarrunScriptMathNode*> m_Nodes;
    };

    bool Read(CReader& reader) override { return m_Base.Read(reader); }
    bool ReadMember(CReader& reader, int32_t key) override { return m_Base.ReadMember(reader, key); }

    // Starts from 0 and runs every node. Random ranges need a random state; triggers pass none.
    CFixedPoint15 Evaluate(const SScopeContext& context, SRandomState* random, const std::string* location) const;

    const CMarrunScriptMathBase& GetBase() const { return m_Base; }

private:
    CMarrunScriptMathBase m_Base;
};

// The number in thousandths, rounded half away from zero; outside the 32-bit range of thousandths it is logged and
// clamped to the nearest end.
CFixedPoint ScriptMathToFixedPoint(CFixedPoint15 value, const std::string* location);
// The number rounded half away from zero; outside the 32-bit range it is logged and clamped to the nearest end.
int32_t ScriptMathToInt(CFixedPoint15 value, const std::string* location);

// Keywords of list math nodes, registered by the modules that iterate lists, looked up by keyword token while math
// blocks are read.
class CMarrunScriptMathDatabase
{
public:
    using TCreateNode = CMarrunScriptedValueMath::CMarrunScriptMathNode* (*)();

    // A keyword registered again keeps the newest creator.
    void Register(const char* keyword, TCreateNode create);
    // Null for a token without an entry.
    TCreateNode Find(int32_t token) const;

private:
    CQelUnorderedMap<int32_t, TCreateNode> m_Entries;
};

// Made on first use, never destroyed.
CMarrunScriptMathDatabase& GetScriptMathDatabase();
