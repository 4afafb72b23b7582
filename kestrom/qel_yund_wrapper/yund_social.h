// The social system's interface over the online-services stand-in: friends, rooms and presence do not exist on
// this machine, which it says once when it starts.
#pragma once

class CYundSocialInterface
{
public:
    void Start();
    void Stop();
    bool IsRunning() const { return m_Running; }

private:
    bool m_Running = false;
};
