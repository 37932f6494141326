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

// Returns once every request the application has sent has reached the X server; Qt sends many
// (an ungrab, a focus change) without waiting. Nothing off X.
inline void syncWithXServer() {
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
}

// Runs the event loop until the condition holds, each look after a syncWithXServer; false when it
// did not within 10 s.
inline bool pumpUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    for (;;) {
        syncWithXServer();
        if (condition()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}
