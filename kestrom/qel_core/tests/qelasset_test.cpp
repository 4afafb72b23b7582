#include "files/qelasset.h"

#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vfstest;

namespace
{
// The tree as one line of text: names, properties with their type and values, children in braces.
std::string Dump(const SAssetObject& object)
{
    std::string text = std::string(object.m_Name) + "(";
    for (const SAssetProperty& property : object.m_Properties)
    {
        text += std::string(property.m_Name) + ":" + std::to_string(static_cast<int>(property.m_Type)) + "[";
        for (int32_t index = 0; index < property.m_Count; ++index)
        {
            if (const float* floats = property.GetFloats())
                text += std::to_string(floats[index]);
            else if (const int32_t* ints = property.GetInts())
                text += std::to_string(ints[index]);
            else if (const char* const* texts = property.GetStrings())
                text += std::string("'") + texts[index] + "'";
            text += ",";
        }
        text += "]";
    }
    text += "){";
    for (const SAssetObject& child : object.m_Children)
        text += Dump(child);
    return text + "}";
}

// Objects below the root and properties anywhere.
int CountRecords(const SAssetObject& object)
{
    int count = object.m_Properties.GetSize();
    for (const SAssetObject& child : object.m_Children)
        count += 1 + CountRecords(child);
    return count;
}

// Builds a packed asset file and remembers where each record ends.
class CPackedWriter
{
public:
    CPackedWriter()
    {
        m_Bytes = "@@b@";
        m_Boundaries.push_back(m_Bytes.size());
    }

    CPackedWriter& Object(int depth, const std::string& name)
    {
        m_Bytes += std::string(static_cast<size_t>(depth + 1), '[') + name;
        m_Bytes.push_back('\0');
        return End();
    }
    CPackedWriter& Floats(const std::string& name, const std::vector<float>& values)
    {
        Header(name, 'f', static_cast<int32_t>(values.size()));
        for (float value : values)
            Raw(&value, 4);
        return End();
    }
    CPackedWriter& Ints(const std::string& name, const std::vector<int32_t>& values)
    {
        Header(name, 'i', static_cast<int32_t>(values.size()));
        for (int32_t value : values)
            Raw(&value, 4);
        return End();
    }
    CPackedWriter& Strings(const std::string& name, const std::vector<std::string>& texts)
    {
        Header(name, 's', static_cast<int32_t>(texts.size()));
        for (const std::string& text : texts)
        {
            const int32_t length = static_cast<int32_t>(text.size() + 1);
            Raw(&length, 4);
            m_Bytes.append(text.c_str(), text.size() + 1);
        }
        return End();
    }
    CPackedWriter& Header(const std::string& name, char type, int32_t count)
    {
        m_Bytes.push_back('!');
        m_Bytes.push_back(static_cast<char>(name.size()));
        m_Bytes += name;
        m_Bytes.push_back(type);
        Raw(&count, 4);
        return *this;
    }
    CPackedWriter& Raw(const void* data, size_t size)
    {
        m_Bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    CPackedWriter& End()
    {
        m_Boundaries.push_back(m_Bytes.size());
        return *this;
    }

    const std::string& Bytes() const { return m_Bytes; }
    const std::vector<size_t>& Boundaries() const { return m_Boundaries; }

private:
    std::string m_Bytes;
    std::vector<size_t> m_Boundaries;
};

class AssetFile : public CVfsTest
{
protected:
    void SetUp() override
    {
        CVfsTest::SetUp();
        m_Data = Folder("data");
        Mount(m_Data);
    }

    // Writes the file and loads it into a fresh root named "root".
    std::string Load(const std::string& content, const std::string& name = "gfx/test.mesh")
    {
        WriteRealFile(m_Data / name, content);
        SAssetObject root("root");
        LoadAssetFile(root, name.c_str());
        return Dump(root);
    }

    int Damaged() { return m_Log.Count(LOG_KESTROM_ERROR, "Damaged asset file"); }

