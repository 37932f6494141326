// A private X server and the test process's QApplication on it through the xcb platform, for a
// suite whose tests need real X: real grabs, windows as a window manager sees them. Without Xvfb
// there is neither. The application goes before the server.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/platform/AppKit/PrivateXServer.h"

class ApplicationOnX {
public:
    explicit ApplicationOnX(std::string name) : mName(std::move(name)) {
        if (mServer.display().empty()) return;
        setenv("DISPLAY", mServer.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        mApplication = std::make_unique<QApplication>(mArgc, mArgv);
    }
    ApplicationOnX(const ApplicationOnX&) = delete;
    ApplicationOnX& operator=(const ApplicationOnX&) = delete;

    bool running() const { return mApplication != nullptr; }
    const std::string& display() const { return mServer.display(); }

private:
    PrivateXServer mServer;
    std::string mName;
    int mArgc{1};
    char* mArgv[2]{mName.data(), nullptr};
    std::unique_ptr<QApplication> mApplication;
};
