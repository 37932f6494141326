// Scoped holders of the core library's mutexes. Lock results are not checked.
#pragma once

#include "core/TMutex.h"

// What the three holders share: a mutex held or not, released early once by UnLock, else at the
// end of the scope.
template <class Mutex>
class SMutexHold {
public:
    ~SMutexHold() { UnLock(); }
    SMutexHold(const SMutexHold&) = delete;
    SMutexHold& operator=(const SMutexHold&) = delete;

    void UnLock() {
        if (fLocked) {
            fMutex.Unlock();
            fLocked = false;
        }
    }

protected:
    struct LockNow {};
    struct TryLockNow {};
    SMutexHold(Mutex& mutex, LockNow) : fMutex(mutex) {
        fMutex.Lock();
        fLocked = true;
    }
    SMutexHold(Mutex& mutex, TryLockNow) : fMutex(mutex), fLocked(mutex.TryLock() == 0) {}

    bool IsLocked() const { return fLocked; }

private:
    Mutex& fMutex;
    bool fLocked{false};
};

// Locks a TMutex for its scope; UnLock releases it early, once.
class SMutexLock : public SMutexHold<TMutex> {
public:
    explicit SMutexLock(TMutex& mutex) : SMutexHold(mutex, LockNow{}) {}
};

// Tries to lock a TMutex; holds it for its scope only when that succeeded.
class SMutexTryLock : public SMutexHold<TMutex> {
public:
    explicit SMutexTryLock(TMutex& mutex) : SMutexHold(mutex, TryLockNow{}) {}
    using SMutexHold::IsLocked;
};

// Locks a TRecursiveMutex for its scope; UnLock releases this hold early, once.
class SRecursiveMutexLock : public SMutexHold<TRecursiveMutex> {
public:
    explicit SRecursiveMutexLock(TRecursiveMutex& mutex) : SMutexHold(mutex, LockNow{}) {}
};
