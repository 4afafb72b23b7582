// Reference digests and encodings from the system's md5sum, base32 and base64 commands.
#pragma once

#include "qel_testing.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

struct SCodecReference
{
    std::string m_Md5Hex;
    std::string m_Base32;
    std::string m_Base64;
};

// Writes each buffer to a temporary file and runs the three commands over all of them in one shell.
// Returns an empty list when the commands cannot be run.
inline std::vector<SCodecReference> RunCodecReferenceTools(const std::vector<std::vector<unsigned char>>& buffers)
{
    const CScopedTempDir folder("dravik_codec");
    for (size_t i = 0; i < buffers.size(); ++i)
        folder.WriteFile(std::to_string(i), std::string(buffers[i].begin(), buffers[i].end()));
    // One line each: the digest, the Base32 text and the Base64 text (no line wrapping).
    const std::string command = "cd '" + folder.GetPath().string() + "' && for i in $(seq 0 " +
                                std::to_string(buffers.size() - 1) +
                                "); do md5sum < $i | cut -c1-32; base32 -w0 $i; echo; base64 -w0 $i; echo; done";
    std::vector<SCodecReference> references;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        std::string output;
        char chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, got);
        if (pclose(pipe) == 0)
        {
            std::vector<std::string> lines;
            size_t start = 0;
            for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
                lines.push_back(output.substr(start, end - start));
            for (size_t i = 0; i + 2 < lines.size(); i += 3)
                references.push_back({lines[i], lines[i + 1], lines[i + 2]});
        }
    }
    if (references.size() != buffers.size())
        references.clear();
    return references;
}

// Deterministic test bytes.
inline std::vector<unsigned char> MakeTestBytes(size_t length, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(length);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(generator());
    return bytes;
}

struct SCodecCase
{
    std::vector<unsigned char> m_Bytes;
    SCodecReference m_Expected;
};

// Every length from 0 to 200 bytes and one buffer of a few MB (not a whole number of groups), with the
// commands' answers; computed once per test program.
inline const std::vector<SCodecCase>& GetCodecReferenceCases()
{
    static const std::vector<SCodecCase> cases = [] {
        std::vector<std::vector<unsigned char>> buffers;
        for (size_t length = 0; length <= 200; ++length)
            buffers.push_back(MakeTestBytes(length, static_cast<uint32_t>(length)));
        buffers.push_back(MakeTestBytes(3 * 1024 * 1024 + 7, 4242));
        const std::vector<SCodecReference> references = RunCodecReferenceTools(buffers);
        std::vector<SCodecCase> result;
        for (size_t i = 0; i < references.size(); ++i)
            result.push_back({std::move(buffers[i]), references[i]});
        return result;
    }();
    return cases;
}
