// The folder a controller's test starts from, made afresh below the system's temporary folder: an
// empty Application Support folder in "support", and the preferences in "prefs" with the
// controller's defaults registered and the check for updates off.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Source/Controller.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/UserDefaults.h"

// `prefix` with the process and the running test's name: tests running side by side never share it.
inline std::filesystem::path folderOfThisTest(const std::string& prefix) {
    return std::filesystem::temp_directory_path() /
           (prefix + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Makes `folder` afresh and opens its preferences into `store` and `defaults`. Returns the path of
// its Application Support folder. The fixture keeps the three and removes the folder at its end.
inline std::string openControllerFolder(const std::filesystem::path& folder,
                                        std::unique_ptr<PreferencesStore>& store,
                                        std::unique_ptr<NSUserDefaults>& defaults) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "support");
    store = std::make_unique<PreferencesStore>((folder / "prefs").string());
    defaults = std::make_unique<NSUserDefaults>(*store, "com.orvo.Beatwick");
    Controller::initialize(*defaults);
    defaults->setBool(false, "CheckForUpdates");
    return (folder / "support").string();
}
