#include "qel_mouse.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "qel_cursor_file.h"
#include "qel_window.h"

#include <SDL.h>

#include <algorithm>

namespace
{
// Bigger cursor files are refused before they are read.
constexpr int64_t MAX_CURSOR_FILE_BYTES = 8 * 1024 * 1024;

const SQelCursor* g_RequestedCursor = nullptr;

SMouseButtonPositions ButtonPositions(int32_t button, int32_t x, int32_t y)
{
    SMouseButtonPositions positions;
    CVector2i* slots[] = {&positions.m_Left, &positions.m_Right, &positions.m_Middle};
    *slots[button] = {x, y};
    return positions;
}

SDL_Cursor* CreateSdlCursor(const SCursorImage& image)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.m_Rgba.data()), image.m_Width, image.m_Height, 32,
                                           image.m_Width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.m_HotspotX, image.m_HotspotY);
    SDL_FreeSurface(surface);
    return cursor;
}

SQelCursor* CreateArrowCursor()
{
    SQelCursor* cursor = new SQelCursor();
    cursor->m_IsArrow = true;
    // Without a video driver that has cursors SDL makes none; the handle then stands for "the arrow" alone.
    if (SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW))
        cursor->m_Frames.push_back(arrow);
    cursor->m_StepFrames.push_back(0);
    cursor->m_StepMilliseconds.push_back(0);
    return cursor;
}

// Reads and decodes a cursor file of the virtual file system; null with the reason when it cannot be used.
SQelCursor* LoadCursorFile(const std::string& name, std::string& reason)
{
    ScopedVfsFile file(name, VFS_MODE_READ);
    if (!file.IsOpen())
    {
        reason = "cannot open the file";
        return nullptr;
    }
    CQelArray<uint8_t> bytes;
    if (!file.ReadAll(bytes))
    {
        reason = "cannot read the file";
        return nullptr;
    }
    if (bytes.GetSize() > MAX_CURSOR_FILE_BYTES)
    {
        reason = "file too large for a cursor";
        return nullptr;
    }
    SCursorFile decoded;
    if (!DecodeCursorFile(bytes.GetData(), static_cast<size_t>(bytes.GetSize()), decoded, reason))
        return nullptr;

    SQelCursor* cursor = new SQelCursor();
    for (const SCursorImage& image : decoded.m_Frames)
    {
        SDL_Cursor* frame = CreateSdlCursor(image);
        if (!frame)
        {
            reason = std::string("the system made no cursor of it: ") + SDL_GetError();
            for (SDL_Cursor* made : cursor->m_Frames)
                SDL_FreeCursor(made);
            delete cursor;
            return nullptr;
        }
        cursor->m_Frames.push_back(frame);
    }
    cursor->m_StepFrames = std::move(decoded.m_StepFrames);
    cursor->m_StepMilliseconds = std::move(decoded.m_StepMilliseconds);
    return cursor;
}

void FreeCursor(SQelCursor* cursor)
{
    if (!cursor)
        return;
    if (g_RequestedCursor == cursor)
        g_RequestedCursor = nullptr;
    for (SDL_Cursor* frame : cursor->m_Frames)
    {
        // SDL falls back to its default cursor when the current one is freed.
        SDL_FreeCursor(frame);
    }
    delete cursor;
}
}  // namespace

// CMouse -----------------------------------------------------------------------------------------------------------

CMouse::~CMouse() = default;

bool CMouse::OnMouseEvent(int32_t kind, int32_t a, int32_t b)
{
    switch (kind)
    {
    case MOUSE_EVENT_WHEEL:
        m_LastWheelStep = b;
        m_WheelTotal += b;
        m_WheelMoved = true;
        m_Wheel.NotifyObservers([b](CMouseWheelObserver* observer) { observer->OnMouseWheel(b); });
        break;
    case MOUSE_EVENT_PRESS_LEFT:
    case MOUSE_EVENT_PRESS_RIGHT:
    case MOUSE_EVENT_PRESS_MIDDLE:
    {
        const int32_t button = kind - MOUSE_EVENT_PRESS_LEFT;
        bool* down[] = {&m_LeftDown, &m_RightDown, &m_MiddleDown};
        *down[button] = true;
        const SMouseButtonPositions positions = ButtonPositions(button, a, b);
        NotifyObservers(
            [&positions](CMouseButtonPressedObserver* observer) { observer->OnMouseButtonPressed(positions); });
        break;
    }
    case MOUSE_EVENT_RELEASE_LEFT:
    case MOUSE_EVENT_RELEASE_RIGHT:
    case MOUSE_EVENT_RELEASE_MIDDLE:
    {
        const int32_t button = kind - MOUSE_EVENT_RELEASE_LEFT;
        bool* down[] = {&m_LeftDown, &m_RightDown, &m_MiddleDown};
        *down[button] = false;
        const SMouseButtonPositions positions = ButtonPositions(button, a, b);
        m_Released.NotifyObservers(
            [&positions](CMouseButtonReleasedObserver* observer) { observer->OnMouseButtonReleased(positions); });
        break;
    }
    case MOUSE_EVENT_DOUBLE_CLICK_LEFT:
    case MOUSE_EVENT_DOUBLE_CLICK_RIGHT:
    case MOUSE_EVENT_DOUBLE_CLICK_MIDDLE:
    {
        const SMouseButtonPositions positions = ButtonPositions(kind - MOUSE_EVENT_DOUBLE_CLICK_LEFT, a, b);
        m_DoubleClick.NotifyObservers(
            [&positions](CMouseDoubleClickObserver* observer) { observer->OnMouseDoubleClick(positions); });
        break;
    }
    case MOUSE_EVENT_RELATIVE_MOTION: SetRelativeMotion(a, b); break;
    default: return false;
    }
    m_InputThisFrame = true;
    return true;
}

