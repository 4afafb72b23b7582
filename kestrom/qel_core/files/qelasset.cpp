#include "files/qelasset.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr char PACKED_MAGIC[4] = {'@', '@', 'b', '@'};

void CopyName(char* destination, int32_t size, const char* source, size_t length)
{
    const size_t kept = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
    if (kept)
        std::memcpy(destination, source, kept);
    destination[kept] = '\0';
}

size_t BoundedLength(const char* text, size_t limit)
{
    const void* end = std::memchr(text, '\0', limit);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

void FreeValue(SAssetProperty& property)
{
    switch (property.m_Type)
    {
    case EAssetPropertyType::FloatArray: delete[] property.m_Value.m_Floats; break;
    case EAssetPropertyType::IntArray: delete[] property.m_Value.m_Ints; break;
    case EAssetPropertyType::String: delete[] property.m_Value.m_String; break;
    case EAssetPropertyType::StringArray: delete[] reinterpret_cast<char*>(property.m_Value.m_Strings); break;
    default: break;
    }
    property.m_Value.m_Raw = 0;
}

void SetFloats(SAssetProperty& property, const char* name, int32_t count, const float* values)
{
    CopyName(property.m_Name, SAssetProperty::NAME_SIZE, name ? name : "", name ? std::strlen(name) : 0);
    property.m_Count = count < 0 ? 0 : count;
    property.m_Value.m_Raw = 0;
    if (property.m_Count <= 1)
    {
        property.m_Type = EAssetPropertyType::Float;
        if (property.m_Count == 1 && values)
            property.m_Value.m_Float = values[0];
        return;
    }
    property.m_Type = EAssetPropertyType::FloatArray;
    property.m_Value.m_Floats = new float[static_cast<size_t>(property.m_Count)]();
    if (values)
        std::memcpy(property.m_Value.m_Floats, values, sizeof(float) * static_cast<size_t>(property.m_Count));
}

void SetInts(SAssetProperty& property, const char* name, int32_t count, const int32_t* values)
{
    CopyName(property.m_Name, SAssetProperty::NAME_SIZE, name ? name : "", name ? std::strlen(name) : 0);
    property.m_Count = count < 0 ? 0 : count;
    property.m_Value.m_Raw = 0;
    if (property.m_Count <= 1)
    {
        property.m_Type = EAssetPropertyType::Int;
        if (property.m_Count == 1 && values)
            property.m_Value.m_Int = values[0];
        return;
    }
    property.m_Type = EAssetPropertyType::IntArray;
    property.m_Value.m_Ints = new int32_t[static_cast<size_t>(property.m_Count)]();
    if (values)
        std::memcpy(property.m_Value.m_Ints, values, sizeof(int32_t) * static_cast<size_t>(property.m_Count));
}

void SetStrings(SAssetProperty& property, const char* name, int32_t count, const char* const* texts)
{
    CopyName(property.m_Name, SAssetProperty::NAME_SIZE, name ? name : "", name ? std::strlen(name) : 0);
    property.m_Count = count < 0 ? 0 : count;
    property.m_Value.m_Raw = 0;
    auto textAt = [texts](int32_t index) { return texts && texts[index] ? texts[index] : ""; };
    if (property.m_Count <= 1)
    {
        property.m_Type = EAssetPropertyType::String;
        if (property.m_Count == 1)
        {
            const size_t length = std::strlen(textAt(0));
            property.m_Value.m_String = new char[length + 1];
            std::memcpy(property.m_Value.m_String, textAt(0), length + 1);
        }
        return;
    }
    // One block: the pointers first, then the texts they point at.
    const size_t pointerBytes = sizeof(char*) * static_cast<size_t>(property.m_Count);
    size_t totalBytes = pointerBytes;
    for (int32_t index = 0; index < property.m_Count; ++index)
        totalBytes += std::strlen(textAt(index)) + 1;
    char* block = new char[totalBytes];
    char** pointers = reinterpret_cast<char**>(block);
    char* text = block + pointerBytes;
    for (int32_t index = 0; index < property.m_Count; ++index)
    {
        const size_t length = std::strlen(textAt(index));
        std::memcpy(text, textAt(index), length + 1);
        pointers[index] = text;
        text += length + 1;
    }
    property.m_Type = EAssetPropertyType::StringArray;
    property.m_Value.m_Strings = pointers;
}

// One record of a file, kept until the whole file has been checked so that a damaged file changes nothing.
struct SAssetRecord
{
    bool m_IsObject = false;
    int32_t m_Depth = 0;
    std::string m_Name;
    SAssetProperty m_Property;
};

class CAssetFileParser
{
public:
    // bytes holds length bytes followed by a zero byte.
    CAssetFileParser(const char* bytes, size_t length) : m_Bytes(bytes), m_Length(length) {}

    bool Parse()
    {
        if (m_Length < sizeof(PACKED_MAGIC))
            return true;
        if (std::memcmp(m_Bytes, PACKED_MAGIC, sizeof(PACKED_MAGIC)) == 0)
            return ParsePacked();
        return ParseText();
    }

    std::vector<SAssetRecord>& GetRecords() { return m_Records; }
    const char* GetError() const { return m_Error; }
    size_t GetErrorOffset() const { return m_ErrorOffset; }

private:
    bool Fail(const char* error, size_t offset)
    {
        m_Error = error;
        m_ErrorOffset = offset;
        return false;
    }

    size_t BytesLeft(size_t position) const { return position < m_Length ? m_Length - position : 0; }

    int32_t ReadInt32(size_t position) const
    {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(m_Bytes[position++])) << shift;
        return static_cast<int32_t>(value);
    }

    void AddObject(int32_t depth, const char* name, size_t length)
    {
        SAssetRecord& record = m_Records.emplace_back();
        record.m_IsObject = true;
        record.m_Depth = depth;
        record.m_Name.assign(name, length);
    }

    bool ParsePacked()
    {
        size_t position = sizeof(PACKED_MAGIC);
        while (position < m_Length)
        {
            const char lead = m_Bytes[position];
            if (lead == '[')
            {
                int32_t depth = -1;
                while (position < m_Length && m_Bytes[position] == '[')
                {
                    ++depth;
                    ++position;
                }
                const void* nameEnd = std::memchr(m_Bytes + position, '\0', BytesLeft(position));
                if (!nameEnd)
                    return Fail("object name without its end", position);
                const size_t length = static_cast<size_t>(static_cast<const char*>(nameEnd) - (m_Bytes + position));
                AddObject(depth, m_Bytes + position, length);
                position += length + 1;
            }
            else if (lead == '!')
            {
                if (!ParsePackedProperty(position))
                    return false;
            }
            else
            {
                // No record starts with this byte: step over it.
                ++position;
            }
        }
        return true;
    }

    bool ParsePackedProperty(size_t& position)
    {
        const size_t recordStart = position;
        size_t at = position + 1;
        if (BytesLeft(at) < 1)
            return Fail("property cut short", recordStart);
        const size_t nameLength = static_cast<uint8_t>(m_Bytes[at]);
        ++at;
        if (BytesLeft(at) < nameLength + 1)
            return Fail("property name runs past the end", recordStart);
        const char* name = m_Bytes + at;
        const size_t keptName = BoundedLength(name, nameLength);
        at += nameLength;
        const char type = m_Bytes[at++];
        if (type != 'f' && type != 'i' && type != 's')
        {
            // An unknown type: reading goes on with the byte after the "!".
            position = recordStart + 1;
            return true;
        }
        if (BytesLeft(at) < 4)
            return Fail("property count cut short", recordStart);
        const int32_t count = ReadInt32(at);
        at += 4;
        if (count < 0)
            return Fail("negative property count", recordStart);
        // Every value takes at least four bytes, so a count the rest of the file cannot hold is refused before
        // anything is allocated for it.
        if (BytesLeft(at) / 4 < static_cast<size_t>(count))
            return Fail("property count larger than the file", recordStart);

        const std::string propertyName(name, keptName);
        SAssetRecord record;
        if (type == 'f' || type == 'i')
        {
            std::vector<uint32_t> raw(static_cast<size_t>(count));
            for (int32_t index = 0; index < count; ++index, at += 4)
                raw[static_cast<size_t>(index)] = static_cast<uint32_t>(ReadInt32(at));
            if (type == 'f')
            {
                std::vector<float> values(raw.size());
                if (!raw.empty())
                    std::memcpy(values.data(), raw.data(), raw.size() * sizeof(float));
                SetFloats(record.m_Property, propertyName.c_str(), count, values.data());
            }
            else
            {
                SetInts(record.m_Property, propertyName.c_str(), count, reinterpret_cast<const int32_t*>(raw.data()));
            }
        }
        else
        {
            std::vector<std::string> texts(static_cast<size_t>(count));
            for (int32_t index = 0; index < count; ++index)
            {
                if (BytesLeft(at) < 4)
                    return Fail("string length cut short", recordStart);
                const int32_t length = ReadInt32(at);
                at += 4;
                if (length < 0 || static_cast<size_t>(length) > BytesLeft(at))
                    return Fail("string runs past the end", recordStart);
                const char* text = m_Bytes + at;
                texts[static_cast<size_t>(index)].assign(text, BoundedLength(text, static_cast<size_t>(length)));
                at += static_cast<size_t>(length);
            }
            std::vector<const char*> pointers;
            pointers.reserve(texts.size());
            for (const std::string& text : texts)
                pointers.push_back(text.c_str());
            SetStrings(record.m_Property, propertyName.c_str(), count, pointers.data());
        }
        m_Records.push_back(std::move(record));
        position = at;
        return true;
    }

    static bool IsPrintable(char c) { return c >= '!' && c <= '~'; }
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    size_t LineEnd(size_t position, size_t end) const
    {
        const void* found = std::memchr(m_Bytes + position, '\n', end - position);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - m_Bytes) : end;
    }

    size_t SkipSpaces(size_t position, size_t end) const
    {
        while (position < end && IsSpace(m_Bytes[position]))
            ++position;
        return position;
    }

    bool ParseText()
    {
        // The text ends at the first zero byte.
        const size_t start = sizeof(PACKED_MAGIC);
        const size_t end = start + BoundedLength(m_Bytes + start, m_Length - start);
        size_t position = start;
        while (position < end)
        {
            const char lead = m_Bytes[position];
            if (!IsPrintable(lead))
            {
                ++position;
                continue;
            }
            const size_t lineEnd = LineEnd(position, end);
            if (lead == '#')
            {
                position = lineEnd;
                continue;
            }
            if (lead == '[')
            {
                int32_t depth = -1;
                size_t at = position;
                while (at < lineEnd && m_Bytes[at] == '[')
                {
                    ++depth;
                    ++at;
                }
                const void* close = std::memchr(m_Bytes + at, ']', lineEnd - at);
                if (close)
                    AddObject(depth, m_Bytes + at,
                              static_cast<size_t>(static_cast<const char*>(close) - (m_Bytes + at)));
                position = lineEnd;
                continue;
            }
            if (!ParseTextProperty(position, lineEnd, end))
                return false;
        }
        return true;
    }

    bool ParseTextProperty(size_t& position, size_t lineEnd, size_t end)
    {
        const size_t recordStart = position;
        size_t blank = position;
        while (blank < lineEnd && !IsBlank(m_Bytes[blank]))
            ++blank;
        const char type = blank + 1 < lineEnd ? m_Bytes[blank + 1] : '\0';
        if (blank >= lineEnd || (type != 'f' && type != 'i' && type != 's'))
        {
            position = lineEnd;
            return true;
        }
        const std::string name(m_Bytes + position, blank - position);
        size_t at = blank + 2;

        // The values run on from the type character whatever the line ends say.
        at = SkipSpaces(at, end);
        int32_t count = 0;
        if (!ParseInt(at, end, count))
            return Fail("property without a count", recordStart);
        if (count < 0)
            return Fail("negative property count", recordStart);
        // Every value takes at least one character and a separator.
        if (static_cast<size_t>(count) > end - at)
            return Fail("property count larger than the file", recordStart);

        SAssetRecord record;
        if (type == 'f')
        {
            std::vector<float> values(static_cast<size_t>(count));
            for (float& value : values)
            {
                at = SkipSpaces(at, end);
                if (!ParseFloat(at, end, value))
                    return Fail("missing or malformed float value", recordStart);
            }
            SetFloats(record.m_Property, name.c_str(), count, values.data());
        }
        else if (type == 'i')
        {
            std::vector<int32_t> values(static_cast<size_t>(count));
            for (int32_t& value : values)
            {
                at = SkipSpaces(at, end);
                if (!ParseInt(at, end, value))
                    return Fail("missing or malformed integer value", recordStart);
            }
            SetInts(record.m_Property, name.c_str(), count, values.data());
        }
        else
        {
            std::vector<std::string> texts(static_cast<size_t>(count));
            for (std::string& text : texts)
            {
                at = SkipSpaces(at, end);
                if (!ParseQuoted(at, end, text))
                    return Fail("missing or unterminated string value", recordStart);
            }
            std::vector<const char*> pointers;
            pointers.reserve(texts.size());
            for (const std::string& text : texts)
                pointers.push_back(text.c_str());
            SetStrings(record.m_Property, name.c_str(), count, pointers.data());
        }
        m_Records.push_back(std::move(record));
        position = at;
        return true;
    }

    // The number functions stop at the zero byte that ends the buffer, so they never read past it; a number that
    // reaches beyond the text's end is refused.
    bool ParseInt(size_t& position, size_t end, int32_t& value) const
    {
        if (position >= end)
            return false;
        const char* begin = m_Bytes + position;
        char* stop = nullptr;
        errno = 0;
        const long parsed = std::strtol(begin, &stop, 10);
        if (stop == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX ||
            static_cast<size_t>(stop - m_Bytes) > end)
            return false;
        value = static_cast<int32_t>(parsed);
        position = static_cast<size_t>(stop - m_Bytes);
        return true;
    }

    bool ParseFloat(size_t& position, size_t end, float& value) const
    {
        if (position >= end)
            return false;
        const char* begin = m_Bytes + position;
        char* stop = nullptr;
        const float parsed = std::strtof(begin, &stop);
        if (stop == begin || static_cast<size_t>(stop - m_Bytes) > end)
            return false;
        value = parsed;
        position = static_cast<size_t>(stop - m_Bytes);
        return true;
    }

    // A text in double quotes: \" is a quote, a backslash before a line break a line break, \\ a backslash,
    // replaced in that order.
    bool ParseQuoted(size_t& position, size_t end, std::string& text) const
    {
        if (position >= end || m_Bytes[position] != '"')
            return false;
        size_t at = position + 1;
        while (at < end && m_Bytes[at] != '"')
            at += (m_Bytes[at] == '\\' && at + 1 < end) ? 2 : 1;
        if (at >= end)
            return false;
        text.assign(m_Bytes + position + 1, at - position - 1);
        ReplaceAll(text, "\\\"", "\"");
        ReplaceAll(text, "\\\n", "\n");
        ReplaceAll(text, "\\\\", "\\");
        position = at + 1;
        return true;
    }

    static void ReplaceAll(std::string& text, const char* from, const char* to)
    {
        const size_t fromLength = std::strlen(from);
        const size_t toLength = std::strlen(to);
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + toLength))
            text.replace(at, fromLength, to);
    }

    const char* m_Bytes;
    size_t m_Length;
    std::vector<SAssetRecord> m_Records;
    const char* m_Error = "";
    size_t m_ErrorOffset = 0;
};

