// Localised texts: the tables of the ".yml" localisation files, one per language, and the lookup of a key with its
// $NAME$ references replaced by the caller's values or expanded as nested keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFixedPoint;
struct CVector4f;
class CQelAnyDataContainer;
class CQelDataFactoryMissingStatementCallback;

enum class ELocalizePairKind : int32_t
{
    Empty = 0,  // skipped when matching
    Text = 1,
    TextPointer = 2,
    Float = 3,
    Double = 4,
    Int = 5,
    Unsigned = 6,
    FixedPoint = 7,    // thousandths
    FixedPoint15 = 8,  // 15 fraction bits
};

// One replacement for the references of a text. Texts reached through pointers stay the caller's.
struct CQelDataLocalizeKeyValuePair
{
    ELocalizePairKind m_Kind = ELocalizePairKind::Empty;
    // The name, or null when m_NameString holds it.
    const char* m_NamePointer = nullptr;
    std::string m_NameString;
    std::string m_Text;
    int64_t m_FixedPoint = 0;
    int64_t m_FixedPoint15 = 0;
    union
    {
        float m_Float;
        double m_Double;
        int32_t m_Int;
        uint32_t m_Unsigned;
        const char* m_TextPointer;
    } m_Value = {};

    static CQelDataLocalizeKeyValuePair MakeText(const std::string& name, const std::string& text);
    static CQelDataLocalizeKeyValuePair MakeInt(const std::string& name, int32_t value);
    static CQelDataLocalizeKeyValuePair MakeUnsigned(const std::string& name, uint32_t value);
    static CQelDataLocalizeKeyValuePair MakeFixedPoint(const std::string& name, CFixedPoint value);
    static CQelDataLocalizeKeyValuePair MakeFloat(const std::string& name, float value);

    const char* GetName() const { return m_NamePointer ? m_NamePointer : m_NameString.c_str(); }
    // The value as text, as a reference without format flags writes it.
    std::string FormatValue() const;
};

// Deeper nesting of keys gives this text instead.
constexpr int32_t kLocalizeMaxDepth = 50;

// The text of the key in the current language with its references expanded (callers pass depth 0); the key itself
// when it is not known or no language is loaded.
std::string& Localize(std::string& out, const char* key, const CQelDataLocalizeKeyValuePair* pairs, int32_t count,
                      int32_t depth = 0);
std::string LocalizeKey(const std::string& key);
// The same; the key is a text of the program rather than a literal.
std::string LocalizeStringKey(const std::string& key);
std::string LocalizeWithText(const std::string& key, const std::string& name, const std::string& text);
std::string LocalizeWithTwoTexts(const std::string& key, const std::string& firstName, const std::string& firstText,
                                 const std::string& secondName, const std::string& secondText);
std::string LocalizeWithPairs(const std::string& key, const std::vector<CQelDataLocalizeKeyValuePair>& pairs);

// Localisation with data: references as Localize, then each "[...]" part evaluated. Until the statement compiler
// exists, a part naming one global data function without arguments is evaluated through the data factory and
// written as its value; any other part stays in the text as written.
std::string& LocalizeWithData(std::string& out, const char* key, const CQelDataLocalizeKeyValuePair* pairs,
                              int32_t count, const CQelAnyDataContainer* container,
                              CQelDataFactoryMissingStatementCallback* callback);
std::string& LocalizeDataKey(std::string& out, const char* key);
std::string LocalizeDataKeyString(const std::string& key);

bool HasLocalizationKey(const std::string& key);
// count times three blanks.
std::string MakeIndentString(int32_t count);
// Colour codes start with byte 21 and end at the next blank or "!".
std::string RemoveColorCodes(const std::string& text);
// The text in the colour markup: byte 21, "COLOR:{", red, green, blue and alpha with at most three decimals
// (trailing zeros and a bare point dropped) separated by ",", "} ", the text, byte 21 and "!".
std::string MakeColoredText(const CVector4f& color, const std::string& text);

// ---------------------------------------------------------------------------------------------------------
// Loading

// A fresh store: the language list file (its language lines make the tables), then the wanted language (the first
// listed one when it is not known) and its files under the folder. False when the list names no language.
bool InitLocalization(const std::string& language, const std::string& folder, const std::string& languageListPath);
// Reads one file image: language lines select the table the following keys fill. Files that change existing keys
// are read with replace set. Messages name the file.
void ParseLocalizationBuffer(const char* data, size_t size, const char* fileName, bool replace);
// False when the file is missing or empty.
bool LoadLocalizationFile(const std::string& path, bool replace);
// Every ".yml" file under the folder whose path names the current language (all of them with allLanguages), the
// files under "/replace/" last and in replace mode. False without a store or current language.
bool LoadLocalizationFolder(const std::string& folder, bool allLanguages);
// Builds the store again from the language list and every folder loaded so far, then tells the listeners.
bool ReloadLocalization();
// Makes the language current, creating its (empty) table when it is not known.
void SetCurrentLanguage(const std::string& language);
// Empty when no language is current.
std::string GetCurrentLanguage();
// The name a language gives itself in the language list ("English" for "l_english"): the text of the language's
// key in the language's own table; the key itself when the list gives it no name.
std::string GetLanguageName(const std::string& language);
// Makes the language current and builds its texts again from every folder loaded so far, then tells the listeners.
// False without a store or when a folder could not be read.
bool SwitchLocalizationLanguage(const std::string& language);
std::vector<std::string> GetLocalizationLanguages();
// Drops the store and the loaded-folder list.
void ShutdownLocalization();

// Called after every reload; owners unregister before they die.
void RegisterLocalizationListener(const void* owner, std::function<void()> callback);
bool UnregisterLocalizationListener(const void* owner);
