// Colours that script files may name instead of writing their values: the "colors" blocks of every ".txt" file
// under "common/named_colors", one colour object per name.
#pragma once

#include "containers/qel_robin_hood_table.h"
#include "file_watcher_listener.h"
#include "game_database.h"
#include "marrun_color.h"
#include "parser/persistent.h"

#include <memory>
#include <string>
#include <string_view>

class CNamedColorDatabase : public CPersistent, public TGameDatabase<CNamedColorDatabase>, public CFileWatcherListener
{
public:
    // Reads the statements of one "colors" block: name = colour.
    struct SColorListReader : public CPersistent
    {
        explicit SColorListReader(CNamedColorDatabase* database) : m_Database(database) {}
        bool ReadMember(CReader& reader, int32_t key) override;

        CNamedColorDatabase* m_Database;
    };

    CNamedColorDatabase();
    ~CNamedColorDatabase() override;

    // Every file of the folder, in the order the file system lists them; a later file overrides an earlier one.
    void Load() override;
    // Every file again, whatever changed: a name keeps its colour object, so pointers to it stay valid.
    void Reload(const char* path) override;
    void OnFileChanged(const std::string& path) override;
    // The top-level "colors" blocks; any other key is an unexpected token.
    bool ReadMember(CReader& reader, int32_t key) override;

    // The colour of the name (names compare exactly), or the default colour.
    const CMarrunColor& FindColor(std::string_view name) const;
    // A name already held keeps its colour object and takes the new colour.
    void SetColor(std::string_view name, const CMarrunColor& color);
    int32_t GetCount() const { return m_Colors.GetSize(); }

    // What unknown names give: 0xFFFF00FF, named "default".
    static const CMarrunColor& GetDefaultColor();

private:
    void LoadFolder();

    CQelUnorderedMap<std::string, std::unique_ptr<CMarrunColor>> m_Colors;
};

// The process-wide table, or null while the game databases do not hold one.
CNamedColorDatabase* GetNamedColorDatabase();
// The owner of the table installs it here and removes it (null) before it deletes the table.
void SetNamedColorDatabase(CNamedColorDatabase* database);

// The game's database list entry: made and installed, then loaded.
const SDatabaseObjectFunctions& GetNamedColorDatabaseEntry();
// Removes and deletes the table the entry made.
void DestroyNamedColorDatabase();
