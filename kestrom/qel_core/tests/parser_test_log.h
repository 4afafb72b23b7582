// Collects the log lines of a test scope for the parser tests.
#pragma once

#include "log/qel_log.h"
#include "qel_testing.h"

#include <cstddef>

// The shared recording logger with the parser tests' count of error lines.
class CScopedParserTestLog : public CScopedRecordingLogger
{
public:
    size_t CountErrors() const { return GetTexts(LOG_KESTROM_ERROR).size(); }
};
