// Colours that script files may name instead of writing their values.
#pragma once

#include "containers/qel_robin_hood_table.h"
#include "marrun_color.h"

#include <memory>
#include <string>
#include <string_view>

class CNamedColorDatabase
{
public:
    // The colour of the name (names compare exactly), or the default colour, opaque white.
    const CMarrunColor& FindColor(std::string_view name) const;
    // A name already held keeps its colour object, so references to it stay valid, and takes the new colour.
    void SetColor(std::string_view name, const CMarrunColor& color);

private:
    CQelUnorderedMap<std::string, std::unique_ptr<CMarrunColor>> m_Colors;
    CMarrunColor m_DefaultColor;
};

// The process-wide table, or null while the game databases do not hold one.
CNamedColorDatabase* GetNamedColorDatabase();
// The owner of the table installs it here and removes it (null) before it deletes the table.
void SetNamedColorDatabase(CNamedColorDatabase* database);
