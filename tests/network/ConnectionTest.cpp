/*
 * Tests TConnection and its receive buffer over real loopback sockets. The fixture gives the
 * connection a StepClock before each test, so every wait moves that clock, and the tests read its
 * elapsed seconds, sleep count and longest sleep. Each fixture test connects a CountingConnection
 * to a fresh listener, drives sends, receives, connects, aborts, time-outs or the rate limit, and
 * checks the thrown or returned int code. Hooks set in the clock's fOnSleep abort at a chosen
 * sleep, so a wait can be shown to stop within one round. Further tests cover CSocketErrorLog, the
 * bandwidth timer on a VirtualScheduler, dot-terminated multi-line replies and a minimal TTask.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/UDates.h"
#include "network/CSocketErrorLog.h"
#include "network/NetworkErrors.h"
#include "network/TConnection.h"
#include "network/THostLookup.h"
#include "network/TResponse.h"
#include "network/TSocket.h"
#include "network/TTask.h"
#include "platform/Foundation/VirtualScheduler.h"
#include "sockets/SocketAddress.h"
#include "tests/network/support/StepClock.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

// A time of day that never moves, so that samples taken at different steps of the StepClock all
// carry the same time.
timeval FixedTimeOfDay() {
    return timeval{1'700'000'000, 0};
}

// Counts its select rounds; a wait that spins without time passing is ended by an abort.
class CountingConnection : public TConnection {
public:
    // The abort fires only on the round that equals this count, so one spinning wait is ended
    // once; it does not fire again on later rounds.
    static constexpr int kSpinLimit = 10000;
    // Counts the round before handing it on to the base Select. The using-declaration below keeps
    // the base class's other Select overloads visible beside this override.
    int Select(struct timeval* timeout) override {
        if (++fRounds == kSpinLimit) AbortCurrentOperation();
        return TConnection::Select(timeout);
    }
    using TConnection::Select;
    // Tests reset this to 0 after connecting, so that the rounds spent in Connect are not counted
    // against the bound being checked.
    int fRounds{0};
};

class ConnectionTest : public testing::Test {
protected:
    // Set in the constructor so that the connect in each test already waits on the stepped clock.
    ConnectionTest() { connection.SetClock(clock); }

    // Connects to a fresh listener and accepts the peer side.
    void ConnectPeer() {
        listener = loopback::Listen();
        // An ASSERT inside a void helper returns only from the helper, which is why some callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(connection.Connect("127.0.0.1", loopback::PortOf(listener.get())), 0);
        peer = loopback::Accept(listener.get());
        ASSERT_NE(peer.get(), -1);
    }
    // The same with small kernel buffers on both sides, so that a send soon waits for room.
    void ConnectNarrowPeer() {
        listener = loopback::Listen();
        const int small = 4096;
        // Set on the listener before the accept, so the accepted peer socket starts with the small
        // receive buffer.
        setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_EQ(connection.Connect("127.0.0.1", loopback::PortOf(listener.get())), 0);
        peer = loopback::Accept(listener.get());
        // The send buffer can only be narrowed once the connection owns a socket, so this comes
        // after Connect.
        setsockopt(connection.GetSocketObject()->GetSocket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    void PeerSends(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of
        // SIGPIPE.
        ASSERT_EQ(send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::string PeerReads(size_t count) {
        std::string got;
        char buf[4096];
        // Stops early on a failed wait, an error or the peer's end of stream, so the result can be
        // shorter than count.
        while (got.size() < count && loopback::WaitFor(peer.get(), POLLIN)) {
            const ssize_t n = recv(peer.get(), buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    TTCPBuffer& buffer() { return connection.GetReceiveBuffer(); }

    StepClock clock;
    CountingConnection connection;
    loopback::Fd listener;
    loopback::Fd peer;
};

TEST_F(ConnectionTest, ConnectsOnceAndAConnectedConnectionKeepsItsSocket) {
    ConnectPeer();
    EXPECT_TRUE(connection.IsConnected());
    TSocket* socket = connection.GetSocketObject();
    // Connecting again while connected returns 0 and keeps the same socket, even for a different
    // port.
    EXPECT_EQ(connection.Connect("127.0.0.1", 1), 0);
    EXPECT_EQ(connection.GetSocketObject(), socket);

    connection.DropConnection();
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.GetSocketObject(), nullptr);
    // Dropping also clears the receive buffer's socket, not just the connection's.
    EXPECT_EQ(buffer().GetSocket(), nullptr);
}

TEST_F(ConnectionTest, CommandsUpTo510CharactersGoOutWithTheirLineEnd) {
    ConnectPeer();
    // The inner catch checks the code and rethrows, so EXPECT_THROW still sees an int leave the
    // block.
    EXPECT_THROW(
        {
            try {
                connection.SendCmd(std::string(511, 'x').c_str());
            } catch (int code) {
                EXPECT_EQ(code, kAssertionErr);
                throw;
            }
        },
        int);
    EXPECT_EQ(connection.SendCmd(std::string(510, 'y').c_str()), 0);
    // 510 characters plus CR LF make the 512 bytes read back.
    EXPECT_EQ(PeerReads(512), std::string(510, 'y') + "\r\n");
}

TEST_F(ConnectionTest, SendingWithoutASocketThrowsNoSocket) {
    try {
        connection.SendData("abc", 3);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetNoSocketErr);
    }
}

TEST_F(ConnectionTest, ALongLineIsCutAtTheGivenLengthAndTheRestStaysUnread) {
    ConnectPeer();
    PeerSends("HTTP/1.0 200 OK\r\nrest\r\n");
    char line[8];
    SInt32 length = 7;
    // Length is in and out: at most 7 characters are copied and null-terminated in the 8-byte
    // array, and the next call starts with the byte after them.
    buffer().ReceiveLine(line, length, 20);
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(line, "HTTP/1.");
    length = 7;
    buffer().ReceiveLine(line, length, 20);
    EXPECT_STREQ(line, "0 200 O");
}

TEST_F(ConnectionTest, AnAbortIsConsumedOnceAndTheNextReceiveWaitsNormally) {
    ConnectPeer();
    // The abort is set before the receive starts, so the first wait sees it, throws kNetClosedErr
    // with length 0 and clears the flag.
    connection.AbortCurrentOperation();
    const char* data = nullptr;
    SInt32 length = -1;
    try {
        buffer().ReceiveAvailableData(data, length, 20);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetClosedErr);
        EXPECT_EQ(length, 0);
    }
    EXPECT_FALSE(buffer().IsAborted());
    PeerSends("later");
    buffer().ReceiveAvailableData(data, length, 20);
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), "later");
}

// A closed peer stays readable; the receive rests a round each time instead of spinning on it.
TEST_F(ConnectionTest, APeerThatClosesSilentlyTimesTheReceiveOutAfterItsSeconds) {
    ConnectPeer();
    // Closing the peer leaves the connection's socket readable, with nothing ever to read.
    peer.reset();
    connection.fRounds = 0;
    const SInt64 start = clock.elapsedSeconds();
    char line[514];
    SInt32 length = 513;
    try {
        buffer().ReceiveLine(line, length, 20);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetTimeoutErr);
    }
    EXPECT_EQ(clock.elapsedSeconds() - start, 20);
    // The bound allows twice the rounds of kWaitRoundMicroseconds that fit in 20 seconds; a
    // receive spinning on the readable socket would reach kSpinLimit instead.
    EXPECT_LE(connection.fRounds, 2 * 20 * 1'000'000 / TConnection::kWaitRoundMicroseconds);
}

TEST_F(ConnectionTest, AFullWindowReadsNothingMoreAndIsHandedOutWhole) {
    ConnectPeer();
    PeerSends(std::string(40000, 'z'));
    // The peer sent more than the window holds, and one FillBuffer may take only part of it, so it
    // is repeated until the window is full.
    for (int i = 0; i < 1000 && buffer().GetUnreadCount() < TTCPBuffer::kSize; ++i) buffer().FillBuffer();
    ASSERT_EQ(buffer().GetUnreadCount(), TTCPBuffer::kSize);
    // With the window full, FillBuffer reads nothing and returns 0.
    EXPECT_EQ(buffer().FillBuffer(), 0);
    const char* data = nullptr;
    SInt32 length = 0;
    buffer().ReceiveAvailableData(data, length, 20);
    EXPECT_EQ(length, TTCPBuffer::kSize);
    EXPECT_EQ(buffer().GetUnreadCount(), 0);
}

// A line that fills the whole window can never end there: an error at once, not a spin until
// the time-out. The watchdog only ends a spin, so that it fails instead of hanging.
TEST_F(ConnectionTest, ALineThatFillsTheWindowIsAnError) {
    ConnectPeer();
    PeerSends(std::string(40000, 'x'));
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // Runs on real time: if the receive has not ended within 20 seconds, the watchdog aborts it so
    // the test fails instead of hanging.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            connection.AbortCurrentOperation();
    });
    char line[514];
    SInt32 length = 513;
    try {
        buffer().ReceiveLine(line, length, 20);
        ADD_FAILURE() << "a line without its end";
    } catch (int code) {
        EXPECT_EQ(code, kNetBadReplyErr);
    }
    {
        std::lock_guard lock(mutex);
        // Set under the mutex before the notify, so the watchdog's predicate cannot miss the
        // change.
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    // No stepped time passed, so the error came without any wait.
    EXPECT_EQ(clock.elapsedSeconds(), 0);
}

// The rate-limit wait is bounded: it ends at the time-out, or at an abort.
TEST_F(ConnectionTest, TheRateLimitWaitEndsAtTheTimeOutAndAtAnAbort) {
    ConnectPeer();
    // The limit's samples stay fresh on a stopped time of day.
    SetTimeOfDaySource(FixedTimeOfDay);
    struct Restore {
        // Restores the default source even when an ASSERT leaves the test early.
        ~Restore() { SetTimeOfDaySource(nullptr); }
    } restore;
    connection.SetLimit(0);
    // A limit of 0 with 4096 bytes already counted makes AllowData refuse, so the receive must
    // wait on the limit.
    connection.GetDownloadTracker().Transferred(4096);
    ASSERT_FALSE(connection.AllowData());
    const SInt64 start = clock.elapsedSeconds();
    const char* data = nullptr;
    SInt32 length = 0;
    try {
        buffer().ReceiveAvailableData(data, length, 5);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetTimeoutErr);
    }
    EXPECT_EQ(clock.elapsedSeconds() - start, 5);
    // The abort is looked at after each sleep, so no single sleep may be longer than one round.
    EXPECT_LE(clock.fLongestSleep, TConnection::kWaitRoundMicroseconds)
        << "the abort is looked at every round";

    clock.fOnSleep = [this] {
        // With the count reset below, the abort is set during the third sleep, and exactly three
        // sleeps are then expected, so the next check ends the wait.
        if (clock.fSleeps == 3) connection.AbortCurrentOperation();
    };
    clock.fSleeps = 0;
    try {
        buffer().ReceiveAvailableData(data, length, 5);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetClosedErr);
    }
    EXPECT_EQ(clock.fSleeps, 3);
}

// Fills a listener's backlog, so that the next handshake is never answered.
std::vector<loopback::Fd> FillBacklog(uint16_t port) {
    std::vector<loopback::Fd> fillers;
    for (int i = 0; i < 4; ++i) fillers.push_back(loopback::Connect(port, true));
    return fillers;
}

int PortWithoutListener() {
    loopback::Fd listener = loopback::Listen();
    return loopback::PortOf(listener.get());
}

TEST_F(ConnectionTest, AConnectThatIsNeverAnsweredTimesOutAfter45SecondsAndLeavesNoSocket) {
    listener = loopback::Listen(0);
    const uint16_t port = loopback::PortOf(listener.get());
    const auto fillers = FillBacklog(port);
    // An unanswered connect returns its code, while the refused one below throws it.
    EXPECT_EQ(connection.Connect("127.0.0.1", port), kNetTimeoutErr);
    EXPECT_GE(clock.elapsedSeconds(), 45);
    EXPECT_LE(clock.elapsedSeconds(), 47);
    EXPECT_EQ(connection.GetSocketObject(), nullptr) << "a timed-out connect closes its socket";
    // Besides the socket, GetCount is back to 0 after the time-out.
    EXPECT_EQ(connection.GetCount(), 0u);
    EXPECT_LE(clock.fLongestSleep, TConnection::kWaitRoundMicroseconds);
}

// The system refuses at once; the retries left would only wait out the time-out.
TEST_F(ConnectionTest, ARefusedConnectFailsAtOnce) {
    const int port = PortWithoutListener();
    try {
        // A refusal still surfaces as kNetTimeoutErr, and the system's ECONNREFUSED is kept in the
        // error log.
        connection.Connect("127.0.0.1", static_cast<UInt16>(port));
        FAIL() << "connected to a port nobody listens on";
    } catch (int code) {
        EXPECT_EQ(code, kNetTimeoutErr);
    }
    EXPECT_LT(clock.elapsedSeconds(), 1);
    EXPECT_EQ(connection.GetSocketObject(), nullptr);
    EXPECT_EQ(connection.GetCount(), 0u);
    EXPECT_EQ(connection.GetErrorLog().GetErrorNumber(), ECONNREFUSED);
}

TEST_F(ConnectionTest, AnAbortEndsAConnectThatIsWaitingWithinARound) {
    listener = loopback::Listen(0);
    const uint16_t port = loopback::PortOf(listener.get());
    const auto fillers = FillBacklog(port);
    clock.fOnSleep = [this] {
        // An abort on the tenth sleep must end the connect with exactly ten sleeps and close its
        // socket.
        if (clock.fSleeps == 10) connection.AbortCurrentOperation();
    };
    try {
        connection.Connect("127.0.0.1", port);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetClosedErr);
    }
    EXPECT_EQ(clock.fSleeps, 10);
    EXPECT_LE(clock.fLongestSleep, TConnection::kWaitRoundMicroseconds);
    EXPECT_EQ(connection.GetSocketObject(), nullptr);
}

// A resolver that never answers, in place of a slow name server.
class StalledLookup : public THostLookup {
public:
    // Never finished, WaitFor returns at once and there is no address, so only the connection's
    // own rounds and clock can end the lookup.
    bool Finished() override { return false; }
    void WaitFor(long) override {}
    std::unique_ptr<SocketAddress> Address(UInt16) override { return nullptr; }
};

class StalledLookupConnection : public TConnection {
public:
    std::unique_ptr<THostLookup> StartLookup(const std::string&) override {
        return std::make_unique<StalledLookup>();
    }
};

TEST(ConnectionLookupTest, ASlowLookupEndsAtAnAbortWithinARoundAndAtTheConnectTimeOut) {
    StepClock clock;
    StalledLookupConnection connection;
    connection.SetClock(clock);
    clock.fOnSleep = [&] {
        if (clock.fSleeps == 10) connection.AbortCurrentOperation();
    };
    try {
        // The name is never resolved; StartLookup hands out the stalled lookup for any host.
        connection.Connect("slow.example.invalid", 80);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetClosedErr);
    }
    EXPECT_EQ(clock.fSleeps, 10);
    EXPECT_LE(clock.fLongestSleep, TConnection::kWaitRoundMicroseconds);

    clock.fOnSleep = nullptr;
    const SInt64 start = clock.elapsedSeconds();
    // The earlier abort was consumed, so this connect runs its full time-out and returns
    // kNetTimeoutErr after 45 to 46 stepped seconds.
    EXPECT_EQ(connection.Connect("slow.example.invalid", 80), kNetTimeoutErr);
    EXPECT_GE(clock.elapsedSeconds() - start, 45);
    EXPECT_LE(clock.elapsedSeconds() - start, 46);
}

TEST_F(ConnectionTest, AHostIsLookedUpByName) {
    listener = loopback::Listen();
    EXPECT_EQ(connection.Connect("localhost", loopback::PortOf(listener.get())), 0);
    EXPECT_TRUE(connection.IsConnected());
}

// Nothing of a dropped socket stays with the handler, so deleting it is no "still in use" that
// would take the place of the connection's last real error.
TEST_F(ConnectionTest, ADroppedSocketLeavesNothingWithTheHandlerNorInTheErrorLog) {
    ConnectPeer();
    // The count rises to 1 on connect and must fall back to 0 on drop.
    ASSERT_EQ(connection.GetCount(), 1u);
    connection.DropConnection();
    EXPECT_EQ(connection.GetCount(), 0u);
    EXPECT_TRUE(connection.CheckSanity());
    // On failure, the kept operation is printed to show which error was logged.
    EXPECT_FALSE(connection.GetErrorLog().HasError()) << connection.GetErrorLog().GetOperation();
}

// A peer that takes nothing: the send waits in rounds and an abort ends it.
TEST_F(ConnectionTest, AnAbortEndsASendThePeerDoesNotTake) {
    ASSERT_NO_FATAL_FAILURE(ConnectNarrowPeer());
    clock.fSleeps = 0;
    clock.fOnSleep = [this] {
        if (clock.fSleeps == 10) connection.AbortCurrentOperation();
    };
    // 1 << 22 is 4,194,304 bytes, far more than the narrowed buffers hold while the peer reads
    // nothing.
    const std::string data(1 << 22, 'd');
    try {
        connection.SendData(data.data(), static_cast<UInt32>(data.size()));
        FAIL() << "the peer took everything";
    } catch (int code) {
        EXPECT_EQ(code, kNetClosedErr);
    }
    EXPECT_EQ(clock.fSleeps, 10);
    EXPECT_LE(clock.fLongestSleep, TConnection::kWaitRoundMicroseconds);
}

TEST(SocketErrorLog, KeepsTheLastErrorButNotInformationCloseOrShutdown) {
    CSocketErrorLog log(nullptr);
    // At the error level, "shutdown" and "Socket::Close" are not kept, and no operation is kept at
    // the info level.
    log.error(nullptr, nullptr, "shutdown", 9, "x", LOG_LEVEL_ERROR);
    log.error(nullptr, nullptr, "Socket::Close", 9, "x", LOG_LEVEL_ERROR);
    log.error(nullptr, nullptr, "connect", 9, "x", LOG_LEVEL_INFO);
    EXPECT_FALSE(log.HasError());
    struct Case {
        loglevel_t level;
        const char* name;
    } cases[] = {{LOG_LEVEL_WARNING, "Warning"},
                 {LOG_LEVEL_ERROR, "Error"},
                 {LOG_LEVEL_FATAL, "Fatal"},
                 {static_cast<loglevel_t>(7), "Unknown"}};
    for (const Case& c : cases) {
        log.error(nullptr, nullptr, "tcp: connect failed", 111, "Connection refused", c.level);
        EXPECT_TRUE(log.HasError());
        EXPECT_EQ(log.GetLevelName(), c.name);
    }
    // Each entry replaces the last, so the number and operation are those of the final call.
    EXPECT_EQ(log.GetErrorNumber(), 111);
    EXPECT_EQ(log.GetOperation(), "tcp: connect failed");
    log.Reset();
    EXPECT_FALSE(log.HasError());
    EXPECT_EQ(log.GetErrorNumber(), 0);
}

}  // namespace

namespace {

TEST(BandwidthTimer, FiresAfterHalfASecondThenEveryTwoUntilStopped) {
    VirtualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    // A second start must not add a second timer.
    TConnection::StartBandwidthTimer();
    TConnection::StartBandwidthTimer();
    EXPECT_EQ(scheduler.scheduledCount(), 1u) << "one timer however often it is started";
    // After 500 ms the first firing has run and armed the next one; after 2000 more, again one is
    // scheduled.
    scheduler.advance(500);
    EXPECT_EQ(scheduler.scheduledCount(), 1u) << "the next firing is armed";
    scheduler.advance(2000);
    EXPECT_EQ(scheduler.scheduledCount(), 1u);
    TConnection::StopBandwidthTimer();
    EXPECT_EQ(scheduler.scheduledCount(), 0u);
    EXPECT_FALSE(TConnection::BandwidthTimerRunning());
}

}  // namespace

namespace {

class DataResponse : public TResponse {
public:
    // Reports that a body follows the status line.
    bool ExpectData() override { return true; }
    void FailIfError() override {}
    int GetError() override { return 0; }
    std::string Data() const {
        if (!GetData()) return {};
        TStream* stream = GetData()->GetBufferStream();
        std::string bytes(static_cast<size_t>(stream->GetLength()), '\0');
        // Rewinds to the start so that the whole length of the stream is read; a response without
        // data gives an empty string.
        stream->SetMarker(0, kStreamFromStart);
        stream->ReadData(bytes.data(), static_cast<SInt32>(bytes.size()));
        return bytes;
    }
};

// A peer that has answered and reads no more: its reply keeps the socket readable, which must
// not end every round of the wait for room at once.
TEST_F(ConnectionTest, ASendWaitsForRoomWithoutSpinningOnAReplyAlreadyThere) {
    ASSERT_NO_FATAL_FAILURE(ConnectNarrowPeer());
    // The reply arrives before any send, so the socket is readable during every wait for room.
    PeerSends("HTTP/1.0 413 Too Large\r\n\r\n");
    connection.fRounds = 0;
    const SInt64 start = clock.elapsedSeconds();
    const std::string data(1 << 22, 'd');
    try {
        connection.SendData(data.data(), static_cast<UInt32>(data.size()));
        FAIL() << "the peer took everything";
    } catch (int code) {
        EXPECT_EQ(code, kNetTimeoutErr);
    }
    EXPECT_GE(clock.elapsedSeconds() - start, 45);
    // The send waits at least 45 stepped seconds; the bound is twice the rounds that fit in 46
    // seconds.
    EXPECT_LE(connection.fRounds, 2 * 46 * 1'000'000 / TConnection::kWaitRoundMicroseconds);
    char line[64];
    SInt32 length = 63;
    buffer().ReceiveLine(line, length, 1);
    // Unlike the status line of a response, a line read directly from the buffer keeps its CR LF.
    EXPECT_STREQ(line, "HTTP/1.0 413 Too Large\r\n") << "the reply is still there to read";
}

}  // namespace

namespace {

TEST_F(ConnectionTest, DotTerminatedRepliesLoseTheirStuffingOrGoToTheLineCallback) {
    ConnectPeer();
    PeerSends("+OK 2 lines\r\nfirst\r\n..dotted\r\n.\r\n+OK again\r\nonly\r\n.\r\n");
    DataResponse response;
    connection.BeginMultiResponse();
    connection.WaitResponse(response);
    EXPECT_STREQ(response.GetResponseLine(), "+OK 2 lines");
    // The doubled leading dot loses one dot, and the lone "." ends the body without being part of
    // it.
    EXPECT_EQ(response.Data(), "first\r\n.dotted\r\n");

    std::vector<std::string> lines;
    connection.SetLineCallback(
        [](const char* text, SInt32 length, void* user) {
            // The text is taken by its length, not read up to a terminating null.
            static_cast<std::vector<std::string>*>(user)->emplace_back(text, static_cast<size_t>(length));
        },
        &lines);
    response.Reset();
    // With a callback set, body lines go to it with their CR LF instead of into the response data.
    EXPECT_EQ(connection.GetResponses(1, response), 0);
    EXPECT_STREQ(response.GetResponseLine(), "+OK again");
    EXPECT_EQ(lines, std::vector<std::string>{"only\r\n"});
    // 3 matches the second reply's lines: its status line, "only" and the closing dot.
    EXPECT_EQ(connection.GetLinesRead(), 3);
}

}  // namespace

namespace {

// A reply line that starts with "-" is an error.
class LineResponse : public TResponse {
public:
    void FailIfError() override {}
    // Any reply starting with "-" gives error 5, which PerformTask then returns.
    int GetError() override { return fResponse[0] == '-' ? 5 : 0; }
};

class CommandTask : public TTask {
public:
    explicit CommandTask(const char* command) : TTask(nullptr, &fReply) { SetCommand(command); }
    // Keeps the reply's status line so that the test can see whether processing ran.
    void ProcessResponse() override { fProcessed = fReply.GetResponseLine(); }
    LineResponse fReply;
    std::string fProcessed;
};

// The base task carries its command line through the lent connection and processes the reply.
TEST_F(ConnectionTest, ABaseTaskSendsItsCommandAndProcessesTheReply) {
    ConnectPeer();
    PeerSends("+OK ready\r\n");
    CommandTask task("NOOP");
    // Without a lent connection the task fails with kNetNoSocketErr before sending anything.
    EXPECT_EQ(task.PerformTask(), kNetNoSocketErr) << "no connection lent";
    task.SetConnection(&connection);
    EXPECT_EQ(task.PerformTask(), 0);
    EXPECT_EQ(PeerReads(6), "NOOP\r\n");
    EXPECT_EQ(task.fProcessed, "+OK ready");

    PeerSends("-ERR no\r\n");
    CommandTask refused("QUIT");
    refused.SetConnection(&connection);
    EXPECT_EQ(refused.PerformTask(), 5) << "the reply's error";
    // With an error reply, ProcessResponse is not called and fProcessed stays empty.
    EXPECT_EQ(refused.fProcessed, "") << "an error reply is not processed";

    CommandTask unanswered("WAIT");
    unanswered.SetConnection(&connection);
    // No reply is sent for WAIT, so the receive times out and its thrown code is returned.
    EXPECT_EQ(unanswered.PerformTask(), kNetTimeoutErr) << "a thrown code becomes the result";

    CommandTask none("");
    none.SetConnection(&connection);
    // An empty command returns 0 and processes no reply.
    EXPECT_EQ(none.PerformTask(), 0);
    EXPECT_EQ(none.fProcessed, "");
}

}  // namespace
