// The running game's characters and families: the managers that create, list, save and read them. The characters'
// own logic comes with their module and fills these objects in place.
#pragma once

#include "game_manager_interface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCharacter;
class CFamily;

class CFamilyManager final : public CGameManagerInterface
{
public:
    ~CFamilyManager() override;
    // A new family of the country; ids count up from 1.
    CFamily& CreateFamily(const std::string& key, int32_t country);
    // The country's family of the key; null when it has none.
    CFamily* FindFamily(int32_t country, const std::string& key) const;
    // Null for an id that names no family.
    CFamily* GetFamily(int32_t id) const;
    const std::vector<std::unique_ptr<CFamily>>& GetFamilies() const { return m_Families; }

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

private:
    std::vector<std::unique_ptr<CFamily>> m_Families;
};

class CCharacterManager final : public CGameManagerInterface
{
public:
    CCharacterManager();
    ~CCharacterManager() override;
    // A new character in the next slot; ids count up from 1.
    CCharacter& CreateCharacter();
    // Null for an id that names no character.
    CCharacter* GetCharacter(int32_t id) const;
    int32_t GetCharacterCount() const { return static_cast<int32_t>(m_Characters.size()); }

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

private:
    std::vector<std::unique_ptr<CCharacter>> m_Characters;
};