void PlaceRecords(SAssetObject& root, std::vector<SAssetRecord>& records)
{
    for (SAssetRecord& record : records)
    {
        SAssetObject* target = &root;
        if (record.m_IsObject)
        {
            for (int32_t level = 0; level < record.m_Depth && target; ++level)
                target = target->m_Children.IsEmpty() ? nullptr : &target->m_Children[target->m_Children.GetSize() - 1];
            if (target)
                target->AppendChild(record.m_Name.c_str());
            continue;
        }
        while (!target->m_Children.IsEmpty())
            target = &target->m_Children[target->m_Children.GetSize() - 1];
        target->m_Properties.Add(std::move(record.m_Property));
    }
}
}

// ---------------------------------------------------------------------------------------------------------
// SAssetProperty

SAssetProperty::SAssetProperty() : m_Name{}, m_Type(EAssetPropertyType::Float), m_Count(0)
{
    m_Value.m_Raw = 0;
}

SAssetProperty::SAssetProperty(SAssetProperty&& other) noexcept : m_Type(other.m_Type), m_Count(other.m_Count)
{
    std::memcpy(m_Name, other.m_Name, sizeof(m_Name));
    m_Value = other.m_Value;
    other.m_Type = EAssetPropertyType::Float;
    other.m_Count = 0;
    other.m_Value.m_Raw = 0;
}