CVector2i CMouse::Clamped(int32_t x, int32_t y) const
{
    return {std::clamp(x, 0, std::max(0, m_MaxX)), std::clamp(y, 0, std::max(0, m_MaxY))};
}

void CMouse::SetPosition(int32_t x, int32_t y)
{
    m_Position = Clamped(x, y);
}

void CMouse::SetBounds(int32_t width, int32_t height)
{
    m_MaxX = width;
    m_MaxY = height;
}

void CMouse::ClampPosition()
{
    m_Position = Clamped(m_Position.x, m_Position.y);
}

void CMouse::NotifyMoved(int32_t x, int32_t y)
{
    m_Moved.NotifyObservers([x, y](CMouseMovedObserver* observer) { observer->OnMouseMoved(x, y); });
}

// SQelCursor -------------------------------------------------------------------------------------------------------

SDL_Cursor* SQelCursor::GetFrameAt(uint64_t milliseconds) const
{
    if (m_Frames.empty() || m_StepFrames.empty())
        return nullptr;
    uint64_t cycle = 0;
    for (int32_t duration : m_StepMilliseconds)
        cycle += static_cast<uint64_t>(std::max(0, duration));
    size_t step = 0;
    if (cycle != 0)
    {
        uint64_t within = milliseconds % cycle;
        while (step + 1 < m_StepFrames.size() && within >= static_cast<uint64_t>(std::max(0, m_StepMilliseconds[step])))
        {
            within -= static_cast<uint64_t>(std::max(0, m_StepMilliseconds[step]));
            ++step;
        }
    }
    const int32_t frame = m_StepFrames[step];
    return frame >= 0 && static_cast<size_t>(frame) < m_Frames.size() ? m_Frames[frame] : nullptr;
}

const SQelCursor* GetRequestedCursor()
{
    return g_RequestedCursor;
}

void ApplyRequestedCursor()
{
    if (!g_RequestedCursor)
        return;
    if (SDL_Cursor* frame = g_RequestedCursor->GetFrameAt(SDL_GetTicks64()))
    {
        if (SDL_GetCursor() != frame)
            SDL_SetCursor(frame);
    }
}

// CQelMouse --------------------------------------------------------------------------------------------------------

CQelMouse::~CQelMouse()
{
    FreeCursors();
}

void CQelMouse::FreeCursors()
{
    for (SQelCursor*& cursor : m_Cursors)
    {
        FreeCursor(cursor);
        cursor = nullptr;
    }
}

const SQelCursor* CQelMouse::GetCursorHandle(int32_t index) const
{
    if (index < 0 || index >= MOUSE_CURSOR_COUNT)
        return nullptr;
    return m_Cursors[index];
}

void CQelMouse::SetCursor(int32_t index)
{
    const SQelCursor* cursor = GetCursorHandle(index);
    if (!cursor || index == m_CurrentCursor)
        return;
    m_CurrentCursor = index;
    g_RequestedCursor = cursor;
    ApplyRequestedCursor();
}

void CQelMouse::ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

const char* CQelMouse::SetRelativeMode(bool relative)
{
    if (SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) != 0)
        return SDL_GetError();
    return nullptr;
}

bool CQelMouse::IsRelativeMode()
{
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void CQelMouse::WarpTo(int32_t x, int32_t y)
{
    if (m_Mode != MOUSE_MODE_NORMAL)
    {
        m_Position = {x, y};
        return;
    }
    CQelWindow* window = CQelWindow::Get();
    if (window && window->GetNativeWindow())
        SDL_WarpMouseInWindow(window->GetNativeWindow(), x, y);
}

void CQelMouse::LoadCursors(const std::vector<std::string>& names)
{
    FreeCursors();
    for (int32_t index = 0; index < MOUSE_CURSOR_COUNT; ++index)
    {
        const std::string name = static_cast<size_t>(index) < names.size() ? names[index] : std::string();
        if (name.empty() || !VfsExists(name.c_str()))
        {
            m_Cursors[index] = CreateArrowCursor();
            continue;
        }
        std::string reason;
        m_Cursors[index] = LoadCursorFile(name, reason);
        if (!m_Cursors[index])
        {
            std::string path;
            if (!VfsGetRealPath(name.c_str(), path))
                path = name;
            QEL_LOG_ERROR("Error loading cursor: %s", path.c_str());
            QEL_LOG_DEBUG("Cursor file %s: %s", name.c_str(), reason.c_str());
            m_Cursors[index] = CreateArrowCursor();
        }
    }
}

bool CQelMouse::UpdatePosition()
{
    if (m_Mode != MOUSE_MODE_NORMAL)
        return false;
    m_InputThisFrame = false;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    m_Motion = {x - m_Position.x, y - m_Position.y};
    const bool moved = HasMoved();
    if (moved)
        NotifyMoved(x, y);
    m_Position = Clamped(x, y);
    if (m_WheelMoved)
        m_WheelMoved = false;
    else
        m_LastWheelStep = 0;
    m_PositionPolled = true;
    return moved;
}

CVector2i CQelMouse::GetPosition()
{
    if (m_Mode == MOUSE_MODE_VIRTUAL)
        return m_Position;
    if (m_Mode == MOUSE_MODE_AWAY)
        return {-100, -100};
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    return {x, y};
}

CVector2i CQelMouse::GetGlobalPosition()
{
    if (m_Mode != MOUSE_MODE_NORMAL)
        return {};
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
}
