// The GUI context in least form: the owner of the GUI factory, the text formatter and the widget settings
// registry, the default sounds of widgets, and the loading and writing of .gui files.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class CQelAudio2EventInfo;
class CQelGuiFactory;
class CQelGuiWidgetSettingsRegistry;
class CQelTextFormatter;
class CWriter;

namespace GuiFile
{
struct SFile;
}

class CQelGuiContext
{
public:
    CQelGuiContext();
    ~CQelGuiContext();
    CQelGuiContext(const CQelGuiContext&) = delete;
    CQelGuiContext& operator=(const CQelGuiContext&) = delete;

    CQelGuiFactory& GetFactory() { return *m_Factory; }
    CQelTextFormatter& GetTextFormatter() { return *m_TextFormatter; }
    CQelGuiWidgetSettingsRegistry& GetWidgetSettingsRegistry() { return *m_WidgetSettings; }

    CQelAudio2EventInfo* GetDefaultOverSound() const { return m_DefaultOverSound; }
    CQelAudio2EventInfo* GetDefaultClickSound() const { return m_DefaultClickSound; }
    void SetDefaultOverSound(CQelAudio2EventInfo* sound) { m_DefaultOverSound = sound; }
    void SetDefaultClickSound(CQelAudio2EventInfo* sound) { m_DefaultClickSound = sound; }

    // Reads the bytes of one .gui file as the file of that path: its sections, types and templates are
    // registered as they are met and its top description as the file's GUI asset. False when the top-level
    // statements had errors (the file is then not registered).
    bool ReadGuiFile(const std::string& path, const char* data, size_t size, bool reload);
    // The same for a file of the virtual file system.
    bool LoadGuiFile(const std::string& path, bool reload);
    // After the files of a load: resolves and optimizes what changed, then refreshes the widget settings.
    void ApplyLoadedGui(bool reload);
    // Writes the file model against the current descriptions of its file; the writer starts at depth 0.
    bool WriteGuiFile(CWriter& writer, GuiFile::SFile& model);

private:
    std::unique_ptr<CQelGuiFactory> m_Factory;
    std::unique_ptr<CQelTextFormatter> m_TextFormatter;
    std::unique_ptr<CQelGuiWidgetSettingsRegistry> m_WidgetSettings;
    CQelAudio2EventInfo* m_DefaultOverSound = nullptr;
    CQelAudio2EventInfo* m_DefaultClickSound = nullptr;
};
