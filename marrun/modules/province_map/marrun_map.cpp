#include "marrun_map.h"

#include "files/bitmap.h"
#include "files/file.h"
#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_province_template.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace
{
CMarrunMap* s_SharedMap = nullptr;

std::unique_ptr<CBitmap> LoadBitmap(const std::string& path, const char* what)
{
    if (path.empty())
        return nullptr;
    if (!VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("Map %s \"%s\" does not exist", what, path.c_str());
        return nullptr;
    }
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, VFS_MODE_READ);
        auto bitmap = std::make_unique<CBitmap>(file);
        if (bitmap->m_Width <= 0 || bitmap->m_Height <= 0 || !bitmap->m_Pixels)
        {
            QEL_LOG_ERROR("Map %s \"%s\" is not a readable bitmap", what, path.c_str());
            return nullptr;
        }
        return bitmap;
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Map %s \"%s\" could not be read: %s", what, path.c_str(), exception.Describe().c_str());
        return nullptr;
    }
}
}  // namespace

bool ReadMapTableFile(const std::string& path, std::vector<std::vector<std::string>>& rows)
{
    rows.clear();
    if (path.empty() || !VfsExists(path.c_str()))
        return false;
    CQelArray<uint8_t> bytes;
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, VFS_MODE_READ);
        if (!file.ReadAll(bytes))
            return false;
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Could not read \"%s\": %s", path.c_str(), exception.Describe().c_str());
        return false;
    }
    std::vector<std::string> row;
    std::string field;
    bool lineHasText = false;
    for (int32_t index = 0; index <= bytes.GetSize(); ++index)
    {
        const char c = index < bytes.GetSize() ? static_cast<char>(bytes[index]) : '\n';
        if (c == ';' || c == ',')
        {
            row.push_back(field);
            field.clear();
            lineHasText = true;
        }
        else if (c == '\n')
        {
            if (lineHasText || !field.empty())
                row.push_back(field);
            rows.push_back(std::move(row));
            row.clear();
            field.clear();
            lineHasText = false;
        }
        else if (c != '\r')
        {
            field.push_back(c);
            lineHasText = true;
        }
    }
    // The line feed that ends the file adds no row.
    if (!rows.empty() && rows.back().empty() && !bytes.IsEmpty() && bytes[bytes.GetSize() - 1] == '\n')
        rows.pop_back();
    return true;
}

