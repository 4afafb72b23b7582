#include "qel_data_statement.h"

#include "log/qel_log.h"
#include "qel_data_factory.h"

#include <cctype>
#include <cstdlib>
#include <deque>
#include <string_view>

// The compiled form: chains of steps, chain 0 being the statement and the others its arguments.
class CQelDataStatementProgram : public CQelRefCounted
{
public:
    enum class EStepKind : int32_t
    {
        ReadContext,
        Promote,
        Function,
    };

    struct SStep
    {
        EStepKind m_Kind = EStepKind::ReadContext;
        int32_t m_ReadIndex = -1;
        TQelDataPromote m_Promote = nullptr;
        TQelDataConstPromote m_ConstPromote = nullptr;
        TQelDataFunction m_Function = nullptr;
        TQelDataConstFunction m_ConstFunction = nullptr;
        // The description handed to the call (a copy kept here).
        const void* m_Description = nullptr;
        int32_t m_FirstArgument = 0;
        int32_t m_ArgumentCount = 0;
        // Index of the call's first argument in m_Arguments.
        int32_t m_FirstArgumentEntry = 0;
    };

    // An argument is either a chain or a literal.
    struct SArgument
    {
        int32_t m_Chain = -1;
        int32_t m_Literal = -1;
    };

    struct SChain
    {
        int32_t m_FirstStep = 0;
        int32_t m_StepCount = 0;
        // The type reached when the chain does not end in a function.
        int32_t m_ResultType = -1;
        bool m_EndsInFunction = false;
    };

    bool EvaluateChain(int32_t chainIndex, const SQelDataContext* contexts, int32_t contextCount,
                       CQelArray<CQelDataValue>& values, CQelDataValue& out) const
    {
        const SChain& chain = m_Chains[chainIndex];
        void* object = nullptr;
        for (int32_t index = 0; index < chain.m_StepCount; ++index)
        {
            const SStep& step = m_Steps[chain.m_FirstStep + index];
            if (step.m_Kind == EStepKind::ReadContext)
            {
                if (step.m_ReadIndex >= contextCount || !contexts[step.m_ReadIndex].m_Object)
                    return false;
                object = contexts[step.m_ReadIndex].m_Object;
                continue;
            }
            for (int32_t argument = 0; argument < step.m_ArgumentCount; ++argument)
            {
                const SArgument& entry = m_Arguments[step.m_FirstArgumentEntry + argument];
                CQelDataValue& slot = values[step.m_FirstArgument + argument];
                if (entry.m_Literal >= 0)
                    slot = m_Literals[entry.m_Literal];
                else if (!EvaluateChain(entry.m_Chain, contexts, contextCount, values, slot))
                    return false;
            }
            const SQelDataCallArgs args{&values, static_cast<uint32_t>(step.m_FirstArgument), step.m_Description};
            if (step.m_Kind == EStepKind::Function)
            {
                if (step.m_Function)
                    return step.m_Function(object, &out, args);
                return step.m_ConstFunction(object, &out, args);
            }
            object =
                step.m_Promote ? step.m_Promote(object, args) : const_cast<void*>(step.m_ConstPromote(object, args));
            if (!object)
                return false;
        }
        out.Set(SQelDataContext{object, true, chain.m_ResultType});
        return true;
    }

    std::string m_Text;
    CQelArray<SChain> m_Chains;
    CQelArray<SStep> m_Steps;
    CQelArray<SArgument> m_Arguments;
    CQelArray<CQelDataValue> m_Literals;
    CQelArray<SQelDataStatementRead> m_Reads;
    CQelArray<int32_t> m_ContextIndices;
    int32_t m_ValueCount = 0;
    // Stable places for the descriptions the calls receive.
    std::deque<SQelDataFunctionDesc> m_FunctionDescs;
    std::deque<SQelDataPromoteDesc> m_PromoteDescs;
};

namespace
{
using CProgram = CQelDataStatementProgram;

// Arguments nested deeper than this are refused: a statement comes from a file.
constexpr int32_t kMaxNesting = 32;

const CQelArray<SQelDataStatementRead>& EmptyReads()
{
    static const CQelArray<SQelDataStatementRead> s_Empty;
    return s_Empty;
}

const CQelArray<int32_t>& EmptyIndices()
{
    static const CQelArray<int32_t> s_Empty;
    return s_Empty;
}

bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}

// A recursive-descent compiler over the text; the first error stops it.
class CStatementCompiler
{
public:
    CStatementCompiler(const CQelDataFactory& factory, std::string_view text, uint32_t flags, CProgram& program)
        : m_Factory(factory), m_Text(text), m_Flags(flags), m_Program(program)
    {
    }

