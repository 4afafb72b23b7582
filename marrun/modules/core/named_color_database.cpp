#include "named_color_database.h"

#include "log/qel_log.h"
#include "parser/reader.h"

#include <atomic>
#include <vector>

namespace
{
const char kNamedColorFolder[] = "common/named_colors";
constexpr uint32_t kDefaultNamedColor = 0xFFFF00FF;

std::atomic<CNamedColorDatabase*> s_NamedColorDatabase{nullptr};
// The database the list entry made, which it deletes again.
CNamedColorDatabase* s_OwnedDatabase = nullptr;

CMarrunColor MakeDefaultColor()
{
    CMarrunColor color(kDefaultNamedColor);
    color.SetName("default");
    return color;
}

CMarrunColor& DefaultColor()
{
    static CMarrunColor color = MakeDefaultColor();
    return color;
}

void CreateNamedColorDatabase()
{
    DestroyNamedColorDatabase();
    s_OwnedDatabase = new CNamedColorDatabase();
    SetNamedColorDatabase(s_OwnedDatabase);
}

void LoadNamedColorDatabase()
{
    if (s_OwnedDatabase)
        s_OwnedDatabase->Load();
}
}  // namespace

bool CNamedColorDatabase::SColorListReader::ReadMember(CReader& reader, int32_t key)
{
    // A colour that does not read is reported by its reader and still stored, as far as it was read.
    CMarrunColor color(CMarrunColor::OPAQUE_WHITE);
    const bool read = color.Read(reader);
    const std::string name = reader.GetKey().GetText();
    color.SetName(name);
    m_Database->SetColor(name, color);
    return read;
}

CNamedColorDatabase::CNamedColorDatabase() : CFileWatcherListener(kNamedColorFolder)
{
}

CNamedColorDatabase::~CNamedColorDatabase()
{
    if (GetNamedColorDatabase() == this)
        SetNamedColorDatabase(nullptr);
}

const CMarrunColor& CNamedColorDatabase::GetDefaultColor()
{
    return DefaultColor();
}

void CNamedColorDatabase::Load()
{
    // The folder's changes reach the table through the game's reloader of "common/named_colors", which reloads only
    // in debug mode and under the game's locks; a watch of its own would reload it a second time without either.
    LoadFolder();
}

void CNamedColorDatabase::Reload(const char* path)
{
    // One file alone would let an earlier file win over a later one that defines the same name.
    LoadFolder();
    m_ReloadCallbacks.InvokeAll();
}

void CNamedColorDatabase::OnFileChanged(const std::string& path)
{
    Reload(path.c_str());
}

void CNamedColorDatabase::LoadFolder()
{
    DefaultColor() = MakeDefaultColor();
    std::vector<std::string> names;
    ListDatabaseFolder(kNamedColorFolder, names);
    for (const std::string& name : names)
    {
        ReadDatabaseFile(std::string(kNamedColorFolder) + "/" + name,
                         [this](const char* key, CReader& reader) { ReadMember(reader, reader.GetKey().m_Type); });
    }
}

bool CNamedColorDatabase::ReadMember(CReader& reader, int32_t key)
{
    if (std::string_view(reader.GetKey().GetText()) != "colors" || reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    SColorListReader list(this);
    return list.Read(reader);
}

const CMarrunColor& CNamedColorDatabase::FindColor(std::string_view name) const
{
    const std::unique_ptr<CMarrunColor>* color = m_Colors.FindValue(name);
    return color ? **color : DefaultColor();
}

void CNamedColorDatabase::SetColor(std::string_view name, const CMarrunColor& color)
{
    auto [entry, inserted] = m_Colors.FindOrInsert(std::string(name));
    if (inserted)
    {
        entry->m_Value = std::make_unique<CMarrunColor>(color);
        entry->m_Value->SetName(name);
        return;
    }
    entry->m_Value->SetColor(color.GetColor());
}

CNamedColorDatabase* GetNamedColorDatabase()
{
    return s_NamedColorDatabase.load(std::memory_order_acquire);
}

void SetNamedColorDatabase(CNamedColorDatabase* database)
{
    s_NamedColorDatabase.store(database, std::memory_order_release);
}

const SDatabaseObjectFunctions& GetNamedColorDatabaseEntry()
{
    static const SDatabaseObjectFunctions entry = {"CNamedColorDatabase", &CreateNamedColorDatabase, nullptr,
                                                   &LoadNamedColorDatabase, nullptr};
    return entry;
}

void DestroyNamedColorDatabase()
{
    if (!s_OwnedDatabase)
        return;
    if (GetNamedColorDatabase() == s_OwnedDatabase)
        SetNamedColorDatabase(nullptr);
    delete s_OwnedDatabase;
    s_OwnedDatabase = nullptr;
}
