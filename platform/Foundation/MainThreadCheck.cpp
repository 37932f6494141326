/*
 * Tells whether the caller is on the main thread, and in debug builds stops the process with a
 * message when a main-thread-only function is called from another thread.
 */
#include "platform/Foundation/MainThreadCheck.h"

#include <pthread.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

bool onMainThread() {
    if (const QCoreApplication* application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    // Before a Qt application exists, Linux gives the first thread a thread id equal to the
    // process id.
    return gettid() == getpid();
}

#ifndef NDEBUG
void assertMainThread(const char* function, const char* file, int line) {
    if (onMainThread()) return;
    // The name stays empty if pthread_getname_np fails.
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::fprintf(stderr, "Main thread only: %s (%s:%d) was called from thread %d \"%s\"\n", function, file,
                 line, static_cast<int>(gettid()), name);
    std::abort();
}
#endif