int32_t ParseMapTableInt(const std::string& field)
{
    const char* text = field.c_str();
    while (*text == ' ' || *text == '\t')
        ++text;
    const long value = std::strtol(text, nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}

CMarrunMap::CMarrunMap()
{
    if (const std::string* folder = FindPathSetting(LookupKeywordToken("map_data")))
        m_MapFolder = *folder;
    s_SharedMap = this;
}

CMarrunMap::~CMarrunMap()
{
    if (s_SharedMap == this)
        s_SharedMap = nullptr;
}

CMarrunMap* CMarrunMap::GetShared()
{
    return s_SharedMap;
}

bool CMarrunMap::ReadMapFile(const std::string& path)
{
    if (!VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("Map file \"%s\" does not exist", path.c_str());
        return false;
    }
    CReader reader(new CTextLexer(path.c_str(), LEXER_MODE_TEXT), true);
    // A read with errors skips AfterRead; the map still loads what the file named.
    if (!Read(reader))
        AfterRead();
    return true;
}

bool CMarrunMap::ReadMember(CReader& reader, int32_t key)
{
    const SFileNameKey keys[] = {
        {"definitions", &m_DefinitionsFile}, {"provinces", &m_ProvincesFile}, {"adjacencies", &m_AdjacenciesFile},
        {"rivers", &m_RiversFile},           {"terrain", &m_TerrainFile},     {"topology", &m_TopologyFile},
    };
    if (ReadFileNameKey(reader, keys, static_cast<int32_t>(std::size(keys))))
        return true;
    const char* name = reader.GetKey().GetText();
    if (std::strcmp(name, "wrap_x") == 0)
        return reader.GetBoolValue(m_WrapX);
    if (std::strcmp(name, "wrap_y") == 0)
        return reader.GetBoolValue(m_WrapY);
    // Reported, with its value passed over.
    return CPersistent::ReadMember(reader, key);
}

void CMarrunMap::AfterRead()
{
    ReadDefinitions(m_DefinitionsFile);
    if (std::unique_ptr<CBitmap> provinces = LoadBitmap(m_ProvincesFile, "province bitmap"))
        BuildProvinceIds(*provinces);
}

bool CMarrunMap::ReadFileNameKey(CReader& reader, const SFileNameKey* keys, int32_t count)
{
    const char* name = reader.GetKey().GetText();
    for (int32_t index = 0; index < count; ++index)
    {
        if (std::strcmp(name, keys[index].m_Key) != 0)
            continue;
        std::string value;
        if (reader.GetStringValue(value))
            *keys[index].m_Path = m_MapFolder + "/" + value;
        return true;
    }
    return false;
}

bool CMarrunMap::IsWaterProvince(int32_t id) const
{
    return false;
}

void CMarrunMap::ReadDefinitions(const std::string& path)
{
    m_Definitions.clear();
    std::vector<std::vector<std::string>> rows;
    if (!ReadMapTableFile(path, rows))
    {
        QEL_LOG_ERROR("Province definitions \"%s\" could not be read", path.c_str());
        return;
    }
    for (size_t line = 1; line < rows.size(); ++line)
    {
        const std::vector<std::string>& row = rows[line];
        // A line without its four numbers is a comment or blank.
        if (row.size() < 4 || row[0].empty() || row[0][0] == '#')
            continue;
        SProvinceDefinition definition;
        definition.m_Id = ParseMapTableInt(row[0]);
        definition.m_Red = static_cast<uint8_t>(ParseMapTableInt(row[1]));
        definition.m_Green = static_cast<uint8_t>(ParseMapTableInt(row[2]));
        definition.m_Blue = static_cast<uint8_t>(ParseMapTableInt(row[3]));
        if (row.size() > 4)
            definition.m_Name = row[4];
        m_Definitions.push_back(std::move(definition));
    }
}

bool CMarrunMap::BuildProvinceIds(const CBitmap& bitmap)
{
    m_Width = m_Height = 0;
    m_ProvinceIds.Clear();
    if (bitmap.m_Width > kMaxProvinceBitmapSide || bitmap.m_Height > kMaxProvinceBitmapSide)
    {
        QEL_LOG_ERROR("Province bitmap \"%s\" is %dx%d pixels; a side may be at most %d", m_ProvincesFile.c_str(),
                      bitmap.m_Width, bitmap.m_Height, kMaxProvinceBitmapSide);
        return false;
    }
    if (static_cast<int64_t>(bitmap.m_Width) * bitmap.m_Height > INT32_MAX)
    {
        QEL_LOG_ERROR("Province bitmap \"%s\" of %dx%d pixels is too large", m_ProvincesFile.c_str(), bitmap.m_Width,
                      bitmap.m_Height);
        return false;
    }
    if (bitmap.m_BytesPerPixel != 3 || bitmap.m_Width <= 0 || bitmap.m_Height <= 0 || !bitmap.m_Pixels)
    {
        QEL_LOG_ERROR("Province bitmap \"%s\" is not a 24-bit picture", m_ProvincesFile.c_str());
        return false;
    }
    std::unordered_map<uint32_t, uint16_t> idsByColour;
    // Row 0 is never a real province: its colour stays free for a real row (black is the usual one).
    for (size_t row = 1; row < m_Definitions.size() && row <= UINT16_MAX; ++row)
    {
        const SProvinceDefinition& definition = m_Definitions[row];
        const uint32_t colour = (definition.m_Red << 16) | (definition.m_Green << 8) | definition.m_Blue;
        // The first row of a colour owns it; the id is the row's position, as the templates are made per row.
        idsByColour.emplace(colour, static_cast<uint16_t>(row));
    }
    m_ProvinceIds.ResizeUninitialized(bitmap.m_Width * bitmap.m_Height);
    uint32_t lastColour = UINT32_MAX;
    uint16_t lastId = 0;
    for (int32_t y = 0; y < bitmap.m_Height; ++y)
    {
        const uint8_t* pixel = bitmap.m_Pixels + static_cast<size_t>(y) * bitmap.m_RowStride;
        for (int32_t x = 0; x < bitmap.m_Width; ++x, pixel += 3)
        {
            // Bitmap pixels are stored blue, green, red.
            const uint32_t colour = (pixel[2] << 16) | (pixel[1] << 8) | pixel[0];
            if (colour != lastColour)
            {
                auto found = idsByColour.find(colour);
                lastId = found == idsByColour.end() ? 0 : found->second;
                lastColour = colour;
            }
            m_ProvinceIds[y * bitmap.m_Width + x] = lastId;
        }
    }
    m_Width = bitmap.m_Width;
    m_Height = bitmap.m_Height;
    return true;
}

void CMarrunMap::SetProvinceIds(int32_t width, int32_t height, const CQelArray<uint16_t>& ids)
{
    if (width < 0 || height < 0 || width > kMaxProvinceBitmapSide || height > kMaxProvinceBitmapSide ||
        static_cast<int64_t>(ids.GetSize()) != static_cast<int64_t>(width) * height)
    {
        QEL_LOG_ERROR("Province image of %dx%d pixels with %d ids refused", width, height, ids.GetSize());
        return;
    }
    m_Width = width;
    m_Height = height;
    m_ProvinceIds = ids;
}

void CMarrunMap::LoadRiversAndTerrain()
{
    m_Rivers = LoadBitmap(m_RiversFile, "rivers bitmap");
    m_Terrain = LoadBitmap(m_TerrainFile, "terrain bitmap");
}

bool CMarrunMap::LoadTopology()
{
    return m_Heightmap.Load(m_TopologyFile);
}

void CMarrunMap::ComputeWorldScales()
{
    if (m_Width <= 0 || m_Height <= 0 || m_Heightmap.GetWidth() <= 0 || m_Heightmap.GetHeight() <= 0)
        return;
    m_PixelToWorldX = static_cast<float>(m_Heightmap.GetWidth()) / static_cast<float>(m_Width);
    m_PixelToWorldY = static_cast<float>(m_Heightmap.GetHeight()) / static_cast<float>(m_Height);
}

int32_t CMarrunMap::GetProvinceAt(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    const int64_t index = static_cast<int64_t>(y) * m_Width + x;
    return index < m_ProvinceIds.GetSize() ? m_ProvinceIds[static_cast<int32_t>(index)] : 0;
}
