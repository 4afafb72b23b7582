#include "settings/qel_tweakable_helper.h"

#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "math/qel_vector.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "settings/qel_tweakable.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
constexpr float kGammaEncode = 0.45454544f;
constexpr float kGammaDecode = 2.2f;

// Console-variable names are cut as the fixed buffers of the tools cut them.
std::string FormatName(const char* format, const std::string& first, const std::string& second, size_t bufferSize)
{
    char buffer[256];
    std::snprintf(buffer, bufferSize < sizeof(buffer) ? bufferSize : sizeof(buffer), format, first.c_str(),
                  second.c_str());
    return buffer;
}

void ReadFloat(CReader& reader, void* variable)
{
    reader.GetFloatValue(*static_cast<float*>(variable));
}

void WriteFloat(CWriter& writer, const void* variable)
{
    writer.WriteFloat(*static_cast<const float*>(variable));
}

void ReadInt(CReader& reader, void* variable)
{
    int32_t value = *static_cast<int*>(variable);
    if (reader.GetIntValue(value))
        *static_cast<int*>(variable) = value;
}

void WriteInt(CWriter& writer, const void* variable)
{
    writer.WriteInt(*static_cast<const int*>(variable));
}

void ReadString(CReader& reader, void* variable)
{
    // A refused text leaves the value as it was rather than "Unreadable String".
    std::string value;
    if (reader.GetStringValue(value))
        *static_cast<std::string*>(variable) = value;
}

void WriteString(CWriter& writer, const void* variable)
{
    writer.WriteString(*static_cast<const std::string*>(variable));
}

void ReadVector2(CReader& reader, void* variable)
{
    CVector2f& vector = *static_cast<CVector2f*>(variable);
    float values[2] = {vector.x, vector.y};
    reader.ReadFloat2(values);
    vector.x = values[0];
    vector.y = values[1];
}

void WriteVector2(CWriter& writer, const void* variable)
{
    const CVector2f& vector = *static_cast<const CVector2f*>(variable);
    const float values[2] = {vector.x, vector.y};
    writer.WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
    writer.WriteToken(SCRIPT_TOKEN_SPACE);
    writer.WriteFloats(values, 2);
    writer.WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
}

void ReadColor(CReader& reader, void* variable)
{
    CVector3f& color = *static_cast<CVector3f*>(variable);
    float gamma[3] = {std::pow(color.x, kGammaEncode), std::pow(color.y, kGammaEncode),
                      std::pow(color.z, kGammaEncode)};
    reader.ReadColor3(gamma);
    color.x = std::pow(gamma[0], kGammaDecode);
    color.y = std::pow(gamma[1], kGammaDecode);
    color.z = std::pow(gamma[2], kGammaDecode);
}

void WriteColor(CWriter& writer, const void* variable)
{
    const CVector3f& color = *static_cast<const CVector3f*>(variable);
    writer.WriteHsvColor(std::pow(color.x, kGammaEncode), std::pow(color.y, kGammaEncode),
                         std::pow(color.z, kGammaEncode));
}
}

// ---------------------------------------------------------------------------------------------------------------
// Values

CQelTweakVariablesHelper::CQelTweakVariablesHelper(const std::string& name) : m_Name(name)
{
}

CQelTweakVariablesHelper::~CQelTweakVariablesHelper()
{
    RemoveRegistrations(m_Registered);
}

void CQelTweakVariablesHelper::TrackRegistration(const std::string& name,
                                                 const std::function<CTweakable*()>& registration)
{
    TTweakableList& list = GetTweakableList();
    const int32_t sizeBefore = list.GetSize();
    CTweakable* registered = registration();
    // A re-registration rebinds a variable someone else made; only a variable appended just now is ours.
    const bool created = registered && list.GetSize() == sizeBefore + 1 && list[list.GetSize() - 1] == registered;
    m_Registered.Add(SRegisteredTweakable{name, created ? registered : nullptr});
}

void CQelTweakVariablesHelper::RemoveRegistrations(CQelArray<SRegisteredTweakable>& registrations)
{
    for (const SRegisteredTweakable& registration : registrations)
        UnregisterTweakable(registration.m_Name);
    for (const SRegisteredTweakable& registration : registrations)
        delete registration.m_Created;
    registrations.Clear();
}

void CQelTweakVariablesHelper::AddFloat(const std::string& name, float* variable, float minimum, float maximum)
{
    const std::string tweakableName = FormatName("%s.%s", m_Name, name, 128);
    TrackRegistration(tweakableName, [&] { return RegisterFloatTweakable(tweakableName, variable, minimum, maximum); });
    AddVariable(STweakVariable{name, variable, &ReadFloat, &WriteFloat});
}

void CQelTweakVariablesHelper::AddInt(const std::string& name, int* variable, int minimum, int maximum)
{
    const std::string tweakableName = FormatName("%s.%s", m_Name, name, 128);
    TrackRegistration(tweakableName, [&] { return RegisterIntTweakable(tweakableName, variable, minimum, maximum); });
    AddVariable(STweakVariable{name, variable, &ReadInt, &WriteInt});
}

void CQelTweakVariablesHelper::AddString(const std::string& name, std::string* variable)
{
    AddVariable(STweakVariable{name, variable, &ReadString, &WriteString});
}

