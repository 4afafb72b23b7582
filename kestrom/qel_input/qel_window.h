// The process-wide view of the program's operating-system window: which SDL window it is, its client size and
// whether the program is active. Main thread only.
#pragma once

#include "math/qel_vector.h"

struct SDL_Window;

class CQelWindow
{
public:
    // Made on first use; deleted by the shutdown (DestroyGlobal).
    static CQelWindow* GetOrCreate();
    // Null when no one made it yet.
    static CQelWindow* Get();
    static void DestroyGlobal();

    CQelWindow(const CQelWindow&) = delete;
    CQelWindow& operator=(const CQelWindow&) = delete;
    virtual ~CQelWindow();

    virtual void SetNativeWindow(SDL_Window* window);
    virtual SDL_Window* GetNativeWindow() const;
    virtual bool IsActive() const;
    virtual void SetActive(bool active);
    // The native window's client size; (0, 0) without one.
    virtual CVector2i GetSize() const;

private:
    CQelWindow() = default;
};