SAssetProperty& SAssetProperty::operator=(SAssetProperty&& other) noexcept
{
    if (this != &other)
    {
        FreeValue(*this);
        std::memcpy(m_Name, other.m_Name, sizeof(m_Name));
        m_Type = other.m_Type;
        m_Count = other.m_Count;
        m_Value = other.m_Value;
        other.m_Type = EAssetPropertyType::Float;
        other.m_Count = 0;
        other.m_Value.m_Raw = 0;
    }
    return *this;
}

SAssetProperty::~SAssetProperty()
{
    FreeValue(*this);
}

const float* SAssetProperty::GetFloats() const
{
    if (m_Count == 0)
        return nullptr;
    if (m_Type == EAssetPropertyType::Float)
        return &m_Value.m_Float;
    return m_Type == EAssetPropertyType::FloatArray ? m_Value.m_Floats : nullptr;
}

const int32_t* SAssetProperty::GetInts() const
{
    if (m_Count == 0)
        return nullptr;
    if (m_Type == EAssetPropertyType::Int)
        return &m_Value.m_Int;
    return m_Type == EAssetPropertyType::IntArray ? m_Value.m_Ints : nullptr;
}

const char* const* SAssetProperty::GetStrings() const
{
    if (m_Count == 0)
        return nullptr;
    if (m_Type == EAssetPropertyType::String)
        return &m_Value.m_String;
    return m_Type == EAssetPropertyType::StringArray ? m_Value.m_Strings : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// SAssetObject

SAssetObject::SAssetObject(const char* name)
{
    CopyName(m_Name, NAME_SIZE, name ? name : "", name ? std::strlen(name) : 0);
}

SAssetObject* SAssetObject::AppendChild(const char* name)
{
    if (!name)
        name = "";
    if (std::strlen(name) >= static_cast<size_t>(NAME_SIZE))
        QEL_LOG_ERROR("Asset has too long name (max 64): %s", name);
    return &m_Children.Emplace(name);
}

SAssetProperty* SAssetObject::AddFloats(const char* name, int32_t count, const float* values)
{
    SAssetProperty& property = m_Properties.Emplace();
    SetFloats(property, name, count, values);
    return &property;
}

SAssetProperty* SAssetObject::AddInts(const char* name, int32_t count, const int32_t* values)
{
    SAssetProperty& property = m_Properties.Emplace();
    SetInts(property, name, count, values);
    return &property;
}

SAssetProperty* SAssetObject::AddStrings(const char* name, int32_t count, const char* const* texts)
{
    SAssetProperty& property = m_Properties.Emplace();
    SetStrings(property, name, count, texts);
    return &property;
}

const SAssetProperty* SAssetObject::FindProperty(const char* name) const
{
    for (const SAssetProperty& property : m_Properties)
    {
        if (name && std::strcmp(property.m_Name, name) == 0)
            return &property;
    }
    return nullptr;
}

SAssetProperty* SAssetObject::FindProperty(const char* name)
{
    return const_cast<SAssetProperty*>(static_cast<const SAssetObject*>(this)->FindProperty(name));
}

const SAssetObject* SAssetObject::FindChild(const char* name) const
{
    for (const SAssetObject& child : m_Children)
    {
        if (name && std::strcmp(child.m_Name, name) == 0)
            return &child;
    }
    return nullptr;
}

SAssetObject* SAssetObject::FindChild(const char* name)
{
    return const_cast<SAssetObject*>(static_cast<const SAssetObject*>(this)->FindChild(name));
}

// ---------------------------------------------------------------------------------------------------------
// Loading

void LoadAssetFile(SAssetObject& root, const char* path)
{
    if (!path || !path[0] || !VfsExists(path))
    {
        QEL_LOG_ERROR("File does not exist: %s while appending to %s", path ? path : "", root.m_Name);
        return;
    }

    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        if (!file.IsOpen())
            return;
        if (!file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("Could not read asset file %s", path);
            return;
        }
    }
    const size_t length = static_cast<size_t>(bytes.GetSize());
    // The zero byte behind the contents stops every text scan at the end of the file.
    bytes.Add(0);

    CAssetFileParser parser(reinterpret_cast<const char*>(bytes.GetData()), length);
    if (!parser.Parse())
    {
        QEL_LOG_ERROR("Damaged asset file %s: %s at byte %zu; nothing is read from it", path, parser.GetError(),
                      parser.GetErrorOffset());
        return;
    }
    PlaceRecords(root, parser.GetRecords());
}