void CQelTweakVariablesHelper::AddVector2(const std::string& name, CVector2f* variable)
{
    const std::string baseName = FormatName("%s.%s", m_Name, name, 128);
    const std::string nameX = FormatName("%s.%s", baseName, "x", 128);
    const std::string nameY = FormatName("%s.%s", baseName, "y", 128);
    constexpr float lowest = std::numeric_limits<float>::lowest();
    constexpr float highest = std::numeric_limits<float>::max();
    TrackRegistration(nameX, [&] { return RegisterFloatTweakable(nameX, &variable->x, lowest, highest); });
    TrackRegistration(nameY, [&] { return RegisterFloatTweakable(nameY, &variable->y, lowest, highest); });
    AddVariable(STweakVariable{name, variable, &ReadVector2, &WriteVector2});
}

void CQelTweakVariablesHelper::AddColor(const std::string& name, CVector3f* variable)
{
    const std::string tweakableName = FormatName("%s.%s", m_Name, name, 128);
    TrackRegistration(tweakableName, [&] { return RegisterColorTweakable(tweakableName, variable, 1); });
    AddVariable(STweakVariable{name, variable, &ReadColor, &WriteColor});
}

void CQelTweakVariablesHelper::AddVariable(const STweakVariable& variable)
{
    for (const STweakVariable& existing : m_Variables)
    {
        if (existing.m_Name == variable.m_Name)
        {
            QEL_LOG_ERROR("'%s' already contains '%s'", m_Name.c_str(), variable.m_Name.c_str());
            return;
        }
    }
    m_Variables.Add(variable);
}

bool CQelTweakVariablesHelper::LoadFile(const std::string& path)
{
    if (path.empty() || !VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("Could not find '%s'", path.c_str());
        return false;
    }
    CTextLexer lexer(path.c_str(), LEXER_MODE_RAW);
    CReader reader(&lexer, false);
    Read(reader);
    return true;
}

void CQelTweakVariablesHelper::Save(const std::string& path) const
{
    CArchiveFile file(path, FILE_MODE_TEXT, VFS_MODE_WRITE);
    CWriter writer(&file);
    for (const STweakVariable& variable : m_Variables)
    {
        writer.WriteIndent();
        writer.WriteString(variable.m_Name);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.WriteToken(SCRIPT_TOKEN_EQUALS);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        variable.m_Write(writer, variable.m_Variable);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    }
}

bool CQelTweakVariablesHelper::ReadMember(CReader& reader, int32_t key)
{
    const char* keyText = reader.GetKey().GetText();
    for (const STweakVariable& variable : m_Variables)
    {
        if (variable.m_Name == keyText)
        {
            variable.m_Read(reader, variable.m_Variable);
            return true;
        }
    }
    QEL_LOG_ERROR("Could not match variable '%s' in '%s', has it been removed?", keyText,
                  reader.GetErrorPosition().c_str());
    // A block value of a removed entry is passed over, so that its insides are not taken for keys.
    reader.SkipIfBlock();
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Files

CQelTweakFileHelper::CQelTweakFileHelper(const std::string& name, const std::string& filePath,
                                         const std::string& category, TAfterResetFunction afterReset)
    : CQelTweakVariablesHelper(name), m_ReloadDispatcher([this] { return ResetFromDisk(); }, nullptr, nullptr),
      m_Category(category), m_DisplayName(name), m_FilePath(filePath), m_AfterReset(std::move(afterReset))
{
    if (CReloadManager* manager = GetReloadManager())
        manager->AddListener(m_Category, &m_ReloadDispatcher);

    const std::string resetName = FormatName("%s%s", m_DisplayName, ".ResetFromDisk", 256);
    if (!FindAndResetTweakableCallback(resetName))
    {
        // The console answers a missing file as a failure rather than "Called ".
        CTweakableCallback* reset = new CTweakableCallback(
            resetName,
            [this](const std::vector<std::string>&) {
                if (!ResetFromDisk())
                    QEL_THROW_FILE_EXCEPTION("Could not find '" + m_FilePath + "'");
            },
            "Reset");
        RegisterTweakable(reset);
        m_Callbacks.Add(SRegisteredTweakable{resetName, reset});
    }
    else
    {
        m_Callbacks.Add(SRegisteredTweakable{resetName, nullptr});
    }

    const std::string saveName = FormatName("%s%s", m_DisplayName, ".Save", 256);
    if (!FindAndResetTweakableCallback(saveName))
    {
        CTweakableCallback* save = new CTweakableCallback(
            saveName, [this](const std::vector<std::string>&) { Save(m_FilePath); }, "Save");
        RegisterTweakable(save);
        m_Callbacks.Add(SRegisteredTweakable{saveName, save});
    }
    else
    {
        m_Callbacks.Add(SRegisteredTweakable{saveName, nullptr});
    }
}

CQelTweakFileHelper::~CQelTweakFileHelper()
{
    if (CReloadManager* manager = GetReloadManager())
        manager->RemoveListener(m_Category, &m_ReloadDispatcher);
    RemoveRegistrations(m_Callbacks);
}

bool CQelTweakFileHelper::ResetFromDisk()
{
    const bool loaded = LoadFile(m_FilePath);
    if (m_AfterReset)
        m_AfterReset();
    return loaded;
}
