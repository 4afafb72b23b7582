// ImageMagick as the oracle of the picture tests: it makes the pictures, decodes them to raw pixels, and measures
// what the saver wrote. Run as real child processes with argument vectors.
#pragma once

#include "platform_process.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header does not come with GCC).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

// Runs the program with the arguments and waits for it; true when it ended with code 0.
inline bool RunTool(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int code = -1;
    return PlatformStartProcess(argv.data(), true, &code) && code == 0;
}

// The standard output of the program, through a file of the folder.
inline std::string RunToolOutput(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
{
    // The tools write to a file named on their command line instead of a pipe; the text is read back.
    const std::filesystem::path output = folder / "tool_output.txt";
    std::vector<std::string> withOutput = arguments;
    for (std::string& argument : withOutput)
    {
        if (argument == "{OUT}")
            argument = output.string();
    }
    std::filesystem::remove(output);
    RunTool(withOutput);
    return ReadRealFile(output);
}

// The picture's pixels as ImageMagick decodes them: "BGRA" or "BGR" bytes, top row first.
inline std::string DecodeWithImageMagick(const std::filesystem::path& picture, const char* layout)
{
    const std::filesystem::path raw = picture.string() + "." + layout + ".raw";
    if (!RunTool({"convert", picture.string(), "-depth", "8", std::string(layout) + ":" + raw.string()}))
        return std::string();
    return ReadRealFile(raw);
}

// A picture made by ImageMagick from a source picture with the extra arguments before the output.
inline bool MakePicture(const std::filesystem::path& source, const std::vector<std::string>& arguments,
                        const std::string& output)
{
    std::vector<std::string> command = {"convert", source.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(output);
    return RunTool(command);
}

// The largest single allocation made while the action runs; 0 where the sanitizer's hooks are not available.
class CLargestAllocation
{
public:
    template <typename TAction>
    static size_t Measure(TAction action)
    {
#if defined(__SANITIZE_ADDRESS__)
        s_Largest = 0;
        __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree);
        action();
        __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
        return s_Largest;
#else
        action();
        return 0;
#endif
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static void OnAllocate(const volatile void*, size_t size)
    {
        if (size > s_Largest)
            s_Largest = size;
    }
    static void OnFree(const volatile void*)
    {
    }
    static inline size_t s_Largest = 0;
#endif
};

// An uncompressed 32-bit DDS header (no pixels) with the given fields, for hand-made files.
inline std::string MakeDdsHeader(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t flags,
                                 const char* fourCharacterCode, uint32_t bitCount, uint32_t caps2 = 0,
                                 const uint32_t (&masks)[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000})
{
    std::string bytes(128, '\0');
    auto put = [&bytes](size_t offset, uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes[offset + shift / 8] = static_cast<char>((value >> shift) & 0xFF);
    };
    bytes.replace(0, 4, "DDS ");
    put(4, 124);
    put(12, height);
    put(16, width);
    put(28, mipCount);
    put(76, 32);
    put(80, flags);
    if (fourCharacterCode)
        bytes.replace(84, 4, fourCharacterCode, 4);
    put(88, bitCount);
    for (int index = 0; index < 4; ++index)
        put(92 + index * 4, masks[index]);
    put(108, 0x1000);
    put(112, caps2);
    return bytes;
}
