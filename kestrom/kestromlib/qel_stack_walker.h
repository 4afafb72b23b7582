// Call-stack capture for diagnostics: formatted frames of the calling thread and a cheap hash for grouping.
#pragma once

#include <cstdint>
#include <string>

// Walks the calling thread's stack and hands each formatted frame to OnCallStackEntry, which passes the ones
// that are recorded on to OnOutput. One process-wide walker serves every capture (see CaptureCallStack).
class QelStackWalker
{
public:
    QelStackWalker();

    // Walks the current thread's stack with the fields as set.
    void ShowCallstack();

    // Per frame: counts the frames to skip down (the frame at which it reaches 0 switches recording on), else
    // writes the line while recording with frames left.
    void OnCallStackEntry(const std::string& line);
    // Per line: drops "ERROR:" lines, cuts the folders off and stops recording after the program's entry frame.
    void OnOutput(const char* text);

    std::string* m_Output;
    int32_t m_FramesToSkip;
    int32_t m_FramesLeft;
    bool m_Recording;
};

// Appends up to maxFrames formatted frames of the calling thread to output, one line each. skip 0 leaves out the
// capture functions themselves; skip -2 records from the first frame the walk sees.
void CaptureCallStack(std::string& output, int32_t skip, int32_t maxFrames);

// 0 when frames is 0; otherwise a hash of up to frames return addresses, leaving out the 5 innermost; fallback
// when no address could be taken.
uint32_t HashCallStack(uint32_t fallback, uint32_t frames);
