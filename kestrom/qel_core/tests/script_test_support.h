// Shared pieces of the script reader and writer tests: writing into memory in either form, reading from exact
// memory buffers, keyword ids by text, and a save-like object tree that uses every kind of member.
#pragma once

#include "containers/qel_array.h"
#include "files/file.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "parser_test_files.h"

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace scripttest
{
inline int32_t Key(const char* text)
{
    return LookupKeywordToken(text);
}

// Everything a writer puts into a memory file of the given mode.
inline std::string Write(int32_t mode, const std::function<void(CWriter&)>& write)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, mode, 1, false);
    CWriter writer(&file);
    write(writer);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

inline std::string WriteObject(int32_t mode, const CPersistent& object, int32_t depth = -1)
{
    return Write(mode, [&](CWriter& writer) {
        writer.SetDepth(depth);
        object.Write(writer);
    });
}

// A reader over exactly the given bytes, text or binary, with its lexer and file.
class CScriptSource
{
public:
    CScriptSource(const std::string& bytes, bool binary, const char* name = "test.txt") : m_File(bytes)
    {
        m_File.Get()->SetName(name);
        if (binary)
            m_Lexer = std::make_unique<CBinLexer>(m_File.Get());
        else
            m_Lexer = std::make_unique<CTextLexer>(m_File.Get());
        m_Reader = std::make_unique<CReader>(m_Lexer.get(), false);
    }

    CReader& Reader() { return *m_Reader; }
    CLexer& Lexer() { return *m_Lexer; }

private:
    CExactMemoryFile m_File;
    std::unique_ptr<CLexer> m_Lexer;
    std::unique_ptr<CReader> m_Reader;
};

inline std::string ReadDataFile(const std::string& name)
{
    std::ifstream stream(std::string(DRAVIK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
}

// One unit of a save: a member of every kind the writer has.
struct STestUnit : public CPersistent
{
    int32_t m_Id = 0;
    std::string m_Name;
    uint32_t m_Flags = 0;
    CFixedPoint m_Strength;
    float m_Morale = 0.0f;
    bool m_Active = false;
    int32_t m_Type = 0;
    float m_Color[3] = {0, 0, 0};
    float m_Position[3] = {0, 0, 0};
    int32_t m_Size[2] = {0, 0};
    float m_Offset[4] = {0, 0, 0, 0};
    float m_Scale[4] = {0, 0, 0, 0};
    std::string m_Custom;
    CQelArray<uint8_t> m_Data;

    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyToken(Key("id"));
        writer.WriteInt(m_Id);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyTokenString(Key("name"), m_Name);
        writer.WriteKeyToken(Key("flags"));
        writer.WriteUnsigned(m_Flags);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(Key("strength"));
        writer.WriteFixedPoint(m_Strength);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(Key("morale"));
        writer.WriteFloat(m_Morale);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(Key("active"));
        writer.WriteBool(m_Active);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteTokenAssignment(Key("type"), m_Type);
        writer.WriteKeyToken(Key("color"));
        writer.WriteHsvColor(m_Color[0], m_Color[1], m_Color[2]);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(Key("position"));
        writer.WriteFloat3(m_Position);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteIntList(Key("size"), m_Size, 2);
        writer.WriteKeyToken(Key("offset"));
        writer.WriteFloat4(m_Offset);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(Key("scale"));
        writer.WriteFloat4Block(m_Scale);
        writer.WriteKeyString("custom_key");
        writer.WriteString(m_Custom);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        if (!m_Data.IsEmpty())
            writer.WriteData(m_Data.GetData(), static_cast<uint32_t>(m_Data.GetSize()));
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == Key("id"))
            return reader.GetIntValue(m_Id);
        if (key == Key("name"))
            return reader.GetStringValue(m_Name);
        if (key == Key("flags"))
            return reader.GetUnsignedValue(m_Flags);
        if (key == Key("strength"))
            return reader.GetInt64Value(m_Strength);
        if (key == Key("morale"))
            return reader.GetFloatValue(m_Morale);
        if (key == Key("active"))
            return reader.GetBoolValue(m_Active);
        if (key == Key("type"))
        {
            m_Type = reader.GetValue().m_Type;
            return true;
        }
        if (key == Key("color"))
        {
            reader.ReadColor3(m_Color);
            return true;
        }
        if (key == Key("position"))
        {
            reader.ReadFloat3(m_Position);
            return true;
        }
        if (key == Key("size"))
        {
            reader.ReadInt2(m_Size);
            return true;
        }
        if (key == Key("offset"))
        {
            reader.ReadFloat4(m_Offset);
            return true;
        }
        if (key == Key("scale"))
        {
            reader.ReadFloat4(m_Scale);
            return true;
        }
        if (key == SCRIPT_TOKEN_DATA)
        {
            reader.ReadData(m_Data);
            return true;
        }
        if (std::string(reader.GetKey().GetText()) == "custom_key")
            return reader.GetStringValue(m_Custom);
        return CPersistent::ReadMember(reader, key);
    }
};

