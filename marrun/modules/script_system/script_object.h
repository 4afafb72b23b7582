// Values of triggers and effects that name one game object: a database entry by its key, or a scope by a chain,
// kept as written and checked after loading against the scope type the owner expects.
#pragma once

#include "event_target.h"

#include <cstdint>
#include <string>

struct SScopeContext;
struct SScriptToken;

class CMarrunScriptObjectBase
{
public:
    virtual ~CMarrunScriptObjectBase() = default;

    // Keeps the text; a number literal is also read as a decimal integer. True.
    virtual bool Read(const SScriptToken& token);
    // The scope type the value must be; 0 for any.
    virtual uint16_t GetScopeType() const { return 0; }
    virtual std::string GetDescription() const = 0;
    // The context is null where no scope is known (validation after loading).
    virtual bool IsValid(const SScopeContext* context) const = 0;
    virtual std::string GetInvalidReason(const SScopeContext* context) const = 0;

    const std::string& GetText() const { return m_Text; }
    int32_t GetNumber() const { return m_Number; }

protected:
    std::string m_Text;
    int32_t m_Number = 0;
};

// A value that is a scope reached by a chain.
class CMarrunScriptScopeObjectBase : public CMarrunScriptObjectBase
{
public:
    // A text that is no number is parsed as the chain.
    bool Read(const SScriptToken& token) override;
    // "<scope type> scope".
    std::string GetDescription() const override;
    // A chain whose last link cannot yield the expected type is invalid; a chain that may is valid.
    bool IsValid(const SScopeContext* context) const override;
    // "scope type <what the chain yields>, expected <the type>".
    std::string GetInvalidReason(const SScopeContext* context) const override;
    // One error line "<location>: <keyword>: <key>: Value '<text>' is invalid: <reason>"; false.
    bool ReportInvalid(const char* keyText, int32_t keywordToken, const std::string& location) const;

    const CMarrunEventTarget& GetTarget() const { return m_Target; }

protected:
    CMarrunEventTarget m_Target;
};
