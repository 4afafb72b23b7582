// The readers of .gui files: the file level with its sections, types sections, and the description grammar of
// widgets, templates, blocks and block overrides, building the file model as they go.
#pragma once

#include "parser/persistent.h"
#include "qel_gui_debug_data.h"
#include "qel_gui_file_desc.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CQelGuiContext;
class CQelGuiFactory;
class CReader;
class CTextLexer;
class CWriter;

namespace GuiFile
{
struct SGroup;
struct SFile;
}  // namespace GuiFile

// What the readers of one file share.
struct SQelGuiReadState
{
    CQelGuiContext* m_Context = nullptr;
    CQelGuiFactory* m_Factory = nullptr;
    bool m_Reload = false;
    std::string m_Path;
    CQelPtr<SQelGuiSharedFilename> m_File;
    CTextLexer* m_Lexer = nullptr;
    // The file's bytes, for the sections that are kept as written.
    const char* m_Data = nullptr;
    int64_t m_Size = 0;
    // White space and comments before the statement being read; the next node made takes them.
    std::string m_LeadingText;
    // Inside a section the statements make no nodes, so nothing is carried from one to the next.
    bool m_InSection = false;
    // The length of the white space before the token that closed the last block.
    size_t m_ClosingRowSize = 0;
    int32_t m_KeyLine = 0;
    // Descriptions open around the statement being read.
    int32_t m_Depth = 0;
    bool m_ReportedCutOff = false;
};

// The statement loop of one brace block (braced) or of the whole file: each statement's key goes to the object's
// ReadMember, the reader's collected errors are logged after every statement, and the block ends with an
// end-of-list node. AfterRead runs only when no statement of the block had an error; false then.
bool SQelGuiReadBlock(CReader& reader, CPersistent& object, SQelGuiReadState& state, GuiFile::SGroup* node,
                      bool braced);

// One description: the top of a file, a child, a template, a type, a block, a block override or a block property.
class SQelGuiFileDescPersistent : public CPersistent
{
public:
    SQelGuiFileDescPersistent(SQelGuiReadState& state, SQelGuiFileDesc& desc, GuiFile::SGroup* node);

    bool Read(CReader& reader) override;
    bool ReadMember(CReader& reader, int32_t key) override;
    // As a child widget, through the factory's description writer.
    void Write(CWriter& writer) const override;

private:
    void ReadTemplate(CReader& reader, bool local, SQelGuiDebugData* debugData);
    void ReadUsing(CReader& reader, SQelGuiDebugData* debugData);
    void ReadBlock(CReader& reader, bool isOverride, SQelGuiDebugData* debugData);
    void ReadPropertyOrChild(CReader& reader, int32_t key, SQelGuiDebugData* debugData);
    void ReadChild(CReader& reader, const std::string& typeName, int32_t token, bool allowMultiple,
                   SQelGuiDebugData* debugData);

    SQelGuiReadState& m_State;
    SQelGuiFileDesc& m_Desc;
    GuiFile::SGroup* m_Node;
};

// The block of one "types" section.
class SQelGuiTypesReader : public CPersistent
{
public:
    SQelGuiTypesReader(SQelGuiReadState& state, std::string groupName, GuiFile::SGroup* node);

    bool ReadMember(CReader& reader, int32_t key) override;

private:
    void ReadType(CReader& reader, bool local);

    SQelGuiReadState& m_State;
    std::string m_GroupName;
    GuiFile::SGroup* m_Node;
};

// One whole .gui file.
class CAssetFactoryGUI : public CPersistent
{
public:
    // The top description gets debug data of line 1 in a new shared file name of the path.
    CAssetFactoryGUI(SQelGuiReadState& state, GuiFile::SFile* model);

    bool Read(CReader& reader) override;
    bool ReadMember(CReader& reader, int32_t key) override;
    // Registers the top description as the file's GUI asset when it holds anything.
    void AfterRead() override;

private:
    void ReadSection(CReader& reader, int32_t key);

    SQelGuiReadState& m_State;
    GuiFile::SFile* m_Model;
    SQelGuiFileDesc m_TopDesc;
    SQelGuiFileDescPersistent m_TopReader;
};

// Reads a .gui file's bytes (a UTF-8 byte-order mark is dropped) as the file of the path, replacing its file
// model. False when the file's own statements had errors.
bool ReadGuiFileFromMemory(CQelGuiContext& context, const std::string& path, const char* data, size_t size,
                           bool reload);
