// Objects that stand in for a compiled data statement of a bound property: a "datacontext" statement that computes
// a widget's data context, and the update of a list's data handler that code binds for every data model.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "qel_data_statement.h"

#include <cstdint>
#include <string>

struct SQelGuiDataHandler;

using SQelGuiDataContext = SQelDataContext;

// A callback property of a description ("onclick" and the like), run on an event.
struct SQelGuiStatementEntry
{
    int32_t m_Token = 0;
    SQelDataStatement m_Statement;
};

class CQelGuiDataCallback : public CQelRefCounted
{
public:
    // contexts[k] is the context of m_ContextKeys[k].
    virtual bool Evaluate(const SQelDataContext* contexts, int32_t contextCount, CQelArray<CQelDataValue>& values,
                          CQelDataValue& out) = 0;
    virtual void Describe(std::string& text, bool verbose) {}
    // The statement as written, for callbacks made from one; null otherwise.
    virtual const std::string* GetStatementText() const { return nullptr; }

    // The data types whose contexts it reads, and the size of the values list it works in.
    CQelArray<int32_t> m_ContextKeys;
    int32_t m_ValueCount = 0;
};

// The value of a "datacontext" statement: the context the statement leads to.
class CQelGuiDataContextCallback : public CQelGuiDataCallback
{
public:
    bool Evaluate(const SQelDataContext* contexts, int32_t contextCount, CQelArray<CQelDataValue>& values,
                  CQelDataValue& out) override;
    const std::string* GetStatementText() const override { return &m_Statement.GetText(); }

    SQelDataStatement m_Statement;
    int32_t m_ContextType = -1;
};

// A text with data statements in square brackets: the text with each statement replaced by its value.
class CQelGuiLocalizedTextCallback : public CQelGuiDataCallback
{
public:
    // The statements are compiled against the data factory; false, with nothing kept, when one does not compile.
    bool Compile(const std::string& text);

    bool Evaluate(const SQelDataContext* contexts, int32_t contextCount, CQelArray<CQelDataValue>& values,
                  CQelDataValue& out) override;
    const std::string* GetStatementText() const override { return &m_Text; }

private:
    struct SPart
    {
        std::string m_Literal;
        // Empty for a part of text only.
        SQelDataStatement m_Statement;
    };

    std::string m_Text;
    CQelArray<SPart> m_Parts;
};

// Whether a text holds a statement in square brackets.
bool HasDataStatement(const std::string& text);

// Hands the data handler to its widget on every update pass: two values never compare equal, so the handler
// refreshes its items every time.
class CQelGuiDataHandlerUpdateCallback : public CQelGuiDataCallback
{
public:
    struct SDataHandler
    {
        SQelGuiDataHandler* m_Handler = nullptr;
    };

    explicit CQelGuiDataHandlerUpdateCallback(SQelGuiDataHandler* handler) : m_Handler(handler) {}

    bool Evaluate(const SQelDataContext* contexts, int32_t contextCount, CQelArray<CQelDataValue>& values,
                  CQelDataValue& out) override;
    void Describe(std::string& text, bool verbose) override;

    SQelGuiDataHandler* m_Handler;
};
