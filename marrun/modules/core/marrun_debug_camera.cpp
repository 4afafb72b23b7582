#include "marrun_debug_camera.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "marrun_camera.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int32_t TOKEN_POSITION = 76;
constexpr int32_t TOKEN_CAMERA = 104;
constexpr int32_t TOKEN_TARGET = 107;
constexpr int32_t TOKEN_ORIENTATION = 194;
constexpr int32_t TOKEN_PITCH = 277;
constexpr int32_t TOKEN_YAW = 413;
constexpr int32_t TOKEN_ZOOM_STEP = 1228;

constexpr float kRadiansToDegrees = 57.295776f;

// A block value is passed over whole after its report, so its contents are not read as statements of the
// object around it.
bool ReportMalformedValue(CReader& reader)
{
    reader.ReportMalformedToken();
    reader.SkipIfBlock();
    return false;
}

// "pitch" and "yaw" are read as "%f" reads them; a NaN or an infinity would leave the camera without a view.
bool ReadAngle(CReader& reader, float& angle)
{
    float value = 0.0f;
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE ||
        std::sscanf(reader.GetValue().GetText(), "%f", &value) != 1 || !std::isfinite(value))
        return ReportMalformedValue(reader);
    angle = value;
    return true;
}

// The top level of the file: only the "camera" block counts.
class CDebugCameraFile : public CPersistent
{
public:
    explicit CDebugCameraFile(CMarrunCamera& camera) : m_Camera(camera) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key != TOKEN_CAMERA)
        {
            reader.SkipIfBlock();
            return true;
        }
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return ReportMalformedValue(reader);
        return m_Camera.Read(reader);
    }

private:
    CDebugCameraPersistent m_Camera;
};
}  // namespace

void CDebugCameraPersistent::COrientationPersistent::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(TOKEN_POSITION);
    writer.WriteFloat3(m_Orientation.m_LookAt.x, m_Orientation.m_LookAt.y, m_Orientation.m_LookAt.z);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    const struct
    {
        int32_t m_Key;
        float m_Value;
    } kValues[] = {
        {TOKEN_ZOOM_STEP, m_Orientation.m_Zoom},
        {TOKEN_PITCH, m_Orientation.m_Pitch},
        {TOKEN_YAW, m_Orientation.m_Yaw},
    };
    for (const auto& row : kValues)
    {
        writer.WriteKeyToken(row.m_Key);
        writer.WriteFloat(row.m_Value);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    }
}

bool CDebugCameraPersistent::COrientationPersistent::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case TOKEN_POSITION:
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return ReportMalformedValue(reader);
        CVector3f& lookAt = m_Orientation.m_LookAt;
        float values[3] = {lookAt.x, lookAt.y, lookAt.z};
        reader.ReadFloat3(values);
        if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2]))
            return reader.ReportMalformedToken();
        lookAt = {values[0], values[1], values[2]};
        return true;
    }
    case TOKEN_ZOOM_STEP:
    {
        float zoom = m_Orientation.m_Zoom;
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE || !reader.GetFloatValue(zoom) || !std::isfinite(zoom))
            return ReportMalformedValue(reader);
        m_Orientation.m_Zoom = zoom;
        return true;
    }
    case TOKEN_PITCH: return ReadAngle(reader, m_Orientation.m_Pitch);
    case TOKEN_YAW: return ReadAngle(reader, m_Orientation.m_Yaw);
    default: reader.SkipIfBlock(); return true;
    }
}

void CDebugCameraPersistent::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(TOKEN_ORIENTATION);
    COrientationPersistent(m_Camera.GetCurrentOrientation()).Write(writer);
    writer.WriteKeyToken(TOKEN_TARGET);
    COrientationPersistent(m_Camera.GetTargetOrientation()).Write(writer);
}

bool CDebugCameraPersistent::ReadMember(CReader& reader, int32_t key)
{
    SCameraOrientation* orientation = nullptr;
    if (key == TOKEN_ORIENTATION)
        orientation = &m_Camera.GetCurrentOrientation();
    else if (key == TOKEN_TARGET)
        orientation = &m_Camera.GetTargetOrientation();
    else
    {
        reader.SkipIfBlock();
        return true;
    }
    // Read as a block only when it is one; otherwise the statements after it would be taken as its members.
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return ReportMalformedValue(reader);
    COrientationPersistent persistent(*orientation);
    return persistent.Read(reader);
}

bool SaveDebugCamera(CMarrunCamera& camera, const std::string& path)
{
    try
    {
        CArchiveFile file(path, FILE_MODE_TEXT, 1);
        CWriter writer(&file);
        writer.WriteKeyToken(TOKEN_CAMERA);
        CDebugCameraPersistent(camera).Write(writer);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Could not write the debug camera file '%s': %s", path.c_str(),
                      exception.GetDescription().c_str());
        return false;
    }
    return true;
}

bool LoadDebugCamera(CMarrunCamera& camera, const std::string& path)
{
    try
    {
        CArchiveFile file(path, FILE_MODE_TEXT, 0);
        CTextLexer lexer(&file);
        CReader reader(&lexer, false);
        CDebugCameraFile object(camera);
        // Errors inside a block are logged there and do not reach the outer block's result.
        const bool read = object.Read(reader);
        return read && !reader.HasErrorFlag();
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Could not read the debug camera file '%s': %s", path.c_str(),
                      exception.GetDescription().c_str());
        return false;
    }
}

std::string GetCameraReport(CMarrunCamera& camera)
{
    const CCamera& main = camera.GetMainCamera();
    const SCameraOrientation& current = camera.GetCurrentOrientation();
    const double neutralYaw = camera.GetNeutralYaw(current.m_LookAt) * kRadiansToDegrees;
    char line[256];
    std::string report;
    std::snprintf(line, sizeof(line), "camera position: (%.1f, %.1f, %.1f)\n", main.m_Position.x, main.m_Position.y,
                  main.m_Position.z);
    report += line;
    std::snprintf(line, sizeof(line), "camera look-at: (%.1f, %.1f, %.1f)\n", current.m_LookAt.x, current.m_LookAt.y,
                  current.m_LookAt.z);
    report += line;
    std::snprintf(line, sizeof(line), "camera zoom: %.2f\n", current.m_Zoom);
    report += line;
    std::snprintf(line, sizeof(line), "camera zoom-step: %i\n", camera.GetZoomStepIndex());
    report += line;
    std::snprintf(line, sizeof(line), "camera pitch: %.2f\n", current.m_Pitch * kRadiansToDegrees);
    report += line;
    std::snprintf(line, sizeof(line), "camera yaw: %.2f\n", current.m_Yaw * kRadiansToDegrees);
    report += line;
    std::snprintf(line, sizeof(line), "camera neutral yaw: %.2f\n", neutralYaw);
    report += line;
    std::snprintf(line, sizeof(line), "camera znear: %.2f zfar: %.2f\n", main.m_Near, main.m_Far);
    report += line;
    return report;
}
