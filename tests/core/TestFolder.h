// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "core-test-XXXXXX").string();
        fPath = mkdtemp(pattern.data());
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

// Points TMPDIR, and so the temporary-items folder, into a fresh folder while it lives. Other
// processes name their temporary files after the same tick count: in the shared folder one of
// them may take a name this test has just freed.
class PrivateTemporaryItems {
public:
    PrivateTemporaryItems() {
        if (const char* old = getenv("TMPDIR")) fOld = old;
        setenv("TMPDIR", fFolder.path().c_str(), 1);
    }
    ~PrivateTemporaryItems() {
        if (fOld)
            setenv("TMPDIR", fOld->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    PrivateTemporaryItems(const PrivateTemporaryItems&) = delete;
    PrivateTemporaryItems& operator=(const PrivateTemporaryItems&) = delete;

private:
    TestFolder fFolder;
    std::optional<std::string> fOld;
};
