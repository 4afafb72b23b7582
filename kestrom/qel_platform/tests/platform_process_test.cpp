#include "platform_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
fs::path MakeTempFolder()
{
    fs::path folder = fs::temp_directory_path() /
                      ("dravik_process_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}
}

TEST(PlatformProcess, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    const fs::path folder = MakeTempFolder();
    // A shell would split this name, run the part after ';' and expand '$HOME'.
    const std::string strange = (folder / "a b; touch injected $HOME").string();
    const char* argv[] = {"touch", strange.c_str(), nullptr};
    int exitCode = -7;
    ASSERT_TRUE(PlatformStartProcess(argv, true, &exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(fs::exists(strange));
    EXPECT_FALSE(fs::exists("injected"));
    EXPECT_FALSE(fs::exists(folder / "injected"));
    fs::remove_all(folder);
}

TEST(PlatformProcess, ReportsExitCodeAndMissingPrograms)
{
    const char* failing[] = {"false", nullptr};
    int exitCode = 0;
    EXPECT_TRUE(PlatformStartProcess(failing, true, &exitCode));
    EXPECT_EQ(exitCode, 1);

    const char* missing[] = {"dravik-no-such-program-here", nullptr};
    EXPECT_FALSE(PlatformStartProcess(missing, true, &exitCode));
    EXPECT_FALSE(PlatformStartProcess(missing, false, nullptr));

    const char* empty[] = {nullptr};
    EXPECT_FALSE(PlatformStartProcess(empty, false, nullptr));
    EXPECT_FALSE(PlatformStartProcess(nullptr, false, nullptr));
}

TEST(PlatformProcess, StartsWithoutWaiting)
{
    const fs::path folder = MakeTempFolder();
    const std::string target = (folder / "started").string();
    const char* argv[] = {"touch", target.c_str(), nullptr};
    ASSERT_TRUE(PlatformStartProcess(argv, false, nullptr));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(target) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(fs::exists(target));
    fs::remove_all(folder);
}
