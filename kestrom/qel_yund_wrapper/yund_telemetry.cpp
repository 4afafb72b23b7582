#include "yund_telemetry.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// Senders on several threads append to the same log.
std::mutex g_TelemetryLogMutex;
std::atomic<bool> g_AutoStandardTelemetry{false};
std::atomic<bool> g_AutoStandardTelemetryLogged{false};
std::atomic<uint64_t> g_LastSendHandle{0};
std::atomic<uint64_t> g_LastAutoStandardHandle{0};

// Length of the well-formed UTF-8 character at text, 0 when the bytes there do not form one.
int Utf8CharLength(const unsigned char* text)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    uint32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        codePoint = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        codePoint = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        codePoint = lead & 0x07;
    }
    else
        return 0;
    for (int i = 1; i < length; ++i)
    {
        // A NUL ends the text here, which also stops a cut character.
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (text[i] & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// A text field of the pair area, read no further than its size even without its NUL.
std::string FieldText(const char* field)
{
    const size_t length = strnlen(field, YUND_TELEMETRY_TEXT_SIZE);
    std::string raw(field, length);
    std::string valid(length + 1, '\0');
    YundMakeValidUtf8(raw.c_str(), valid.data(), static_cast<int>(valid.size()));
    valid.resize(std::strlen(valid.c_str()));
    return valid;
}

std::string ValidText(const char* text)
{
    if (!text)
        return std::string();
    std::string valid(std::strlen(text) + 1, '\0');
    YundMakeValidUtf8(text, valid.data(), static_cast<int>(valid.size()));
    valid.resize(std::strlen(valid.c_str()));
    return valid;
}

// One event as a JSON line: its name, its "variant" (empty when the sender gave none) and its pairs in order.
bool AppendEventLine(std::string& out, const std::string& name, const char* pairArea, int pairCount)
{
    cJSON* object = cJSON_CreateObject();
    if (!object)
        return false;
    cJSON_AddStringToObject(object, "event", name.c_str());
    std::string variant;
    cJSON* fields = cJSON_CreateObject();
    for (int pair = 0; pairArea && pair < pairCount; ++pair)
    {
        const char* key = pairArea + pair * 2 * YUND_TELEMETRY_TEXT_SIZE;
        const std::string keyText = FieldText(key);
        const std::string valueText = FieldText(key + YUND_TELEMETRY_TEXT_SIZE);
        if (keyText == "variant" && variant.empty())
            variant = valueText;
        cJSON_AddStringToObject(fields, keyText.c_str(), valueText.c_str());
    }
    cJSON_AddStringToObject(object, "variant", variant.c_str());
    cJSON_AddItemToObject(object, "fields", fields);
    char* line = cJSON_PrintUnformatted(object);
    cJSON_Delete(object);
    if (!line)
        return false;
    out += line;
    out += '\n';
    cJSON_free(line);
    return true;
}
}

void YundMakeValidUtf8(const char* text, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return;
    int written = 0;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*cursor)
    {
        const int length = Utf8CharLength(cursor);
        const int step = length > 0 ? length : 1;
        // A character that does not fit whole is left out, so a cut never splits one.
        if (written + step >= outSize)
            break;
        if (length > 0)
            std::memcpy(out + written, cursor, static_cast<size_t>(length));
        else
            out[written] = '?';
        written += step;
        cursor += step;
    }
    out[written] = '\0';
}

int Yund_TelemetrySendMulti(uint64_t handle, const char* const* names, int count, const char* const* pairAreas,
                            const int32_t* pairCounts)
{
    g_LastSendHandle.store(handle);
    if (count <= 0 || !names || !pairAreas || !pairCounts)
        return 0;

    std::string lines;
    for (int i = 0; i < count; ++i)
    {
        int pairCount = pairCounts[i];
        if (pairCount < 0 || pairCount > YUND_TELEMETRY_MAX_PAIRS)
        {
            QEL_LOG_ERROR("Telemetry event %d has %d pairs; only 0 to %d are read", i, pairCount,
                          YUND_TELEMETRY_MAX_PAIRS);
            pairCount = pairCount < 0 ? 0 : YUND_TELEMETRY_MAX_PAIRS;
        }
        if (!AppendEventLine(lines, ValidText(names[i]), pairAreas[i], pairCount))
            QEL_LOG_ERROR("Telemetry event %d could not be turned into JSON", i);
    }

    std::lock_guard<std::mutex> lock(g_TelemetryLogMutex);
    ScopedVfsFile file(YUND_TELEMETRY_LOG_PATH, VFS_MODE_APPEND);
    if (!file.IsOpen() || !file.WriteText(lines))
    {
        QEL_LOG_ERROR("Could not write %d telemetry events to %s", count, YUND_TELEMETRY_LOG_PATH);
        return -1;
    }
    return 0;
}

int Yund_AutoStandardTelemetryEnable(uint64_t handle, int enable, int /*flags*/)
{
    g_LastAutoStandardHandle.store(handle);
    g_AutoStandardTelemetry.store(enable != 0);
    if (enable != 0 && !g_AutoStandardTelemetryLogged.exchange(true))
        QEL_LOG_DEBUG(
            "Telemetry: automatic standard telemetry is switched on, but this layer has none of its own to send");
    return 0;
}

bool YundIsAutoStandardTelemetryEnabled()
{
    return g_AutoStandardTelemetry.load();
}

uint64_t YundGetLastTelemetrySendHandle()
{
    return g_LastSendHandle.load();
}

uint64_t YundGetLastAutoStandardTelemetryHandle()
{
    return g_LastAutoStandardHandle.load();
}
