// The thread rules the headers write ("Main thread only") checked where the tests run: an entry
// point that belongs to the main thread calls assertMainThread() first. In a debug build a call
// from another thread names the function and the calling thread on the standard error stream and
// stops the process; a release build (NDEBUG) checks nothing.
#pragma once

// Whether the calling thread is the main one: the Qt application's thread, or while there is no
// application, the process's first thread. Any thread.
bool onMainThread();

// The caller's name and place are filled in where it is called.
#ifdef NDEBUG
inline void assertMainThread(const char* = nullptr, const char* = nullptr, int = 0) {}
#else
void assertMainThread(const char* function = __builtin_FUNCTION(), const char* file = __builtin_FILE(),
                      int line = __builtin_LINE());
#endif
