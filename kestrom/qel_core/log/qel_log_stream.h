// Log statements collected with stream insertions; kept apart from qel_log.h because of <sstream>.
#pragma once

#include "log/qel_log.h"

#include <cstdint>
#include <sstream>
#include <string>

// A statement collected with stream insertions; destroying the stream hands its text (up to the first zero
// byte, no newline added) to the logger, without the log mutex.
class CLogStream : public std::ostringstream
{
public:
    CLogStream(CLogger* logger, const char* file, int32_t line, uint32_t category);
    ~CLogStream() override;

    // Constructs a stream for the global logger in storage of at least sizeof(CLogStream) bytes.
    static CLogStream* OpenForGlobalLogger(void* storage, const char* file, int32_t line, uint32_t category);
    // Destroys a stream made by OpenForGlobalLogger, which emits its text.
    void CloseAndEmit();

    CLogStream& WriteCString(const char* text);
    CLogStream& WriteString(const std::string& text);
    CLogStream& WriteInt(int32_t value);
    CLogStream& WriteUnsigned(uint32_t value);

private:
    CLogger* m_Logger;
    const char* m_File;
    int32_t m_Line;
    uint32_t m_Category;
};
