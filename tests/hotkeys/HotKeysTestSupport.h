#pragma once

#include <QProcess>
#include <QString>

#include "tests/platform/AppKit/PrivateXServer.h"

// Sets the X server's keyboard layouts ("us", "us,de") as another client does.
inline bool setLayout(const QString& layouts) {
    return QProcess::execute("setxkbmap",
                             {"-display", qEnvironmentVariable("DISPLAY"), "-layout", layouts}) == 0;
}
