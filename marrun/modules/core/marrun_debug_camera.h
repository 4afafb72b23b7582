// The map camera's orientations in a small script file that developers store and restore, and a text report of
// the camera's values.
#pragma once

#include "parser/persistent.h"

#include <string>

class CMarrunCamera;
struct SCameraOrientation;

// Writes and reads a camera's current and target orientations; refers to the camera, owns nothing.
class CDebugCameraPersistent : public CPersistent
{
public:
    // One orientation: "position", "zoom_step", "pitch" and "yaw".
    class COrientationPersistent : public CPersistent
    {
    public:
        explicit COrientationPersistent(SCameraOrientation& orientation) : m_Orientation(orientation) {}
        void WriteMembers(CWriter& writer) const override;
        // A value that is not a finite number is reported and leaves its field as it was.
        bool ReadMember(CReader& reader, int32_t key) override;

    private:
        SCameraOrientation& m_Orientation;
    };

    explicit CDebugCameraPersistent(CMarrunCamera& camera) : m_Camera(camera) {}
    // "orientation" (the current one), then "target".
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

private:
    CMarrunCamera& m_Camera;
};

// One statement "camera" holding both orientations, in the text form. False, with a log line, when the file
// cannot be written.
bool SaveDebugCamera(CMarrunCamera& camera, const std::string& path);
// Sets the orientations that the file's "camera" block gives; the camera shows them from its next update. False
// when the file cannot be read or a statement was malformed (each reported by the reader).
bool LoadDebugCamera(CMarrunCamera& camera, const std::string& path);
// Eight lines: eye, look-at, zoom, zoom step, pitch, yaw and neutral yaw in degrees, near and far planes.
std::string GetCameraReport(CMarrunCamera& camera);
