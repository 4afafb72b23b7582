// The interface through which objects write themselves with a CWriter and read themselves with a CReader.
#pragma once

#include <cstdint>
#include <string>

class CReader;
class CWriter;

// Placed first among the bases of a persistent class. A class overrides WriteMembers and ReadMember at least;
// Write and Read only when its written form is not one block.
class CPersistent
{
public:
    virtual ~CPersistent();
    // Open block, members, close block.
    virtual void Write(CWriter& writer) const;
    virtual void WriteMembers(CWriter& writer) const;
    // The statements up to the closing brace or the end of input; false when any of them failed.
    virtual bool Read(CReader& reader);
    // One statement, with the reader's key and value slots filled; true when the key was taken.
    virtual bool ReadMember(CReader& reader, int32_t key);
    // Checks a finished object against its source lines.
    virtual void Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine);
    // Recomputes derived fields after a successful read.
    virtual void AfterRead();
};
