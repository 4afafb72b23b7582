// Compiled data statements: the text between the square brackets of a GUI property, turned into calls of the data
// factory's registered promotes and functions and evaluated against data contexts (the objects the statement reads).
// The form compiled here is a dotted chain of names with text and number literals as arguments; the compiled record
// is shared between copies, so a statement is cheap to copy into every widget that binds it.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "qel_any.h"

#include <cstdint>
#include <string>
#include <vector>

using CQelDataValue = CQelAny<32>;

// The object a statement reads for one data type: a pointer, whether it points to an object of a registered data
// type (false: a plain pointer), and that type's id (-1 for none).
struct SQelDataContext
{
    void* m_Object = nullptr;
    bool m_IsDataObject = false;
    int32_t m_TypeId = -1;

    bool operator==(const SQelDataContext& other) const = default;
};

// Flags of CompileStatement.
// The last function of the statement is run as an action (its callback form) rather than asked for a value.
constexpr uint32_t QEL_DATA_STATEMENT_CALLBACK = 0x1;
// Nothing is logged when the text does not compile.
constexpr uint32_t QEL_DATA_STATEMENT_QUIET = 0x2;

// One data type a statement reads: its id, then flags (none are used yet).
struct SQelDataStatementRead
{
    int32_t m_TypeId = -1;
    int32_t m_Flags = 0;
};

class CQelDataStatementProgram;

struct SQelDataStatement
{
    // Copies share the compiled record.
    SQelDataStatement();
    SQelDataStatement(const SQelDataStatement& other);
    SQelDataStatement(SQelDataStatement&& other) noexcept;
    SQelDataStatement& operator=(const SQelDataStatement& other);
    SQelDataStatement& operator=(SQelDataStatement&& other) noexcept;
    ~SQelDataStatement();

    // An empty statement has no parts: it reads nothing, needs no values and never evaluates.
    bool IsEmpty() const { return m_Program.Get() == nullptr; }
    // The statement as written, without its brackets.
    const std::string& GetText() const;
    // Every data type it reads, once each, in the order first read.
    const CQelArray<SQelDataStatementRead>& GetReadTypes() const;
    // For every read in the statement, in order, the index of its type in the read types (and so in the
    // contexts given to Evaluate).
    const CQelArray<int32_t>& GetContextIndices() const;
    // The size of the values list that evaluation works in.
    int32_t GetValueCount() const;
    // The data type of the context the statement leads to when it ends in a promote or a type name; -1 when it
    // ends in a function.
    int32_t GetResultContextType() const;

    // contexts[k] is the context of GetReadTypes()[k]. A read of a context without an object fails, as does any
    // call that fails. The values list is grown to the needed size. A statement that ends in a promote or a type
    // name gives the SQelDataContext it leads to.
    bool Evaluate(const SQelDataContext* contexts, int32_t contextCount, CQelArray<CQelDataValue>& values,
                  CQelDataValue& out) const;
    // The context the statement leads to when every one of its reads is the context given.
    bool ComputeContext(const SQelDataContext& from, SQelDataContext& out) const;

    CQelPtr<CQelDataStatementProgram> m_Program;

    // The statement compiler's record of a constant argument node: its argument statements, its data type, its
    // value and its text.
    std::vector<SQelDataStatement> m_Arguments;
    int32_t m_TypeId = -1;
    CQelDataValue m_Constant;
    std::string m_Text;
};
