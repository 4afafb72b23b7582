// A small game state for the save tests: a name in the meta section, numbers and a nested block in the game state
// section.
#pragma once

#include "files/file.h"
#include "marrun_save_format.h"
#include "marrun_savegame_manager.h"
#include "parser/reader.h"
#include "parser/writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace savetest
{
struct STestState : public CPersistent
{
    std::string m_Name;
    int32_t m_Count = 0;
    std::vector<int32_t> m_Items;

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const std::string text = reader.GetKey().GetText();
        if (text == "save_name")
            return reader.GetStringValue(m_Name);
        if (text == "item_count")
            return reader.GetIntValue(m_Count);
        if (text == "items")
        {
            // A block of "item=<n>" statements.
            struct SItems : CPersistent
            {
                std::vector<int32_t>* m_Out;
                bool ReadMember(CReader& inner, int32_t) override
                {
                    int32_t value = 0;
                    if (std::string(inner.GetKey().GetText()) != "item" || !inner.GetIntValue(value))
                        return inner.ReportError("bad item");
                    m_Out->push_back(value);
                    return true;
                }
            } items;
            items.m_Out = &m_Items;
            return items.Read(reader);
        }
        reader.ReportErrorAndSkip("Unknown key");
        return false;
    }

    // The meta section holds the name; the game state section the numbers too.
    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyString("save_name");
        writer.WriteString(m_Name);
        if (!writer.IsBinary())
            writer.GetFile()->WriteString("\n");
        if (writer.GetFile()->GetName() == "meta")
            return;
        writer.WriteKeyString("item_count");
        writer.WriteInt(m_Count);
        if (!writer.IsBinary())
            writer.GetFile()->WriteString("\n");
        writer.WriteKeyString("items");
        writer.OpenBlock();
        for (int32_t item : m_Items)
        {
            writer.WriteKeyString("item");
            writer.WriteInt(item);
            if (!writer.IsBinary())
                writer.GetFile()->WriteString("\n");
        }
        writer.CloseBlock();
    }
};

struct STestDescriptor : public CMarrunSaveGameDescriptorBase
{
    explicit STestDescriptor(const std::string& path = "test.zarn", int64_t time = 0, bool fromCloud = false)
        : CMarrunSaveGameDescriptorBase(path, static_cast<uint64_t>(time), fromCloud)
    {
    }

    std::string m_Name;
    bool ReadMember(CReader& reader, int32_t key) override
    {
        const std::string text = reader.GetKey().GetText();
        if (text == "save_name")
            return reader.GetStringValue(m_Name);
        reader.SkipIfBlock();
        return true;
    }
};

inline STestState MakeState(const std::string& name, int32_t itemCount)
{
    STestState state;
    state.m_Name = name;
    state.m_Count = itemCount;
    for (int32_t index = 0; index < itemCount; ++index)
        state.m_Items.push_back(index * 7 - 3);
    return state;
}

inline std::string ToString(const CQelArray<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

inline void FromString(CQelArray<uint8_t>& bytes, const std::string& text)
{
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
}

// A whole save of the kind as bytes.
inline std::string WriteSaveBytes(const STestState& state, int32_t kind, const std::string& integrity = "integrity")
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    file.SetName("test.zarn");
    if (!NSaveGameHelper::WriteSave(file, kind, integrity, state, 8, 5))
        return std::string();
    return ToString(bytes);
}
}
