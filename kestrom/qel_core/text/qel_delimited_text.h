// Readers of delimited text without quoting: spreadsheet exports field by field, ranges of a separated
// line, and version texts such as "v1.3.*".
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

class CFile;

// Reads comma- or semicolon-separated exports (both are separators, so one reader takes either kind).
class CExcelParse
{
public:
    // Takes ownership of the file.
    explicit CExcelParse(CFile* file);
    CExcelParse(const CExcelParse&) = delete;
    CExcelParse& operator=(const CExcelParse&) = delete;
    virtual ~CExcelParse();

    // The next field into out; true when a separator or a line feed ended it, false at the end of the file.
    // A carriage return stays in the field.
    bool ReadField(std::string& out);
    // The next field as a decimal number (leading digits, 0 when none); false, out untouched, at the end.
    bool ReadInt(int32_t& out);
    // Past the next line feed; false when the end of the file comes first.
    bool SkipLine();

private:
    CFile* m_File;
};

// Indexes of the first and last character of a field; an empty field has last = first - 1.
struct STextRange
{
    int32_t m_First;
    int32_t m_Last;
};

// Appends the ranges of the fields of text separated by the separator. A separator as the last character
// adds no empty field after it; a text without separator is one range.
void SplitRanges(const char* text, int32_t length, CQelArray<STextRange>& out, char separator);
// The decimal value of the range's characters; 0 for an empty range.
int32_t ParseRangeInt(const STextRange& range, const char* text);

// A version text: name up to the last "v", up to three numbers and an extra fourth part.
struct SVersionPattern
{
    // Appends to what the object holds; parse into a fresh object. True when it holds 2 or 3 numbers.
    bool Parse(const std::string& text);
    // "1.2.3", "1.2.*" without a third number, "???" when there are not 2 or 3 numbers.
    std::string ToString() const;

    std::string m_Name;
    std::string m_Extra;
    CQelArray<int32_t> m_Numbers;
};
