// Hand-overs between threads that go through libraries ThreadSanitizer does not see into (Qt's
// event queues and locks), named for it in its build so that it orders what they order. In
// every other build these expand to nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define BEATWICK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BEATWICK_THREAD_SANITIZER 1
#endif
#endif

#ifdef BEATWICK_THREAD_SANITIZER

#include <sanitizer/tsan_interface.h>

extern "C" void AnnotateBenignRaceSized(const char* file, int line, const volatile void* address,
                                        unsigned long size, const char* description);

// What the releasing thread did before a release on an address happens before what the thread
// that then acquires the same address does after.
#define BEATWICK_TSAN_RELEASE(address) __tsan_release(const_cast<void*>(static_cast<const void*>(address)))
#define BEATWICK_TSAN_ACQUIRE(address) __tsan_acquire(const_cast<void*>(static_cast<const void*>(address)))
// Accesses to these bytes are not reported: for memory that uninstrumented code orders.
#define BEATWICK_TSAN_BENIGN_RACE(address, size, description) \
    AnnotateBenignRaceSized(__FILE__, __LINE__, (address), (size), (description))

#else

// The address is still named, so what a hand-over captures for it counts as used.
#define BEATWICK_TSAN_RELEASE(address) static_cast<void>(address)
#define BEATWICK_TSAN_ACQUIRE(address) static_cast<void>(address)
#define BEATWICK_TSAN_BENIGN_RACE(address, size, description) static_cast<void>(0)

#endif