struct STestUnitList : public CPersistent
{
    std::vector<std::unique_ptr<STestUnit>> m_Units;

    void WriteMembers(CWriter& writer) const override
    {
        for (const auto& unit : m_Units)
        {
            writer.WriteKeyToken(Key("unit"));
            unit->Write(writer);
        }
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key != Key("unit"))
            return CPersistent::ReadMember(reader, key);
        m_Units.push_back(std::make_unique<STestUnit>());
        return m_Units.back()->Read(reader);
    }
};

// A save-like file: members at the top without braces, and a list of units.
struct STestSave : public CPersistent
{
    int32_t m_Version = 0;
    std::string m_Name;
    STestUnitList m_Units;
    int32_t m_AfterReads = 0;

    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyToken(Key("version"));
        writer.WriteInt(m_Version);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyTokenString(Key("name"), m_Name);
        writer.WriteKeyToken(Key("units"));
        m_Units.Write(writer);
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == Key("version"))
            return reader.GetIntValue(m_Version);
        if (key == Key("name"))
            return reader.GetStringValue(m_Name);
        if (key == Key("units"))
            return m_Units.Read(reader);
        return CPersistent::ReadMember(reader, key);
    }

    void AfterRead() override { ++m_AfterReads; }
};

// The save of the golden text file.
inline void FillTestSave(STestSave& save)
{
    save.m_Version = 3;
    save.m_Name = "Test \"save\" C:\\games";
    auto unit = std::make_unique<STestUnit>();
    unit->m_Id = 1;
    unit->m_Name = "Guard \"A\"";
    unit->m_Flags = 4000000000u;
    unit->m_Strength = CFixedPoint::FromRaw(1500);
    unit->m_Morale = 0.25f;
    unit->m_Active = true;
    unit->m_Type = Key("unit");
    unit->m_Color[0] = 1.0f;
    unit->m_Position[0] = 1.5f;
    unit->m_Position[1] = -2.0f;
    unit->m_Position[2] = 0.125f;
    unit->m_Size[0] = 3;
    unit->m_Size[1] = 4;
    const float offset[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::copy(offset, offset + 4, unit->m_Offset);
    const float scale[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::copy(scale, scale + 4, unit->m_Scale);
    unit->m_Custom = "value with \\ backslash";
    for (char c : std::string("hello"))
        unit->m_Data.Add(static_cast<uint8_t>(c));
    save.m_Units.m_Units.push_back(std::move(unit));

    auto second = std::make_unique<STestUnit>();
    second->m_Id = -7;
    second->m_Name = "";
    second->m_Strength = CFixedPoint::FromRaw(-250);
    second->m_Morale = -0.001f;
    second->m_Type = Key("owner");
    second->m_Color[1] = 1.0f;
    second->m_Color[2] = 1.0f;
    second->m_Position[2] = 1000000.0f;
    second->m_Size[0] = -1;
    second->m_Custom = "tab\there";
    save.m_Units.m_Units.push_back(std::move(second));

    auto third = std::make_unique<STestUnit>();
    third->m_Id = 3;
    third->m_Name = "Third";
    third->m_Strength = CFixedPoint::FromRaw(3000);
    third->m_Flags = 7;
    third->m_Type = Key("list");
    save.m_Units.m_Units.push_back(std::move(third));
}
}  // namespace scripttest
