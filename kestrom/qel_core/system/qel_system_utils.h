// Small shared helpers: paths, real folders, text splitting and trimming, numbers as text, the per-thread
// information record and month names. Strings hold UTF-8.
#pragma once

#include "math/qel_fixed_point.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Paths. '/' is the engine's separator; a backslash is accepted where noted.

// base without its trailing '/' + "/" + tail without its leading '/'.
std::string JoinPath(const std::string& base, const std::string& tail);
// Joins and resolves "." and ".." with '/' separators (either separator is accepted); the relative path itself
// when it is absolute; the empty text when either is empty. The first component is never removed.
std::string JoinAndNormalizePath(const std::string& base, const std::string& relative);
std::string JoinStrings(const std::vector<std::string>& pieces, const std::string& separator);
// The last component, trailing '/' and backslashes ignored.
std::string GetLastPathComponent(const std::string& path);
// Everything after the last '.', or the empty text.
std::string GetExtension(const std::string& path);
// True when the folder was created or already is one.
bool CreateOsFolder(const std::string& path);
// Creates every folder of the path except its last component, which is taken as a file name.
bool CreateOsFolderChain(const std::string& path);
// Strict conversion: invalid UTF-8 is logged and gives the empty text.
std::u16string Utf8ToWide(const std::string& text);

// Text.

// Without leading and trailing newline, tab, carriage return and space.
std::string TrimWhitespace(const std::string& text);
void TrimInPlace(std::string& text);
// n separators give n + 1 pieces, empty ones included.
std::vector<std::string> SplitString(const std::string& text, char separator);
// A positive maximumCount limits the pieces; the last one then holds the rest.
std::vector<std::string> SplitByString(const std::string& text, const std::string& separator, int32_t maximumCount);
// Characters from start up to, not including, end; both are clamped to the text.
std::string SubstringRange(const std::string& text, int32_t start, int32_t end);
// Index of the last c among the first limit characters (the whole text when limit is negative), -1 when none.
int32_t FindLastChar(const std::string& text, char c, int32_t limit);
bool ReplaceFirst(std::string& text, const std::string& find, const std::string& replacement);
// Goes on after each inserted replacement, so a replacement holding the searched text does not loop.
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);
void ToLowerInPlace(std::string& text);
void ToUpperInPlace(std::string& text);
// The empty text counts as all digits.
bool IsAllDigits(const std::string& text);
// Digits, at most one '.', optionally '-' first; the empty text, "-" and "." count as numbers.
bool IsDecimalNumber(const std::string& text);
// Every non-empty line gets the spaces in front; the newline structure is unchanged.
std::string IndentLines(const std::string& text, int32_t spaces);
std::string CharToString(char c);
// The number a standard input stream reads, 0 when none can be read.
int64_t StringToInt64(const std::string& text);
uint64_t StringToUInt64(const std::string& text);

// Numbers as text. The buffer functions write the text and its terminating zero into the buffer and return
// the position after the zero, so several numbers can follow one another. A text that does not fit is
// logged and written as the empty text.

char* IntToTextBuffer(char* buffer, size_t bufferSize, int32_t value);
// decimals >= 0: exactly that many; negative: up to three, trailing zeros removed.
char* FloatToTextBuffer(char* buffer, size_t bufferSize, double value, int32_t decimals);
// decimals < 0: up to three, trailing zeros removed; 0: the integer part; 1 to 3: exactly that many (cut).
char* FixedPointToTextBuffer(char* buffer, size_t bufferSize, CFixedPoint value, int32_t decimals);
std::string FixedPointToString(CFixedPoint value);
std::string FixedPointToStringWithDecimals(CFixedPoint value, int32_t decimals);
// A value with 15 fractional bits, up to three decimals.
std::string Fixed15ToString(int64_t value);
std::string FloatToString(float value);
std::string FloatToStringWithDecimals(float value, int32_t decimals);
std::string DoubleToString(double value);
std::string DoubleToString2(double value);
// Integer part as a 32-bit decimal, then up to three digits after the first '.'; "-0.5" is -500 thousandths.
CFixedPoint ParseFixedPoint(const char* text);

// The per-thread information record, created on first use.
struct SThreadInfo
{
    std::string m_Name;
    bool m_IsMainThread = false;
    int32_t m_ThreadNumber = 0;  // from a process-wide counter, in order of creation
    bool m_Created = false;
};

// (Re)creates the calling thread's record: empty name, not main, the next thread number.
SThreadInfo& InitCurrentThreadInfo();
// The calling thread's record, created when needed.
SThreadInfo& GetCurrentThreadInfo();
// Keeps the full name in the record and gives the system thread the name as far as the system allows.
void SetCurrentThreadName(const char* name);
const std::string& GetCurrentThreadName();
// The process entry marks the thread it names "Main Thread".
void SetCurrentThreadIsMain(bool isMain);
// Whether the thread records are in use; the process entry switches it on before it names the main thread.
void EnableThreadInfo(bool enable);
bool IsThreadInfoEnabled();

// Dates.

// "January" ... "December", or "Jan" ... "Dec"; the empty text outside 0..11.
const char* GetMonthName(int32_t monthIndex, bool shortName);