    fs::path m_Data;
};

CPackedWriter SamplePacked()
{
    CPackedWriter writer;
    writer.Object(0, "object")
        .Floats("aabb", {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f})
        .Object(1, "mesh")
        .Ints("tri", {0, 1, 2})
        .Ints("one", {7})
        .Strings("material", {"stone"})
        .Object(2, "shader")
        .Strings("names", {"a", "", "long text"})
        .Floats("empty", {})
        .Object(0, "locator")
        .Floats("p", {0.5f});
    return writer;
}
}

TEST_F(AssetFile, TextHeadersBuildTheTreeAndPropertiesGoToTheDeepestLastObject)
{
    const std::string text = "ver\n"
                             "[a]\n"
                             "[[b]]\n"
                             "[[[c]]]\n"
                             "inC i 1 3\n"
                             "[d]\n"
                             "inD i 1 4\n";
    SAssetObject root("root");
    WriteRealFile(m_Data / "tree.txt", text);
    LoadAssetFile(root, "tree.txt");
    ASSERT_EQ(root.m_Children.GetSize(), 2);
    const SAssetObject* a = root.FindChild("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->FindChild("b"), nullptr);
    const SAssetObject* c = a->FindChild("b")->FindChild("c");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->FindProperty("inC"), nullptr);
    EXPECT_EQ(c->FindProperty("inC")->GetInts()[0], 3);
    const SAssetObject* d = root.FindChild("d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->FindProperty("inD")->GetInts()[0], 4);
    EXPECT_EQ(root.m_Properties.GetSize(), 0);
    EXPECT_EQ(Damaged(), 0);
}

TEST_F(AssetFile, HeaderDeeperThanTheTreeCreatesNothing)
{
    EXPECT_EQ(Load("....\n[[b]\nx i 1 5\n# comment [c]\n[c\ny f 1 2\n"), "root(x:2[5,]y:0[2.000000,]){}");
}

TEST_F(AssetFile, TextPropertyTypesAndCounts)
{
    const std::string text = "@@t@\n"
                             "scale f 3 1 2 3.5\n"
                             "single f 1 -0.25\n"
                             "none f 0\n"
                             "ints i 2 -7 12\n"
                             "noblank\n"
                             "other x 1 2\n"
                             "strs s 2 \"say \\\"hi\\\"\" \"back\\\\slash\"\n"
                             "wrapped s 1 \"one\\\ntwo\"\n"
                             "lone s 1 \"alone\"\n"
                             "averyveryverylongname i 1 1\n";
    SAssetObject root("root");
    WriteRealFile(m_Data / "types.txt", text);
    LoadAssetFile(root, "types.txt");
    EXPECT_EQ(Damaged(), 0) << m_Log.Dump();

    const SAssetProperty* scale = root.FindProperty("scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->m_Type, EAssetPropertyType::FloatArray);
    ASSERT_EQ(scale->m_Count, 3);
    EXPECT_FLOAT_EQ(scale->GetFloats()[2], 3.5f);
    EXPECT_EQ(scale->GetInts(), nullptr);

    const SAssetProperty* single = root.FindProperty("single");
    EXPECT_EQ(single->m_Type, EAssetPropertyType::Float);
    EXPECT_EQ(single->GetFloats(), &single->m_Value.m_Float);
    EXPECT_FLOAT_EQ(single->m_Value.m_Float, -0.25f);
    EXPECT_EQ(single->GetInts(), nullptr);

    const SAssetProperty* none = root.FindProperty("none");
    EXPECT_EQ(none->m_Type, EAssetPropertyType::Float);
    EXPECT_EQ(none->m_Count, 0);
    EXPECT_EQ(none->m_Value.m_Float, 0.0f);
    EXPECT_EQ(none->GetFloats(), nullptr);

    const SAssetProperty* ints = root.FindProperty("ints");
    EXPECT_EQ(ints->m_Type, EAssetPropertyType::IntArray);
    EXPECT_EQ(ints->GetInts()[0], -7);
    EXPECT_EQ(ints->GetInts()[1], 12);

    EXPECT_EQ(root.FindProperty("noblank"), nullptr);
    EXPECT_EQ(root.FindProperty("other"), nullptr);

    const SAssetProperty* strs = root.FindProperty("strs");
    EXPECT_EQ(strs->m_Type, EAssetPropertyType::StringArray);
    ASSERT_EQ(strs->m_Count, 2);
    EXPECT_STREQ(strs->GetStrings()[0], "say \"hi\"");
    EXPECT_STREQ(strs->GetStrings()[1], "back\\slash");
    EXPECT_STREQ(root.FindProperty("wrapped")->GetStrings()[0], "one\ntwo");

    const SAssetProperty* lone = root.FindProperty("lone");
    EXPECT_EQ(lone->m_Type, EAssetPropertyType::String);
    EXPECT_STREQ(lone->GetStrings()[0], "alone");
    EXPECT_EQ(lone->GetFloats(), nullptr);

    // Property names keep 15 characters.
    EXPECT_NE(root.FindProperty("averyveryverylo"), nullptr);
    EXPECT_EQ(root.m_Properties.GetSize(), 8);
}

TEST_F(AssetFile, PackedFormReadsEveryKind)
{
    EXPECT_EQ(Load(SamplePacked().Bytes()),
              "root(){object(aabb:1[-1.000000,-2.000000,-3.000000,1.000000,2.000000,3.000000,]){"
              "mesh(tri:3[0,1,2,]one:2[7,]material:4['stone',]){"
              "shader(names:5['a','','long text',]empty:0[]){}}}"
              "locator(p:0[0.500000,]){}}");
    EXPECT_EQ(Damaged(), 0);
}

TEST_F(AssetFile, PackedUnknownTypeAndStrayBytesAreSteppedOver)
{
    CPackedWriter writer;
    writer.Object(0, "a");
    // An unknown type 'q': reading goes on after the "!", so the length byte and the 'z' of the name are stepped
    // over and its '[' starts an object record named "q".
    writer.Raw("!\x02z[q", 6).Raw("\x01\x02", 2).Ints("n", {3});
    EXPECT_EQ(Load(writer.Bytes()), "root(){a(){}q(n:2[3,]){}}");
    EXPECT_EQ(Damaged(), 0);
}

TEST_F(AssetFile, LongNamesAreLoggedAndCut)
{
    const std::string longName(70, 'n');
    CPackedWriter writer;
    writer.Object(0, longName).Ints("averyveryverylongname", {1});
    SAssetObject root("root");
    WriteRealFile(m_Data / "long.mesh", writer.Bytes());
    LoadAssetFile(root, "long.mesh");
    ASSERT_EQ(root.m_Children.GetSize(), 1);
    EXPECT_EQ(std::string(root.m_Children[0].m_Name), std::string(63, 'n'));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Asset has too long name (max 64): " + longName), 1);
    EXPECT_STREQ(root.m_Children[0].m_Properties[0].m_Name, "averyveryverylo");
}

TEST_F(AssetFile, LoadingAppendsToWhatRootHolds)
{
    WriteRealFile(m_Data / "one.txt", "....[x]\nv i 1 1\n");
    SAssetObject root("root");
    LoadAssetFile(root, "one.txt");
    LoadAssetFile(root, "one.txt");
    EXPECT_EQ(Dump(root), "root(){x(v:2[1,]){}x(v:2[1,]){}}");
    EXPECT_EQ(root.FindChild("x"), &root.m_Children[0]);
}

TEST_F(AssetFile, MissingFileIsLoggedAndShortFilesHoldNothing)
{
    SAssetObject root("root");
    LoadAssetFile(root, "nowhere.mesh");
    LoadAssetFile(root, nullptr);
    LoadAssetFile(root, "");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "File does not exist: nowhere.mesh while appending to root"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "File does not exist: "), 3);
    EXPECT_EQ(Dump(root), "root(){}");

    EXPECT_EQ(Load("@@b"), "root(){}");
    EXPECT_EQ(Load(""), "root(){}");
    EXPECT_EQ(Load("@@b@"), "root(){}");
    EXPECT_EQ(Damaged(), 0);
}

TEST_F(AssetFile, AddAndFindByHand)
{
    SAssetObject root("root");
    const float floats[] = {1.0f, 2.0f};
    const char* texts[] = {"p", "q"};
    EXPECT_EQ(root.AddFloats("f", 2, floats)->m_Type, EAssetPropertyType::FloatArray);
    EXPECT_EQ(root.AddInts("i", 0, nullptr)->m_Type, EAssetPropertyType::Int);
    EXPECT_EQ(root.AddStrings("s", 2, texts)->m_Type, EAssetPropertyType::StringArray);
    EXPECT_EQ(root.AddStrings("t", 1, texts)->m_Type, EAssetPropertyType::String);
    root.AppendChild("twin")->AddInts("first", 0, nullptr);
    root.AppendChild("twin");
    EXPECT_NE(root.FindChild("twin")->FindProperty("first"), nullptr);
    EXPECT_EQ(root.FindChild("Twin"), nullptr);
    EXPECT_EQ(root.FindProperty("F"), nullptr);
    EXPECT_STREQ(root.FindProperty("s")->GetStrings()[1], "q");
    EXPECT_STREQ(root.FindProperty("t")->GetStrings()[0], "p");
}

// Every cut of a valid packed file either ends on a record boundary, and then gives exactly the records before it,
// or is refused with a log line and changes nothing.
TEST_F(AssetFile, EveryCutOfAPackedFileIsRefusedOrAPrefix)
{
    const CPackedWriter full = SamplePacked();
    const std::string& bytes = full.Bytes();
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
    {
        m_Log.Clear();
        const std::string name = "cut/" + std::to_string(cut) + ".mesh";
        const std::string loaded = Load(bytes.substr(0, cut), name);
        const std::vector<size_t>& ends = full.Boundaries();
        if (cut < 4)
        {
            EXPECT_EQ(loaded, "root(){}") << cut;
        }
        else if (std::find(ends.begin(), ends.end(), cut) != ends.end())
        {
            EXPECT_EQ(Damaged(), 0) << cut;
            const int recordsBefore = static_cast<int>(std::find(ends.begin(), ends.end(), cut) - ends.begin());
            SAssetObject root("root");
            LoadAssetFile(root, name.c_str());
            EXPECT_EQ(CountRecords(root), recordsBefore) << cut;
            EXPECT_EQ(loaded, Dump(root));
        }
        else
        {
            EXPECT_EQ(Damaged(), 1) << cut;
            EXPECT_EQ(loaded, "root(){}") << cut;
        }
    }
}

TEST_F(AssetFile, EveryCutOfATextFileIsSafe)
{
    const std::string text = "....\n[object]\nscale f 3 1 2 3.5\n[[mesh]]\nnames s 2 \"a\\\"b\" \"c\"\nids i 2 4 5\n";
    for (size_t cut = 0; cut <= text.size(); ++cut)
    {
        m_Log.Clear();
        const std::string loaded = Load(text.substr(0, cut), "cut/" + std::to_string(cut) + ".txt");
        if (Damaged() != 0)
        {
            EXPECT_EQ(loaded, "root(){}") << cut;
        }
    }
    m_Log.Clear();
    EXPECT_EQ(Load(text),
              "root(){object(scale:1[1.000000,2.000000,3.500000,]){mesh(names:5['a\"b','c',]ids:3[4,5,]){}}}");
    EXPECT_EQ(Damaged(), 0);
}

TEST_F(AssetFile, HostileCountsAndLengthsAreRefused)
{
    auto packed = [](auto build) {
        CPackedWriter writer;
        writer.Object(0, "kept");
        build(writer);
        return writer.Bytes();
    };
    const int32_t huge = 0x7FFFFFFF;
    const int32_t negative = -1;
    struct SCase
    {
        const char* m_What;
        std::string m_Bytes;
    };
    const SCase cases[] = {
        {"huge float count", packed([](CPackedWriter& w) { w.Header("f", 'f', huge).Raw("\0\0\0\0", 4); })},
        {"negative int count", packed([](CPackedWriter& w) { w.Header("i", 'i', -5); })},
        {"huge string count", packed([](CPackedWriter& w) { w.Header("s", 's', huge); })},
        {"huge string length", packed([&](CPackedWriter& w) { w.Header("s", 's', 1).Raw(&huge, 4).Raw("ab", 3); })},
        {"negative string length", packed([&](CPackedWriter& w) { w.Header("s", 's', 1).Raw(&negative, 4); })},
        {"name length past the end", packed([](CPackedWriter& w) {
             w.Raw("!\xF0"
                   "abc",
                   5);
         })},
        {"lone bang", packed([](CPackedWriter& w) { w.Raw("!", 1); })},
        {"object without end", packed([](CPackedWriter& w) { w.Raw("[[open", 6); })},
        {"text huge count", "....\nx f 2000000000 1 2\n"},
        {"text count over int range", "....\nx i 99999999999 1\n"},
        {"text negative count", "....\nx i -3 1\n"},
        {"text missing count", "....\nx i\n"},
        {"text too few values", "....\nx i 3 1 2\n"},
        {"text bad value", "....\nx f 2 1 zz\n"},
        {"text int out of range", "....\nx i 1 4294967296\n"},
        {"text unterminated string", "....\nx s 1 \"open\n"},
        {"text unquoted string", "....\nx s 1 bare\n"},
        {"text values after a zero byte", std::string("....\nx i 2 1", 12) + std::string("\0 2\n", 4)},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        WriteRealFile(m_Data / "bad.mesh", c.m_Bytes);
        SAssetObject root("root");
        root.AppendChild("before");
        LoadAssetFile(root, "bad.mesh");
        EXPECT_EQ(Dump(root), "root(){before(){}}") << c.m_What;
        EXPECT_EQ(Damaged(), 1) << c.m_What << " " << m_Log.Dump();
    }
}
