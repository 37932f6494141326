/*
 * Tests a select()-based socket handler by giving it probe sockets, each built on one end of a
 * local socketpair. Each probe records its reads, deletions and destruction in a shared Events
 * record that outlives it. A test adds sockets, runs passes through Select, and checks four
 * things: admission from the add queue, the close-and-delete step, the entries written to a
 * capturing log, and list consistency through CheckSanity. The fixture gives each handler that log
 * and a virtual clock. Separate suites cover sockets destroyed with their handler, and a handler
 * built with a mutex: it holds the mutex except while waiting in select(), so another thread that
 * takes the mutex can use it meanwhile.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Carbon/Clock.h"
#include "sockets/IMutex.h"
#include "sockets/Ipv4Address.h"
#include "sockets/Lock.h"
#include "sockets/Mutex.h"
#include "sockets/Socket.h"
#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

// What happened to a probe socket, kept outside it so that its deletion can be seen.
struct Events {
    // Kept by the probe: reads counts OnRead calls and deletes counts OnDelete calls, even calls
    // that then throw; destroyed is set by its destructor.
    int reads = 0;
    int deletes = 0;
    bool destroyed = false;
};

class ProbeSocket : public Socket {
public:
    // The events outlive the socket, which the handler may delete after the test body.
    ProbeSocket(ISocketHandler& handler, std::shared_ptr<Events> events, int fd)
        : Socket(handler), m_events(std::move(events)) {
        // From here the socket owns fd: the tests below check that the number is closed once the
        // socket is destroyed.
        Attach(fd);
    }
    ~ProbeSocket() override { m_events->destroyed = true; }
    void OnOptions(int, int, int, int) override {}
    // The read and the close mark come before the optional throw, so a throwing read has still
    // consumed the poked byte; a zero or failed read marks the socket for close and delete.
    void OnRead() override {
        ++m_events->reads;
        char buf[64];
        if (read(GetSocket(), buf, sizeof(buf)) <= 0) SetCloseAndDelete();
        if (throwOnRead) throw std::runtime_error("from OnRead");
        if (whenRead) whenRead();
    }
    void OnDelete() override {
        // Counted before the throw, so a throwing OnDelete still shows up in deletes.
        ++m_events->deletes;
        if (throwOnDelete) throw std::runtime_error("from OnDelete");
    }
    bool throwOnRead = false;
    bool throwOnDelete = false;
    std::function<void()> whenRead;

private:
    std::shared_ptr<Events> m_events;
};

// A connected pair of local stream descriptors: the socket under test takes one end.
struct Pair {
    // fds[0] is meant to be handed to a socket through take(); fds[1] stays here as the peer to
    // poke, and only it is closed with the Pair.
    Pair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~Pair() {
        if (fds[1] != -1) close(fds[1]);
    }
    int take() {
        // Handing over leaves -1 behind, so the same descriptor cannot be given to two sockets.
        const int fd = fds[0];
        fds[0] = -1;
        return fd;
    }
    // One byte on the peer end makes the socket's end readable for the next pass.
    void poke() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
    int fds[2]{-1, -1};
};

class SocketHandlerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration, so log and clock, declared before
    // handler, outlive it.
    SocketHandlerTest() {
        handler.RegStdLog(&log);
        handler.SetClock(clock);
    }
    // SetDeleteByHandler hands the heap socket to the handler, which deletes it; tests using this
    // never delete it themselves.
    ProbeSocket* Owned(const std::shared_ptr<Events>& events, Pair& pair) {
        auto* p = new ProbeSocket(handler, events, pair.take());
        p->SetDeleteByHandler();
        return p;
    }
    // A zero time-out makes the pass poll without blocking.
    void Pass() { handler.Select(0, 0); }

    CapturingLog log;
    VirtualClock clock;
    SocketHandler handler;
};

// Add only queues: the socket already counts in GetCount but is not Valid until a pass admits it.
TEST_F(SocketHandlerTest, AdmitsQueuedSocketsAndDispatchesReadiness) {
    auto events = std::make_shared<Events>();
    Pair pair;
    ProbeSocket* p = Owned(events, pair);
    handler.Add(p);
    EXPECT_FALSE(handler.Valid(p));
    EXPECT_EQ(handler.GetCount(), 1u);
    Pass();
    EXPECT_TRUE(handler.Valid(p));
    EXPECT_TRUE(handler.Valid(p->UniqueIdentifier()));
    pair.poke();
    EXPECT_TRUE(loopback::Pump(handler, [&] { return events->reads == 1; }));
    EXPECT_TRUE(handler.CheckSanity());
}

// The second Add of the same pointer is logged once, and the pass ends with that one socket
// deleted once rather than admitted.
TEST_F(SocketHandlerTest, SocketAddedTwiceIsDeletedOnceWithoutStayingQueued) {
    auto events = std::make_shared<Events>();
    Pair pair;
    ProbeSocket* p = Owned(events, pair);
    handler.Add(p);
    handler.Add(p);
    EXPECT_EQ(log.Count("Add", "Attempt to add socket already in add queue"), 1u);
    Pass();
    EXPECT_EQ(events->deletes, 1);
    EXPECT_TRUE(events->destroyed);
    EXPECT_EQ(handler.GetCount(), 0u);
}

// A socket marked for close before Add is logged and deleted in its first pass, and never
// admitted.
TEST_F(SocketHandlerTest, CloseAndDeleteBeforeAdmissionClosesOnTheSamePass) {
    auto events = std::make_shared<Events>();
    Pair pair;
    ProbeSocket* p = Owned(events, pair);
    p->SetCloseAndDelete();
    handler.Add(p);
    Pass();
    EXPECT_EQ(log.Count("Add", "Trying to add socket with SetCloseAndDelete() true"), 1u);
    EXPECT_EQ(events->deletes, 1);
    EXPECT_TRUE(events->destroyed);
    EXPECT_EQ(handler.GetCount(), 0u);
}

TEST_F(SocketHandlerTest, DescriptorAboveFdSetSizeIsRefusedWithoutTouchingTheSets) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // dup2 fails for numbers at or above the soft limit, so a limit of, say, 1024 is raised to
    // min(hard limit, 2048) first.
    if (limit.rlim_cur <= 1500) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2048);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    Pair pair;
    // The pair keeps fds[0] open as well; 1500 is a second number for the same socket end.
    const int high = dup2(pair.fds[0], 1500);
    if (high != 1500) GTEST_SKIP() << "no descriptor 1500 here";
    auto events = std::make_shared<Events>();
    auto* p = new ProbeSocket(handler, events, high);
    p->SetDeleteByHandler();
    handler.Add(p);
    // Add logs exactly one fatal entry, whose err field carries the refused descriptor number.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].user_text, "Add");
    EXPECT_EQ(log.Entries()[0].err, 1500);
    EXPECT_EQ(log.Entries()[0].level, LOG_LEVEL_FATAL);

    bool r = true, w = true, x = true;
    // Set and Get do nothing for a number outside the sets, which is why the outputs start true.
    handler.Set(1500, true, true, true);
    handler.Get(1500, r, w, x);  // out of range: outputs untouched
    EXPECT_TRUE(r && w && x);

    Pass();
    EXPECT_EQ(events->deletes, 1);
    EXPECT_TRUE(events->destroyed);  // and its destructor closed 1500
    EXPECT_EQ(fcntl(1500, F_GETFD), -1);
}

// No fixture: the handler lives only in the block, so both the queued socket and the failed one
// must be deleted by its destructor.
TEST(SocketHandlerEnd, SocketsItOwnsButNeverAdmittedGoWithTheHandler) {
    auto queued = std::make_shared<Events>(), failed = std::make_shared<Events>();
    Pair pairA;
    int fd = -1;
    {
        SocketHandler handler;
        auto* a = new ProbeSocket(handler, queued, pairA.take());
        a->SetDeleteByHandler();
        // Kept before the socket goes, to check afterwards that its number was closed.
        fd = a->GetSocket();
        handler.Add(a);
        // Without a descriptor it lands on the list of failed admissions.
        auto* b = new ProbeSocket(handler, failed, -1);
        b->SetDeleteByHandler();
        b->SetCloseAndDelete();
        handler.Add(b);
    }
    EXPECT_TRUE(queued->destroyed);
    EXPECT_TRUE(failed->destroyed);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // its descriptor went with it
}

TEST_F(SocketHandlerTest, DestroyedSocketLeavesTheActiveListSoAReusedNumberIsServedOnce) {
    auto first = std::make_shared<Events>();
    Pair pairA;
    // Owned by the test, not by the handler, so the reset below deletes it behind the handler's
    // back.
    auto a = std::make_unique<ProbeSocket>(handler, first, pairA.take());
    const int fd = a->GetSocket();
    handler.Add(a.get());
    Pass();
    a.reset();  // the owner deletes it while the handler still controls it
    EXPECT_EQ(log.Count("Remove", "Socket destructor called while still in use"), 1u);

    Pair pairB;  // the lowest free number: the one just released
    auto second = std::make_shared<Events>();
    ProbeSocket* b = Owned(second, pairB);
    // New descriptors take the lowest free number, so b reuses a's number; the check below shows
    // that no stale entry for a was still held under it.
    ASSERT_EQ(b->GetSocket(), fd);
    handler.Add(b);
    pairB.poke();
    EXPECT_TRUE(loopback::Pump(handler, [&] { return second->reads == 1; }));
    EXPECT_EQ(log.Count("Add", "Attempt to add socket already in controlled queue"), 0u);
    EXPECT_EQ(first->reads, 0);
    EXPECT_TRUE(handler.CheckSanity());
}

// After Detach the handler holds no trace of the socket, so a poked byte across five passes of up
// to 1 ms gives neither a read nor a delete, and destroying it logs no Remove.
TEST_F(SocketHandlerTest, DetachedSocketIsForgottenQuietly) {
    auto events = std::make_shared<Events>();
    Pair pair;
    auto p = std::make_unique<ProbeSocket>(handler, events, pair.take());
    handler.Add(p.get());
    Pass();
    p->SetCloseAndDelete();
    handler.Detach(p.get());
    EXPECT_FALSE(handler.Valid(p.get()));
    EXPECT_TRUE(handler.CheckSanity());
    pair.poke();
    for (int i = 0; i < 5; ++i) handler.Select(0, 1000);
    EXPECT_EQ(events->reads, 0);
    EXPECT_EQ(events->deletes, 0);  // the close list forgot it too
    p.reset();
    EXPECT_EQ(log.Count("Remove"), 0u);
}

// a's read callback queues b and marks it for close inside one pass; b must be deleted once and
// never read, leaving only a counted.
TEST_F(SocketHandlerTest, SocketAddedAndClosedInTheSamePassIsDeletedOnce) {
    auto first = std::make_shared<Events>();
    auto second = std::make_shared<Events>();
    Pair pairA, pairB;
    ProbeSocket* a = Owned(first, pairA);
    ProbeSocket* b = Owned(second, pairB);
    // Queued after this pass's admission, to be closed by its close step.
    a->whenRead = [&] {
        handler.Add(b);
        b->SetCloseAndDelete();
    };
    handler.Add(a);
    Pass();
    pairA.poke();
    ASSERT_TRUE(loopback::Pump(handler, [&] { return second->destroyed; }));
    EXPECT_EQ(second->deletes, 1);
    EXPECT_EQ(second->reads, 0);
    EXPECT_EQ(handler.GetCount(), 1u);
    EXPECT_TRUE(handler.CheckSanity());
}

TEST_F(SocketHandlerTest, SocketClosedEarlierInThePassGetsNoReadEvent) {
    auto first = std::make_shared<Events>();
    auto second = std::make_shared<Events>();
    Pair pairA, pairB;
    ProbeSocket* a = Owned(first, pairA);
    auto b = std::make_unique<ProbeSocket>(handler, second, pairB.take());
    ASSERT_LT(a->GetSocket(), b->GetSocket());  // a's events come first
    a->whenRead = [&] { b->Close(); };
    handler.Add(a);
    handler.Add(b.get());
    Pass();
    pairA.poke();
    pairB.poke();
    // Both ends are made readable before one single pass, so b's readiness comes in the same pass
    // in which a closes it.
    ASSERT_TRUE(loopback::WaitFor(a->GetSocket(), POLLIN));
    ASSERT_TRUE(loopback::WaitFor(b->GetSocket(), POLLIN));
    handler.Select(0, 0);
    EXPECT_EQ(first->reads, 1);
    EXPECT_EQ(second->reads, 0);
    EXPECT_FALSE(handler.Valid(b.get()));
}

// a is closed while still queued, and b gets the same number; b's Add must not be mistaken for a
// duplicate of a's stale entry.
TEST_F(SocketHandlerTest, SocketClosedWhileQueuedIsNotAdmittedUnderItsOldNumber) {
    auto first = std::make_shared<Events>();
    Pair pairA;
    ProbeSocket* a = Owned(first, pairA);
    const int fd = a->GetSocket();
    handler.Add(a);
    a->SetCloseAndDelete();
    a->Close();

    Pair pairB;
    auto second = std::make_shared<Events>();
    ProbeSocket* b = Owned(second, pairB);
    ASSERT_EQ(b->GetSocket(), fd);
    handler.Add(b);
    EXPECT_EQ(log.Count("Add", "Attempt to add socket already in add queue"), 0u);
    Pass();
    EXPECT_TRUE(first->destroyed);
    EXPECT_TRUE(handler.Valid(b));
    EXPECT_TRUE(handler.CheckSanity());
}

TEST_F(SocketHandlerTest, DescriptorClosedBehindTheHandlersBackIsDropped) {
    auto events = std::make_shared<Events>();
    Pair pair;
    ProbeSocket* p = Owned(events, pair);
    handler.Add(p);
    Pass();
    // The pass fails, logs both the select error and the bad-descriptor finding, and drops p.
    close(p->GetSocket());  // select() now fails with EBADF
    EXPECT_EQ(handler.Select(0, 0), -1);
    EXPECT_EQ(log.Count("select"), 1u);
    EXPECT_EQ(log.Count("Select", "Bad fd in fd_set (2)"), 1u);
    EXPECT_FALSE(handler.Valid(p));
    // p is no longer in the handler, so the test deletes it; Attach(-1) first keeps its destructor
    // from closing the number again.
    p->Attach(-1);
    delete p;
}

TEST_F(SocketHandlerTest, ExceptionFromACallbackLeavesConsistentLists) {
    auto events = std::make_shared<Events>();
    Pair pair;
    ProbeSocket* p = Owned(events, pair);
    p->throwOnRead = true;
    handler.Add(p);
    Pass();
    pair.poke();
    bool thrown = false;
    // Up to 100 passes of up to 5 ms each, until the byte arrives and OnRead throws.
    for (int i = 0; i < 100 && !thrown; ++i) {
        try {
            handler.Select(0, 5000);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
    }
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(handler.CheckSanity());
    EXPECT_TRUE(handler.Valid(p));

    // Its close throws from OnDelete; it is still erased and deleted, once.
    p->throwOnRead = false;
    p->throwOnDelete = true;
    p->SetCloseAndDelete();
    EXPECT_THROW(Pass(), std::runtime_error);
    // A second pass must not run the delete again: the socket was already erased when OnDelete
    // threw.
    Pass();
    EXPECT_FALSE(handler.Valid(p));
    EXPECT_TRUE(events->destroyed);
    EXPECT_EQ(events->deletes, 1);
    EXPECT_EQ(handler.GetCount(), 0u);
    EXPECT_TRUE(handler.CheckSanity());
}

TEST_F(SocketHandlerTest, DestroyingTheHandlerClosesAndDeletesItsOwnedSockets) {
    auto owned = std::make_shared<Events>();
    Pair pair;
    // This handler gets the log through its constructor; the fixture's handler is left alone.
    auto handler2 = std::make_unique<SocketHandler>(&log);
    auto* a = new ProbeSocket(*handler2, owned, pair.take());
    a->SetDeleteByHandler();
    handler2->Add(a);
    handler2->Select(0, 0);
    handler2.reset();
    EXPECT_TRUE(owned->destroyed);
}

TEST_F(SocketHandlerTest, AutomaticTimeoutPollsOnlyWhilePendingWork) {
    auto events = std::make_shared<Events>();
    Pair pair;
    ProbeSocket* p = Owned(events, pair);
    handler.Add(p);
    Pass();
    pair.poke();
    // Nothing pending: blocks until the descriptor is ready, which it is.
    EXPECT_EQ(handler.Select(), 0);
    EXPECT_EQ(events->reads, 1);
}

TEST_F(SocketHandlerTest, TheSameSelectErrorIsReportedOnceIn10000Passes) {
    // A negative time-out makes select() fail with EINVAL on every pass.
    for (int pass = 1; pass <= 10001; ++pass) {
        ASSERT_EQ(handler.Select(-1, 0), -1);
        if (pass == 2 || pass == 10000) {
            EXPECT_EQ(log.Count("select"), 1u) << "after pass " << pass;
        }
    }
    EXPECT_EQ(log.Count("select"), 2u);
    EXPECT_EQ(log.Entries().back().err, EINVAL);

    // After a pass without it the same error is news again.
    handler.Select(0, 0);
    handler.Select(-1, 0);
    EXPECT_EQ(log.Count("select"), 3u);
}

// On Linux select() may write the remaining time into its time-out; the caller's struct must come
// back unchanged.
TEST_F(SocketHandlerTest, SelectLeavesTheCallersTimeoutAsItWas) {
    struct timeval timeout {
        0, 2000
    };
    EXPECT_EQ(handler.Select(&timeout), 0);
    EXPECT_EQ(timeout.tv_sec, 0);
    EXPECT_EQ(timeout.tv_usec, 2000);
}

// Counts who holds it: the handler's thread, or nobody.
class CountingMutex : public IMutex {
public:
    // Counts net locks: 1 means the handler's thread holds it, 0 nobody. While waiting is set,
    // each release is also counted.
    int Lock() override {
        ++held;
        return 0;
    }
    int Unlock() override {
        if (waiting) ++releasedWhileWaiting;
        --held;
        return 0;
    }
    int held = 0;
    bool waiting = false;
    int releasedWhileWaiting = 0;
};

// The handler locks the mutex once on construction and keeps it; Select releases it once around
// the wait and takes it back; destruction releases it.
TEST(SocketHandlerMutex, HeldForTheHandlersLifeExceptInsideSelect) {
    CountingMutex mutex;
    {
        SocketHandler handler(mutex);
        EXPECT_EQ(mutex.held, 1);
        EXPECT_EQ(&handler.GetMutex(), &mutex);
        mutex.waiting = true;
        handler.Select(0, 0);
        mutex.waiting = false;
        EXPECT_EQ(mutex.releasedWhileWaiting, 1);
        EXPECT_EQ(mutex.held, 1);
    }
    EXPECT_EQ(mutex.held, 0);
}

// The contract of a handler made with a mutex: another thread that holds the mutex may use the
// handler while its owner waits in select().
TEST(SocketHandlerMutex, AnotherThreadAddsASocketWhileTheOwnerWaits) {
    Mutex mutex;
    SocketHandler handler(mutex);
    auto events = std::make_shared<Events>();
    Pair pair;
    auto* p = new ProbeSocket(handler, events, pair.take());
    p->SetDeleteByHandler();
    std::atomic<bool> added{false};
    // The other thread's Lock can only succeed while the owner is inside select(); the loop of up
    // to 100000 passes of up to 1 ms each gives it that chance.
    std::thread other([&] {
        Lock lock(mutex);
        handler.Add(p);
        added = true;
    });
    for (int i = 0; i < 100000 && !added; ++i) handler.Select(0, 1000);
    other.join();
    ASSERT_TRUE(added);
    pair.poke();
    EXPECT_TRUE(loopback::Pump(handler, [&] { return events->reads == 1; }));
}

// Output is gathered only inside a pass: what another thread sends while the owner waits in
// select() leaves at once, with no pass to end.
TEST(SocketHandlerMutex, AnotherThreadsSendLeavesWhileTheOwnerWaits) {
    Mutex mutex;
    SocketHandler handler(mutex);
    loopback::Fd listener = loopback::Listen();
    TcpSocket client(handler);
    Ipv4Address address("127.0.0.1", loopback::PortOf(listener.get()));
    ASSERT_TRUE(client.Open(address));
    handler.Add(&client);
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(loopback::Pump(handler, [&] { return client.IsConnected(); }));
    std::string got;
    std::thread other([&] {
        {
            Lock lock(mutex);
            client.Send("from another thread");
        }
        // The peer gets all 19 bytes while the owner is still blocked in Select(10, 0), whose wait
        // may last ten seconds.
        got = loopback::ReadSome(peer.get(), 19);
        // Wakes the owner.
        loopback::WriteAll(peer.get(), "x");
    });
    handler.Select(10, 0);
    other.join();
    EXPECT_EQ(got, "from another thread");
    // client is a local that the handler does not own, so it is detached before it is destroyed.
    handler.Detach(&client);
}

}  // namespace
