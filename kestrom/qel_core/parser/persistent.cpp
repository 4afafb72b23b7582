#include "parser/persistent.h"

#include "parser/reader.h"
#include "parser/writer.h"

CPersistent::~CPersistent() = default;

void CPersistent::Write(CWriter& writer) const
{
    writer.OpenBlock();
    WriteMembers(writer);
    writer.CloseBlock();
}

void CPersistent::WriteMembers(CWriter& writer) const
{
}

bool CPersistent::Read(CReader& reader)
{
    return reader.ReadBlock(this);
}

bool CPersistent::ReadMember(CReader& reader, int32_t key)
{
    reader.ReportUnexpectedToken();
    return false;
}

void CPersistent::Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine)
{
}

void CPersistent::AfterRead()
{
}
