// Country and world data: regions and areas of the map, country definitions and static modifiers. Their reading and
// game logic come with their own module; here they exist with their constructors, validity tests and the null
// objects they point at.
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"

#include <cstdint>
#include <string>

class CProvince;

class CRegion : public TGameObject<CRegion>
{
public:
    // The null region is keyed (-1, "null").
    CRegion(int32_t index, const std::string& key) : TGameObject<CRegion>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string("null")); }

    bool IsValid() const override { return this != GetNullObject<CRegion>(); }

    CQelArray<int32_t> m_Areas;
};

class CAreaDefinition : public TGameObject<CAreaDefinition>
{
public:
    // The null area is keyed (-1, "null").
    CAreaDefinition(int32_t index, const std::string& key) : TGameObject<CAreaDefinition>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string("null")); }

    bool IsValid() const override { return this != GetNullObject<CAreaDefinition>(); }

    // The region the map files the area under; the null region until then.
    const CRegion* m_Region = GetNullObject<CRegion>();
    CQelArray<int32_t> m_Provinces;
    // The running game's provinces of those ids (null for an id without one); they point into the game state, which
    // rebuilds them and empties them before it is destroyed.
    CQelArray<CProvince*> m_ProvinceObjects;
};

// The static data of a country tag: colours, graphical culture and flags.
class CCountryDefinition : public TGameObject<CCountryDefinition>
{
public:
    CCountryDefinition() = default;

    bool IsValid() const override { return this != GetNullObject<CCountryDefinition>(); }

    // The country file the tag list names for the tag.
    std::string m_File;
};

class CStaticModifier : public TGameObject<CStaticModifier>
{
public:
    CStaticModifier(int32_t index, const std::string& key) : TGameObject<CStaticModifier>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }
};