    bool Compile()
    {
        m_Program.m_Chains.Add(CProgram::SChain());
        if (!CompileChain(0, 0, true))
            return false;
        SkipSpace();
        if (m_Position != m_Text.size())
            return Fail("unexpected '" + std::string(1, m_Text[m_Position]) + "'");
        return true;
    }

    const std::string& GetError() const { return m_Error; }

private:
    bool Fail(const std::string& error)
    {
        if (m_Error.empty())
            m_Error = error;
        return false;
    }

    void SkipSpace()
    {
        while (m_Position < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_Position])))
            ++m_Position;
    }

    bool Accept(char c)
    {
        SkipSpace();
        if (m_Position < m_Text.size() && m_Text[m_Position] == c)
        {
            ++m_Position;
            return true;
        }
        return false;
    }

    bool ReadName(std::string& name)
    {
        SkipSpace();
        if (m_Position >= m_Text.size() || !IsNameStart(m_Text[m_Position]))
            return Fail(m_Position >= m_Text.size()
                            ? "a name is missing at the end"
                            : "a name was expected at '" + std::string(1, m_Text[m_Position]) + "'");
        const size_t start = m_Position;
        while (m_Position < m_Text.size() && IsNameChar(m_Text[m_Position]))
            ++m_Position;
        name.assign(m_Text.substr(start, m_Position - start));
        return true;
    }

    int32_t AddRead(int32_t typeId)
    {
        int32_t index = 0;
        while (index < m_Program.m_Reads.GetSize() && m_Program.m_Reads[index].m_TypeId != typeId)
            ++index;
        if (index == m_Program.m_Reads.GetSize())
            m_Program.m_Reads.Add(SQelDataStatementRead{typeId, 0});
        m_Program.m_ContextIndices.Add(index);
        return index;
    }

    // The arguments in parentheses after a name, if any; their slots and entries are reserved first so that a
    // call's arguments lie together.
    bool CompileArguments(CProgram::SStep& step, int32_t depth, int32_t& given)
    {
        given = 0;
        if (!Accept('('))
            return true;
        if (depth >= kMaxNesting)
            return Fail("arguments nested too deeply");
        // The arguments of one call are counted first, so that their slots and entries can be reserved together.
        CQelArray<CProgram::SArgument> arguments;
        if (!Accept(')'))
        {
            for (;;)
            {
                CProgram::SArgument argument;
                if (!CompileArgument(argument, depth + 1))
                    return false;
                arguments.Add(argument);
                if (Accept(')'))
                    break;
                if (!Accept(','))
                    return Fail("',' or ')' expected");
            }
        }
        given = arguments.GetSize();
        step.m_FirstArgument = m_Program.m_ValueCount;
        step.m_ArgumentCount = given;
        step.m_FirstArgumentEntry = m_Program.m_Arguments.GetSize();
        m_Program.m_ValueCount += given;
        for (const CProgram::SArgument& argument : arguments)
            m_Program.m_Arguments.Add(argument);
        return true;
    }

    bool CompileArgument(CProgram::SArgument& argument, int32_t depth)
    {
        SkipSpace();
        if (m_Position >= m_Text.size())
            return Fail("an argument is missing at the end");
        const char c = m_Text[m_Position];
        if (c == '\'')
        {
            const size_t close = m_Text.find('\'', m_Position + 1);
            if (close == std::string_view::npos)
                return Fail("text not closed");
            argument.m_Literal = m_Program.m_Literals.GetSize();
            m_Program.m_Literals.Emplace().Set(std::string(m_Text.substr(m_Position + 1, close - m_Position - 1)));
            m_Position = close + 1;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.')
            return CompileNumber(argument);
        argument.m_Chain = m_Program.m_Chains.GetSize();
        m_Program.m_Chains.Add(CProgram::SChain());
        return CompileChain(argument.m_Chain, depth, false);
    }

    bool CompileNumber(CProgram::SArgument& argument)
    {
        const size_t start = m_Position;
        if (m_Text[m_Position] == '-')
            ++m_Position;
        bool digits = false;
        bool fraction = false;
        while (m_Position < m_Text.size())
        {
            const char c = m_Text[m_Position];
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits = true;
            else if (c == '.' && !fraction)
                fraction = true;
            else
                break;
            ++m_Position;
        }
        if (!digits)
            return Fail("malformed number");
        const std::string number(m_Text.substr(start, m_Position - start));
        argument.m_Literal = m_Program.m_Literals.GetSize();
        CQelDataValue& value = m_Program.m_Literals.Emplace();
        if (fraction)
        {
            value.Set(std::strtof(number.c_str(), nullptr));
            return true;
        }
        const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
        if (parsed < INT32_MIN || parsed > INT32_MAX)
            return Fail("number '" + number + "' out of range");
        value.Set(static_cast<int32_t>(parsed));
        return true;
    }

    bool CheckArgumentCount(const std::string& name, int32_t expected, int32_t given)
    {
        if (expected == given)
            return true;
        return Fail("'" + name + "' takes " + std::to_string(expected) + " arguments, " + std::to_string(given) +
                    " given");
    }

    bool AddPromote(CProgram::SStep& step, const SQelDataPromoteDesc& desc, int32_t given)
    {
        if (!CheckArgumentCount(desc.m_Name, desc.m_ArgumentCount, given))
            return false;
        step.m_Kind = CProgram::EStepKind::Promote;
        step.m_Promote = desc.m_Promote;
        step.m_ConstPromote = desc.m_ConstPromote;
        if (!step.m_Promote && !step.m_ConstPromote)
            return Fail("promote '" + desc.m_Name + "' has no function");
        m_Program.m_PromoteDescs.push_back(desc);
        step.m_Description = &m_Program.m_PromoteDescs.back();
        return true;
    }

    bool AddFunction(CProgram::SStep& step, const SQelDataFunctionDesc& desc, int32_t given, bool action)
    {
        if (!CheckArgumentCount(desc.m_Name, desc.m_ArgumentCount, given))
            return false;
        step.m_Kind = CProgram::EStepKind::Function;
        // An action runs the callback form when there is one; a value is only ever asked of the value form.
        if (action && (desc.m_Callback || desc.m_ConstCallback))
        {
            step.m_Function = desc.m_Callback;
            step.m_ConstFunction = desc.m_Callback ? nullptr : desc.m_ConstCallback;
        }
        else
        {
            step.m_ConstFunction = desc.m_ConstFunction;
            step.m_Function = desc.m_ConstFunction ? nullptr : desc.m_Function;
        }
        if (!step.m_Function && !step.m_ConstFunction)
            return Fail("'" + desc.m_Name + "' gives no value");
        m_Program.m_FunctionDescs.push_back(desc);
        step.m_Description = &m_Program.m_FunctionDescs.back();
        return true;
    }

    // One chain into m_Chains[chainIndex]; its steps are appended together once compiled, so that a chain's
    // steps lie together whatever its arguments add.
    bool CompileChain(int32_t chainIndex, int32_t depth, bool top)
    {
        CQelArray<CProgram::SStep> steps;
        int32_t type = -1;
        bool endsInFunction = false;
        for (bool first = true;; first = false)
        {
            std::string name;
            if (!ReadName(name))
                return false;
            if (endsInFunction)
                return Fail("nothing may follow a function");
            CProgram::SStep step;
            int32_t given = 0;
            const bool hasArguments = [&] {
                SkipSpace();
                return m_Position < m_Text.size() && m_Text[m_Position] == '(';
            }();
            if (hasArguments && !CompileArguments(step, depth, given))
                return false;
            const bool last = [&] {
                SkipSpace();
                return m_Position >= m_Text.size() || m_Text[m_Position] != '.';
            }();
            const bool action = top && last && (m_Flags & QEL_DATA_STATEMENT_CALLBACK) != 0;
            if (first)
            {
                const int32_t typeId = hasArguments ? -1 : m_Factory.FindTypeByName(name);
                if (typeId >= 0)
                {
                    step.m_Kind = CProgram::EStepKind::ReadContext;
                    step.m_ReadIndex = AddRead(typeId);
                    type = typeId;
                }
                else if (const SQelDataPromoteDesc* promote = m_Factory.FindGlobalPromote(name))
                {
                    if (!AddPromote(step, *promote, given))
                        return false;
                    type = promote->m_ReturnType;
                }
                else if (const SQelDataFunctionDesc* function = m_Factory.FindGlobalFunction(name))
                {
                    if (!AddFunction(step, *function, given, action))
                        return false;
                    endsInFunction = true;
                }
                else
                {
                    return Fail("'" + name + "' is no data type, global promote or global function");
                }
            }
            else
            {
                const CQelDataFactory::SDataType* owner = m_Factory.GetType(type);
                const SQelDataPromoteDesc* promote = owner ? m_Factory.FindTypePromote(*owner, name) : nullptr;
                const SQelDataFunctionDesc* function = owner ? m_Factory.FindTypeFunction(*owner, name) : nullptr;
                if (promote)
                {
                    if (!AddPromote(step, *promote, given))
                        return false;
                    type = promote->m_ReturnType;
                }
                else if (function)
                {
                    if (!AddFunction(step, *function, given, action))
                        return false;
                    endsInFunction = true;
                }
                else
                {
                    const std::string typeName = owner && !owner->m_Name.empty() ? owner->m_Name : std::to_string(type);
                    return Fail("type '" + typeName + "' has no promote or function '" + name + "'");
                }
            }
            steps.Add(step);
            if (last)
                break;
            Accept('.');
        }
        CProgram::SChain& chain = m_Program.m_Chains[chainIndex];
        chain.m_FirstStep = m_Program.m_Steps.GetSize();
        chain.m_StepCount = steps.GetSize();
        chain.m_ResultType = endsInFunction ? -1 : type;
        chain.m_EndsInFunction = endsInFunction;
        for (const CProgram::SStep& step : steps)
            m_Program.m_Steps.Add(step);
        return true;
    }

    const CQelDataFactory& m_Factory;
    std::string_view m_Text;
    uint32_t m_Flags;
    CProgram& m_Program;
    size_t m_Position = 0;
    std::string m_Error;
};
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The statement

