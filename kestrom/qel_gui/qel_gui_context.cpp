#include "qel_gui_context.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "qel_gui_factory.h"
#include "qel_gui_file_model.h"
#include "qel_gui_reader.h"
#include "qel_gui_widget_services.h"

namespace
{
// Whether the file's own statements need its top description: widgets, templates, blocks, properties, "using".
bool NeedsTopDescription(const GuiFile::SFile& model)
{
    for (const CQelPtr<GuiFile::SNode>& child : model.m_Children)
    {
        switch (child->GetKind())
        {
        case GuiFile::ENodeKind::TypeCategory:
        case GuiFile::ENodeKind::TextIcon:
        case GuiFile::ENodeKind::TextFormatting:
        case GuiFile::ENodeKind::WidgetSettings:
        case GuiFile::ENodeKind::EndOfList: break;
        default: return true;
        }
    }
    return false;
}
}  // namespace

CQelGuiContext::CQelGuiContext()
    : m_Factory(std::make_unique<CQelGuiFactory>(this)), m_TextFormatter(std::make_unique<CQelTextFormatter>()),
      m_WidgetSettings(std::make_unique<CQelGuiWidgetSettingsRegistry>())
{
}

CQelGuiContext::~CQelGuiContext() = default;

bool CQelGuiContext::ReadGuiFile(const std::string& path, const char* data, size_t size, bool reload)
{
    return ReadGuiFileFromMemory(*this, path, data, size, reload);
}

bool CQelGuiContext::LoadGuiFile(const std::string& path, bool reload)
{
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        if (!file.IsOpen())
            return false;
        if (!file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("GUI file '%s' could not be read whole", path.c_str());
            return false;
        }
    }
    return ReadGuiFile(path, reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()),
                       reload);
}

void CQelGuiContext::ApplyLoadedGui(bool reload)
{
    m_Factory->ResolveAll(reload, m_Factory->IsChanged());
    m_Factory->SetChanged(false);
    m_WidgetSettings->Refresh(*m_Factory);
}

bool CQelGuiContext::WriteGuiFile(CWriter& writer, GuiFile::SFile& model)
{
    GuiFile::GetWriteDepth() = -1;
    const CQelGuiFactory::SGuiAsset* asset = m_Factory->FindGuiAsset(model.m_Path);
    if (asset)
        return model.Write(this, writer, asset->m_Desc);
    // A file of types and sections only has no GUI asset; it is still written whole.
    if (NeedsTopDescription(model))
    {
        QEL_LOG_ERROR("Couldn't find file description for %s", model.m_Path.c_str());
        return false;
    }
    const SQelGuiFileDesc empty;
    return model.Write(this, writer, empty);
}
