// Reading a save-like script through CReader, in its text and its binary form. Both forms hold the same
// objects, so the save_MB/s counter (text-form megabytes per second) compares the forms directly.
#include "containers/qel_array.h"
#include "files/file.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kUnits = 140000;

struct SKeys
{
    int32_t m_Unit = LookupKeywordToken("unit");
    int32_t m_Id = LookupKeywordToken("id");
    int32_t m_Name = LookupKeywordToken("name");
    int32_t m_Owner = LookupKeywordToken("owner");
    int32_t m_Type = LookupKeywordToken("type");
    int32_t m_Strength = LookupKeywordToken("strength");
    int32_t m_Morale = LookupKeywordToken("morale");
    int32_t m_Active = LookupKeywordToken("active");
    int32_t m_Position = LookupKeywordToken("position");
    int32_t m_History = LookupKeywordToken("history");
    int32_t m_Flags = LookupKeywordToken("flags");
    int32_t m_Date = LookupKeywordToken("date");
    int32_t m_Value = LookupKeywordToken("value");
    int32_t m_Size = LookupKeywordToken("size");
};

const SKeys& Keys()
{
    static const SKeys keys;
    return keys;
}

// One unit of a save: numbers, texts, flags, a one-line list and a nested block.
struct SBenchUnit : public CPersistent
{
    int32_t m_Id = 0;
    std::string m_Name;
    int32_t m_Owner = 0;
    CFixedPoint m_Strength;
    float m_Morale = 0.0f;
    bool m_Active = false;
    float m_Position[3] = {0, 0, 0};
    int32_t m_Size[2] = {0, 0};
    uint32_t m_Flags = 0;
    CFixedPoint m_Value;

    void WriteMembers(CWriter& writer) const override
    {
        const SKeys& keys = Keys();
        writer.WriteKeyToken(keys.m_Id);
        writer.WriteInt(m_Id);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyTokenString(keys.m_Name, m_Name);
        writer.WriteTokenAssignment(keys.m_Type, m_Owner);
        writer.WriteKeyToken(keys.m_Strength);
        writer.WriteFixedPoint(m_Strength);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(keys.m_Morale);
        writer.WriteFloat(m_Morale);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(keys.m_Active);
        writer.WriteBool(m_Active);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(keys.m_Position);
        writer.WriteFloat3(m_Position);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteIntList(keys.m_Size, m_Size, 2);
        writer.WriteKeyToken(keys.m_History);
        writer.OpenBlock();
        writer.WriteKeyToken(keys.m_Flags);
        writer.WriteUnsigned(m_Flags);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyToken(keys.m_Value);
        writer.WriteFixedPoint(m_Value);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.CloseBlock();
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const SKeys& keys = Keys();
        if (key == keys.m_Id)
            return reader.GetIntValue(m_Id);
        if (key == keys.m_Name)
            return reader.GetStringValue(m_Name);
        if (key == keys.m_Type)
        {
            m_Owner = reader.GetValue().m_Type;
            return true;
        }
        if (key == keys.m_Strength)
            return reader.GetInt64Value(m_Strength);
        if (key == keys.m_Morale)
            return reader.GetFloatValue(m_Morale);
        if (key == keys.m_Active)
            return reader.GetBoolValue(m_Active);
        if (key == keys.m_Position)
        {
            reader.ReadFloat3(m_Position);
            return true;
        }
        if (key == keys.m_Size)
        {
            reader.ReadInt2(m_Size);
            return true;
        }
        if (key == keys.m_History)
            return m_History.Read(reader);
        if (key == keys.m_Flags)
            return reader.GetUnsignedValue(m_Flags);
        if (key == keys.m_Value)
            return reader.GetInt64Value(m_Value);
        return CPersistent::ReadMember(reader, key);
    }

    // The nested block reads its members into the same unit.
    struct SHistory : public CPersistent
    {
        SBenchUnit* m_Unit = nullptr;
        bool ReadMember(CReader& reader, int32_t key) override { return m_Unit->ReadMember(reader, key); }
    } m_History;

    SBenchUnit() { m_History.m_Unit = this; }
};

// The save: a version and many units, each read into the same scratch unit so that only reading is measured.
struct SBenchSave : public CPersistent
{
    std::vector<SBenchUnit> m_Units;
    SBenchUnit m_Scratch;
    int64_t m_UnitsRead = 0;
    int64_t m_Checksum = 0;