SQelDataStatement::SQelDataStatement() = default;
SQelDataStatement::SQelDataStatement(const SQelDataStatement& other) = default;
SQelDataStatement::SQelDataStatement(SQelDataStatement&& other) noexcept = default;
SQelDataStatement& SQelDataStatement::operator=(const SQelDataStatement& other) = default;
SQelDataStatement& SQelDataStatement::operator=(SQelDataStatement&& other) noexcept = default;
SQelDataStatement::~SQelDataStatement() = default;

const std::string& SQelDataStatement::GetText() const
{
    return m_Program ? m_Program->m_Text : m_Text;
}

const CQelArray<SQelDataStatementRead>& SQelDataStatement::GetReadTypes() const
{
    return m_Program ? m_Program->m_Reads : EmptyReads();
}

const CQelArray<int32_t>& SQelDataStatement::GetContextIndices() const
{
    return m_Program ? m_Program->m_ContextIndices : EmptyIndices();
}

int32_t SQelDataStatement::GetValueCount() const
{
    return m_Program ? m_Program->m_ValueCount : 0;
}

int32_t SQelDataStatement::GetResultContextType() const
{
    if (!m_Program || m_Program->m_Chains[0].m_EndsInFunction)
        return -1;
    return m_Program->m_Chains[0].m_ResultType;
}

