// Events and scopes: modifiers, effect localisations and scripted tests. Their game logic comes with their own
// module; here they exist with their constructors and validity tests.
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"

#include <cstdint>
#include <string>

// A set of modifier values; declares no validity test (its null object answers through its own type).
class CModifier : public CPersistent
{
public:
    std::string m_Description;
};

// How an effect is described in a tooltip, in groups of texts.
class CEffectLocalization : public TGameObject<CEffectLocalization>
{
public:
    struct SGroup
    {
        std::string m_Name;
    };

    // Holds the one group "default".
    CEffectLocalization(int32_t index, const std::string& key);
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    CQelArray<SGroup> m_Groups;
};

class CScriptedTest : public TGameObject<CScriptedTest>
{
};
