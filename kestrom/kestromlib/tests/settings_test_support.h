// A settings manager over a settings file in a temporary user folder, and the engine settings put back to the
// state they have at start (they are process-wide and outlive each test).
#pragma once

#include "files/virtualfilesystem.h"
#include "qel_engine_settings.h"
#include "qel_graphics_settings.h"
#include "qel_language_setting.h"
#include "qel_testing.h"
#include "settings/qel_settings.h"

#include <gtest/gtest.h>

#include <string>

inline void RestoreEngineSettings()
{
    g_MousePanningSetting->SetValue(true);
    g_ScrollSpeedSetting->SetValue(50.0f);
    g_CameraRotationSpeedSetting->SetValue(50.0f);
    g_ZoomSpeedSetting->SetValue(50.0f);
    g_InputTypeSetting->SetIndex(0);
    g_EditorSetting->SetValue("");
    g_EditorPostfixSetting->SetValue("");
    g_EditorOpenFileFormatSetting->SetValue("");
    g_GracefulExitSetting->SetValue(true);
    // Back to the one option it starts with, through a localisation that knows only that language.
    SQelLocalizationHooks englishOnly;
    englishOnly.m_GetLanguages = [](std::vector<std::string>& languages) { languages = {"l_english"}; };
    SetLocalizationHooks(&englishOnly);
    g_LanguageSetting->RefreshOptions();
    SetLocalizationHooks(nullptr);

    g_RendererSetting->SetIndex(0);
    g_DisplayModeSetting->SetIndex(1);
    g_VsyncSetting->SetValue(true);
    const SQelEnumOption<uint32_t> multisampling[] = {{"DISABLED", 1, "SETTING_MULTISAMPLING_DISABLED"}};
    g_MultiSamplingSetting->SetOptions(0, multisampling, 1);
    const SQelEnumOption<uint32_t> anisotropy[] = {{"DISABLED", 0, "SETTING_ANISOTROPIC_FILTERING_DISABLED"}};
    g_AnisotropicFilteringSetting->SetOptions(0, anisotropy, 1);
    SResolution placeholder;
    placeholder.m_Width = 1280;
    placeholder.m_Height = 720;
    const SQelEnumOption<SResolution> resolution[] = {{"1280x720", placeholder, "1280x720"}};
    g_FullscreenResolutionSetting->SetOptions(0, resolution, 1);
    g_WindowedResolutionSetting->SetValue("");
    g_WindowedResolutionSetting->m_Editable = true;
    const SQelEnumOption<int32_t> display[] = {{"dummy", 0, "dummy"}};
    g_DisplayIndexSetting->SetOptions(0, display, 1);
    const SQelEnumOption<int32_t> device[] = {{"default", 0, "OPTION_DEFAULT"}};
    g_DeviceSetting->SetOptions(0, device, 1);
}

// The settings manager of one test; the file "qel_settings.txt" lies in a temporary user folder.
class CSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RestoreEngineSettings();
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Folder.GetPath().string().c_str()));
    }

    void TearDown() override
    {
        DestroySettingsManager();
        VfsShutdown();
        RestoreEngineSettings();
    }

    // Writes the file (when given), makes the manager and loads the file.
    CQelSettingsManager& Load(const char* content)
    {
        if (content)
            m_Folder.WriteFile("qel_settings.txt", content);
        CreateSettingsManager();
        GetSettingsManager()->LoadSettingsFile();
        return *GetSettingsManager();
    }

    std::string SaveAndRead()
    {
        EXPECT_TRUE(GetSettingsManager()->SaveSettingsFile());
        return ReadRealFile(m_Folder.GetPath() / "qel_settings.txt");
    }

    CScopedRecordingLogger m_Log;
    CScopedTempDir m_Folder;
};