bool SQelDataStatement::Evaluate(const SQelDataContext* contexts, int32_t contextCount,
                                 CQelArray<CQelDataValue>& values, CQelDataValue& out) const
{
    if (!m_Program)
        return false;
    if (values.GetSize() < m_Program->m_ValueCount)
        values.Resize(m_Program->m_ValueCount);
    return m_Program->EvaluateChain(0, contexts, contextCount, values, out);
}

bool SQelDataStatement::ComputeContext(const SQelDataContext& from, SQelDataContext& out) const
{
    if (!m_Program || m_Program->m_Chains[0].m_EndsInFunction)
        return false;
    CQelInlineBufArray<SQelDataContext, 4> contexts;
    contexts.Resize(m_Program->m_Reads.GetSize());
    for (SQelDataContext& context : contexts)
        context = from;
    CQelInlineBufArray<CQelDataValue, 4> values;
    values.Resize(m_Program->m_ValueCount);
    CQelDataValue result;
    if (!m_Program->EvaluateChain(0, contexts.GetData(), contexts.GetSize(), values, result))
        return false;
    const SQelDataContext* context = result.GetAs<SQelDataContext>();
    if (!context)
        return false;
    out = *context;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Compiling

bool CQelDataFactory::CompileStatement(const char* text, int32_t length, SQelDataStatement& statement,
                                       uint32_t flags) const
{
    statement = SQelDataStatement();
    if (!text || length < 0)
        return false;
    CQelPtr<CQelDataStatementProgram> program(new CQelDataStatementProgram());
    program->m_Text.assign(text, static_cast<size_t>(length));
    CStatementCompiler compiler(*this, program->m_Text, flags, *program);
    if (!compiler.Compile())
    {
        if ((flags & QEL_DATA_STATEMENT_QUIET) == 0)
            QEL_LOG_ERROR("Data statement '%s' does not compile: %s", program->m_Text.c_str(),
                          compiler.GetError().c_str());
        return false;
    }
    statement.m_Program = program;
    return true;
}

int32_t CQelDataFactory::GetStatementContextType(const char* text, int32_t length) const
{
    SQelDataStatement statement;
    if (!CompileStatement(text, length, statement, QEL_DATA_STATEMENT_QUIET))
        return GetInvalidDataTypeId();
    return statement.GetResultContextType();
}