    void WriteMembers(CWriter& writer) const override
    {
        for (const SBenchUnit& unit : m_Units)
        {
            writer.WriteKeyToken(Keys().m_Unit);
            unit.Write(writer);
        }
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key != Keys().m_Unit)
            return CPersistent::ReadMember(reader, key);
        const bool read = m_Scratch.Read(reader);
        ++m_UnitsRead;
        m_Checksum += m_Scratch.m_Id + m_Scratch.m_Strength.GetRaw() + static_cast<int64_t>(m_Scratch.m_Flags);
        return read;
    }
};

const SBenchSave& MakeSave()
{
    static const SBenchSave save = [] {
        SBenchSave made;
        std::mt19937 random(5);
        const int32_t owners[] = {Keys().m_Owner, Keys().m_Unit, Keys().m_Date, Keys().m_Value};
        made.m_Units.resize(kUnits);
        for (int32_t i = 0; i < kUnits; ++i)
        {
            SBenchUnit& unit = made.m_Units[static_cast<size_t>(i)];
            unit.m_Id = i;
            unit.m_Name = "Regiment of the " + std::to_string(random() % 5000) + "th \"banner\"";
            unit.m_Owner = owners[random() % 4];
            unit.m_Strength = CFixedPoint::FromRaw(static_cast<int64_t>(random() % 2000000) - 1000000);
            unit.m_Morale = static_cast<float>(random() % 1000) / 1000.0f;
            unit.m_Active = random() % 2 == 0;
            for (float& coordinate : unit.m_Position)
                coordinate = static_cast<float>(random() % 1000000) / 1000.0f;
            unit.m_Size[0] = static_cast<int32_t>(random() % 100);
            unit.m_Size[1] = static_cast<int32_t>(random() % 100);
            unit.m_Flags = static_cast<uint32_t>(random());
            unit.m_Value = CFixedPoint::FromRaw(static_cast<int64_t>(random() % 100000));
        }
        return made;
    }();
    return save;
}

std::string WriteSave(int32_t mode)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, mode, 1, false);
    CWriter writer(&file);
    writer.SetDepth(-1);
    MakeSave().Write(writer);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

const std::string& TextSave()
{
    static const std::string text = WriteSave(FILE_MODE_TEXT);
    return text;
}

const std::string& BinarySave()
{
    static const std::string binary = WriteSave(FILE_MODE_RAW);
    return binary;
}

std::unique_ptr<CLexer> MakeLexer(CMemoryFile& file, bool binary)
{
    if (binary)
        return std::make_unique<CBinLexer>(&file);
    return std::make_unique<CTextLexer>(&file);
}

void ReadSave(benchmark::State& state, const std::string& bytes, bool binary)
{
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    int64_t units = 0;
    for (auto _ : state)
    {
        CMemoryFile file(buffer.data(), static_cast<int32_t>(buffer.size()));
        const std::unique_ptr<CLexer> lexer = MakeLexer(file, binary);
        CReader reader(lexer.get(), false);
        SBenchSave save;
        if (!save.Read(reader))
            state.SkipWithError("the save did not read back");
        units = save.m_UnitsRead;
        benchmark::DoNotOptimize(save.m_Checksum);
    }
    if (units != kUnits)
        state.SkipWithError("not every unit was read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["form_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["save_MB/s"] =
        benchmark::Counter(static_cast<double>(TextSave().size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The lexer alone over the same bytes: what is left of the time is the reader's.
void LexSave(benchmark::State& state, const std::string& bytes, bool binary)
{
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    int64_t tokens = 0;
    for (auto _ : state)
    {
        CMemoryFile file(buffer.data(), static_cast<int32_t>(buffer.size()));
        const std::unique_ptr<CLexer> lexer = MakeLexer(file, binary);
        tokens = 0;
        while (lexer->NextToken())
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["save_MB/s"] =
        benchmark::Counter(static_cast<double>(TextSave().size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LexTextSave(benchmark::State& state)
{
    LexSave(state, TextSave(), false);
}

void BM_LexBinarySave(benchmark::State& state)
{
    LexSave(state, BinarySave(), true);
}

void BM_ReadTextSave(benchmark::State& state)
{
    ReadSave(state, TextSave(), false);
}

void BM_ReadBinarySave(benchmark::State& state)
{
    ReadSave(state, BinarySave(), true);
}
}  // namespace

BENCHMARK(BM_LexTextSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexBinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinarySave)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
