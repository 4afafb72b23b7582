#include "files/virtualfilesystem.h"
#include "qel_telemetry_batch.h"
#include "qel_testing.h"
#include "yund_telemetry.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

class CTelemetryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_User.GetPath().string().c_str()));
    }
    void TearDown() override { VfsShutdown(); }

    // Every line of the log, each parsed back; a line that is not JSON fails the test.
    std::vector<JsonPtr> ReadEvents() const
    {
        std::vector<JsonPtr> events;
        std::istringstream lines(ReadRealFile(m_User.GetPath() / YUND_TELEMETRY_LOG_PATH));
        std::string line;
        while (std::getline(lines, line))
        {
            JsonPtr parsed(cJSON_Parse(line.c_str()), &cJSON_Delete);
            EXPECT_TRUE(parsed && cJSON_IsObject(parsed.get())) << "not a JSON object: " << line;
            if (parsed)
                events.push_back(std::move(parsed));
        }
        return events;
    }

    static std::string Text(const cJSON* object, const char* key)
    {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
        return cJSON_IsString(item) ? item->valuestring : "<missing>";
    }

    // The pairs of an event's "fields" in their order.
    static std::vector<std::pair<std::string, std::string>> Fields(const cJSON* event)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const cJSON* field = nullptr;
        cJSON_ArrayForEach(field, cJSON_GetObjectItemCaseSensitive(event, "fields"))
            out.emplace_back(field->string, cJSON_IsString(field) ? field->valuestring : "<not text>");
        return out;
    }

    CScopedTempDir m_User{"dravik_telemetry"};
    CScopedRecordingLogger m_Log;
};
}

TEST_F(CTelemetryTest, BatchIsWrittenAsOneJsonLineAnEventInOrderAndEmptied)
{
    STelemetryBatch batch(0);
    AddTelemetryEventField(batch, "dropped", "no event yet");
    AddTelemetryEvent(batch, "startup_timer");
    AddTelemetryEventField(batch, "variant", "");
    AddTelemetryEventField(batch, "seconds", "4.5");
    AddTelemetryEvent(batch, "language");
    AddTelemetryEventField(batch, "variant", "steam");
    for (int i = 1; i <= 12; ++i)
        AddTelemetryEventField(batch, ("k" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    EXPECT_EQ(batch.m_Events.back().m_PairCount, 12);
    AddTelemetryEvent(batch, "no_variant");
    AddTelemetryEventField(batch, "a", "b");

    SendTelemetryBatch(batch);
    EXPECT_TRUE(batch.m_Events.empty());
    SendTelemetryBatch(batch);  // an empty batch writes nothing

    // The batch can be refilled; a later send appends.
    AddTelemetryEvent(batch, "dlc");
    AddTelemetryEventField(batch, "variant", "v");
    FlushAndFreeTelemetryBatch(batch);

    const std::vector<JsonPtr> events = ReadEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(Text(events[0].get(), "event"), "startup_timer");
    EXPECT_EQ(Text(events[0].get(), "variant"), "");
    EXPECT_EQ(Fields(events[0].get()),
              (std::vector<std::pair<std::string, std::string>>{{"variant", ""}, {"seconds", "4.5"}}));

    EXPECT_EQ(Text(events[1].get(), "event"), "language");
    EXPECT_EQ(Text(events[1].get(), "variant"), "steam");
    const auto languageFields = Fields(events[1].get());
    ASSERT_EQ(languageFields.size(), 12u);  // the 13th pair was dropped
    EXPECT_EQ(languageFields.back(), (std::pair<std::string, std::string>{"k11", "11"}));

    EXPECT_EQ(Text(events[2].get(), "event"), "no_variant");
    EXPECT_EQ(Text(events[2].get(), "variant"), "");
    EXPECT_EQ(Text(events[3].get(), "event"), "dlc");
    EXPECT_EQ(Text(events[3].get(), "variant"), "v");
    EXPECT_TRUE(m_Log.GetLines().empty()) << m_Log.GetText();
}

TEST_F(CTelemetryTest, OddTextStaysValidJson)
{
    const std::string longNonAscii = std::string(126, 'x') + "\xC3\xA9";  // "é" would straddle the 127-byte cut
    const struct
    {
        const char* m_Value;
        std::string m_Logged;
    } kCases[] = {
        {"say \"hi\"\\", "say \"hi\"\\"},
        {"two\nlines\r\tand\x01", "two\nlines\r\tand\x01"},
        {"Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB2",
         "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB2"},
        {"bad\xFF\xC3(", "bad?\?("},
        {longNonAscii.c_str(), std::string(126, 'x')},
    };
    STelemetryBatch batch(7);
    for (const auto& testCase : kCases)
    {
        AddTelemetryEvent(batch, "mod\"\n\xFE");
        AddTelemetryEventField(batch, "variant", testCase.m_Value);
        AddTelemetryEventField(batch, testCase.m_Value, "key");
    }
    SendTelemetryBatch(batch);

    const std::vector<JsonPtr> events = ReadEvents();
    ASSERT_EQ(events.size(), std::size(kCases));
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(events[i].get(), "event"), "mod\"\n?");
        EXPECT_EQ(Text(events[i].get(), "variant"), kCases[i].m_Logged);
        const auto fields = Fields(events[i].get());
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[1].first, kCases[i].m_Logged);
    }
}

TEST_F(CTelemetryTest, UnwritableLogIsReportedNotCrashed)
{
    VfsShutdown();
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));  // no write folder now
    STelemetryBatch batch(0);
    AddTelemetryEvent(batch, "oos");
    AddTelemetryEventField(batch, "variant", "");
    SendTelemetryBatch(batch);
    EXPECT_TRUE(batch.m_Events.empty());
    EXPECT_TRUE(m_Log.Contains("Could not write 1 telemetry events")) << m_Log.GetText();
}
