// The tool UI kit's manager of dockable panels, in least form: the context owns one from its construction.
#pragma once

class CQelGuiContext;

class CQelGuiDockableManager
{
public:
    explicit CQelGuiDockableManager(CQelGuiContext* context) : m_Context(context) {}

    CQelGuiContext* GetContext() const { return m_Context; }

private:
    CQelGuiContext* m_Context;
};
