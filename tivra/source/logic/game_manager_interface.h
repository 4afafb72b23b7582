// The interface every manager of the game state has: its own saved block and the steps the game state runs over
// the whole manager list.
#pragma once

#include "parser/persistent.h"

#include <cstdint>
#include <string>

class CWriter;

class CGameManagerInterface : public CPersistent
{
public:
    ~CGameManagerInterface() override = default;

    virtual void DailyUpdate() {}
    // Rebuilds lists and indexes derived from saved data.
    virtual void AfterLoad() {}
    virtual uint32_t GetModifierChecksum() const { return 0; }
    // Debug dump of the manager's objects and their modifiers.
    virtual void WriteDebugDump(std::string& out) const {}
    virtual void WriteAIChecksum(CWriter& writer) const {}
    virtual void RefreshObjects() {}
    virtual void ClearDerivedModifiers() {}
    virtual void RecalculateModifiers() {}
};
