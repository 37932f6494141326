// Waiting in a test that runs against a real X server: the server answers when it does, so the
// event loop runs until a condition holds, within a bound, never for a fixed time.
#pragma once

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <cstdlib>
#include <functional>

// Runs the event loop until the condition holds; false when it did not within 10 s. On X every
// request of the application has reached the server before each look.
inline bool pumpUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    for (;;) {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
            free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()),
                                           nullptr));
        if (condition()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}
