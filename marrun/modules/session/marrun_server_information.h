// What a host tells joining machines about its game: public or private, name, server id and the enabled DLC, and the
// command that carries it.
#pragma once

#include "containers/qel_array.h"
#include "marrun_command.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

constexpr uint8_t MARRUN_SERVER_PRIVATE = 1;
constexpr uint8_t MARRUN_SERVER_PUBLIC = 2;

constexpr int32_t MARRUN_TOKEN_NAME = 27;
constexpr int32_t MARRUN_TOKEN_TYPE = 225;
constexpr int32_t MARRUN_TOKEN_ID = 11;
constexpr int32_t MARRUN_TOKEN_DLC_ENABLED = 1479;
constexpr int32_t MARRUN_TOKEN_DATA = 240;

class CMarrunServerInformation : public CPersistent
{
public:
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    uint8_t m_Type = 0;
    std::string m_Name;
    std::string m_Id;
    CQelArray<std::string> m_EnabledDlc;
};

class CServerInformationCommand : public CMarrunCommandHelper<CServerInformationCommand, 12252>
{
public:
    CServerInformationCommand() : CMarrunCommandHelper(MARRUN_COMMAND_ALWAYS_AND_RECORDABLE) {}

    // Only the host describes the game: a copy from any other machine is refused.
    bool IsValid(std::string* reason) const override;
    // Makes the carried information the session's, with its DLC list as the enabled-DLC set.
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    CMarrunServerInformation m_Information;
};
