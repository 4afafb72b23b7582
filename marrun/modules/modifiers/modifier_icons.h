// Modifier icons: one icon per key with a positive and a negative picture, read from the script files of the
// folder configured as "modifier_icons", one of them the default icon, each picture reachable in formatted texts
// as the inline icon "<key>_positive" or "<key>_negative".
#pragma once

#include "game_database.h"
#include "math/qel_vector.h"

#include <cstdint>
#include <functional>
#include <string>

class CModifierIconDatabase;

class CModifierIconType : public TGameDatabaseObject<CModifierIconType>, public CPersistent
{
public:
    // "default", "positive" and "negative"; any other key is unexpected.
    bool ReadMember(CReader& reader, int32_t key) override;
    // Without a negative picture the positive one serves for both.
    void PostLoad() override;

    bool IsDefault() const { return m_Default; }
    const std::string& GetPositivePath() const { return m_PositivePath; }
    const std::string& GetNegativePath() const { return m_NegativePath; }
    // Empty until the icons are registered with the GUI.
    const std::string& GetPositiveTextIcon() const { return m_PositiveTextIcon; }
    const std::string& GetNegativeTextIcon() const { return m_NegativeTextIcon; }

private:
    friend class CModifierIconDatabase;

    bool m_Default = false;
    std::string m_PositivePath;
    std::string m_PositiveTextIcon;
    std::string m_NegativePath;
    std::string m_NegativeTextIcon;
};

// How one picture shows inside a text: the font size it is made for, its size and offset in pixels, and the part
// of the picture used (left, top, right, bottom in 0..1).
struct SModifierTextIconFrame
{
    int32_t m_FontSize = 0;
    CVector2i m_Size;
    CVector2i m_Offset;
    float m_TextureRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// The frame of modifier pictures from the defines NMarrunIcons MODIFIER_TEXT_ICON_FONT_SIZE, _SIZE and _OFFSET.
SModifierTextIconFrame GetModifierTextIconFrame();

// Supplied by the GUI: loads the picture (an empty path: none was found) and registers it under the inline icon
// name with its text formatter.
using TRegisterModifierTextIcon = std::function<void(const std::string& iconName, const std::string& picturePath,
                                                     const SModifierTextIconFrame& frame)>;

class CModifierIconDatabase : public TSingleObjectGameDatabase<CModifierIconDatabase, CModifierIconType>
{
public:
    // The folder configured for the keyword "modifier_icons" in "paths.settings".
    CModifierIconDatabase();
    explicit CModifierIconDatabase(const std::string& folder);

    void Load() override;
    void Reload(const char* path) override;
    // Runs every icon's PostLoad and chooses the default: the first icon in index order marked as default.
    void PostLoad() override;

    // The null icon (not valid) while no icon is marked as default.
    CModifierIconType* GetDefaultIcon() const { return m_DefaultIcon; }
    // The icon of the key when it has a valid one, else the default icon.
    CModifierIconType* GetIconOrDefault(const char* key) const;

    // For every icon in index order: both pictures are looked up and handed to the GUI as "<key>_positive" and
    // "<key>_negative", and the icon takes their inline icon codes.
    void RegisterModifierIcons(const TRegisterModifierTextIcon& registerIcon);

private:
    CModifierIconType* m_DefaultIcon;
};

// The database made by the start-up entry, or null.
CModifierIconDatabase* GetModifierIconDatabase();
// Deletes it with the other databases at shutdown.
void DestroyModifierIconDatabase();
// The database start-up entry "CModifierIconDatabase".
const SDatabaseObjectFunctions& GetModifierIconDatabaseEntry();

// The null icon's two steps, run by the game application with the other null objects before databases load.
void AllocateModifierIconNullObject();
void BuildModifierIconNullObject();
