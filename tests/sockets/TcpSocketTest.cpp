/*
 * Tests the TCP socket over loopback, with peers that are raw descriptors from the loopback
 * helpers, other sockets of the same handler, or a Python client. The tests cover connection
 * callbacks, output queued before connecting, and flushing queued output on close, including the
 * clock-driven progress message and the five-second give-up. They also cover disconnect reasons,
 * reconnects, connect time-outs and retries, IPv6, and accepted sockets that answer and close at
 * once. Further tests check that a pass's sends leave in one write, that output blocks keep their
 * order, that handlers can refuse connections, and that Open refuses bad input. The handler's
 * VirtualClock only moves on sleepFor, so every time-out happens exactly when a test advances it,
 * while Narrow shrinks kernel buffers so that megabytes stay queued in the socket.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Carbon/Clock.h"
#include "sockets/Ipv4Address.h"
#include "sockets/Ipv6Address.h"
#include "sockets/ListenSocket.h"
#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"
#include "tests/sockets/protocols/support/ExternalClient.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

// Echoes every byte it receives; the listening side makes one per connection.
class EchoSocket : public TcpSocket {
public:
    explicit EchoSocket(ISocketHandler& handler) : TcpSocket(handler) { DisableInputBuffer(); }
    // Each accepted connection gets a fresh echo socket served by the same handler.
    Socket* Create() override { return new EchoSocket(Handler()); }
    // SendBuf sends back exactly the received bytes, so the client's received string must match
    // what it sent.
    void OnRawData(const char* buf, size_t len) override { SendBuf(buf, len); }
};

// A client that records what happens to it, in order.
class ClientSocket : public TcpSocket {
public:
    explicit ClientSocket(ISocketHandler& handler) : TcpSocket(handler) { DisableInputBuffer(); }
    void OnConnect() override { events.push_back("connect"); }
    void OnReconnect() override { events.push_back("reconnect"); }
    void OnConnectFailed() override { events.push_back("failed"); }
    // Recorded before the base OnWrite runs, and only with output pending after the connect, so
    // the events list shows where queued output went out relative to OnConnect.
    void OnWrite() override {
        if (!Connecting() && GetOutputLength() > 0) events.push_back("write");
        TcpSocket::OnWrite();
    }
    void OnRawData(const char* buf, size_t len) override {
        received.append(buf, len);
        if (whenData) whenData();
    }
    // Only the last code is kept, while every info value is appended, so tests can check that a
    // drop was reported exactly once.
    void OnDisconnect(short info, int code) override {
        disconnects.push_back(info);
        disconnectCode = code;
    }
    void OnDelete() override { deleted = true; }
    std::vector<std::string> events;
    std::vector<short> disconnects;
    int disconnectCode = -1;
    std::string received;
    bool deleted = false;
    std::function<void()> whenData;
};

// A backlog of one, filled: the kernel drops further connection requests, so connects hang.
struct HangingPort {
    // Members initialise in declaration order, so port is known before fillers connect to it. The
    // four connections fill the backlog, so later connects to this port hang.
    loopback::Fd listener = loopback::Listen(0);
    port_t port = loopback::PortOf(listener.get());
    std::vector<loopback::Fd> fillers = [this] {
        std::vector<loopback::Fd> connected;
        for (int i = 0; i < 4; ++i) connected.push_back(loopback::Connect(port, true));
        return connected;
    }();
};

class TcpSocketTest : public ::testing::Test {
protected:
    TcpSocketTest() {
        handler.RegStdLog(&log);
        handler.SetClock(clock);
    }
    // A listening socket of echo sockets on 127.0.0.1; answers its port.
    port_t Listen() {
        // The EchoSocket is a prototype for the listener, which makes one per connection through
        // Create.
        auto* listener = new ListenSocket(handler, std::make_unique<EchoSocket>(handler));
        listener->SetDeleteByHandler();
        // Port 0 lets the kernel choose; GetPort then answers the chosen number.
        EXPECT_EQ(listener->Bind("127.0.0.1", 0), 0);
        handler.Add(listener);
        return listener->GetPort();
    }
    // The client is added to the handler even when Open fails, and Open's result is passed back;
    // the handler does not own the client, a stack object.
    bool Open(ClientSocket& client, port_t port) {
        Ipv4Address ad("127.0.0.1", port);
        const bool ok = client.Open(ad);
        handler.Add(&client);
        return ok;
    }
    bool Pump(const std::function<bool()>& done) { return loopback::Pump(handler, done); }
    // Small kernel buffers on both sides, so that megabytes stay queued in the socket.
    static void Narrow(int fd) {
        // 32 KiB for receiving and for sending; with a few megabytes sent, most of them stay in
        // the socket's own queue.
        int size = 32 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    }

    CapturingLog log;
    VirtualClock clock;
    SocketHandler handler;
};

TEST_F(TcpSocketTest, EchoesThroughAListeningSocket) {
    const port_t port = Listen();
    ASSERT_NE(port, 0);
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, port));
    EXPECT_TRUE(client.events.empty());  // OnConnect comes from the loop, never from Open
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    EXPECT_EQ(client.events, std::vector<std::string>{"connect"});
    client.Send("hello, loop");
    ASSERT_TRUE(Pump([&] { return client.received.size() == 11; }));
    EXPECT_EQ(client.received, "hello, loop");
    // Both counters count the 11 bytes of "hello, loop", once each way.
    EXPECT_EQ(client.GetBytesSent(), 11u);
    EXPECT_EQ(client.GetBytesReceived(), 11u);
    client.SetCloseAndDelete();
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
}

TEST_F(TcpSocketTest, OutputQueuedBeforeTheConnectionIsSentBeforeOnConnect) {
    const port_t port = Listen();
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, port));
    client.Send("early");
    // All 5 bytes wait in the socket's queue, and the warning is logged once.
    EXPECT_EQ(client.GetOutputLength(), 5u);
    EXPECT_EQ(log.Count("SendBuf", "Attempt to write to a non-connected socket, will be sent on connect"),
              1u);
    ASSERT_TRUE(Pump([&] { return client.received == "early"; }));
    ASSERT_GE(client.events.size(), 2u);
    EXPECT_EQ(client.events[0], "write");
    EXPECT_EQ(client.events[1], "connect");
    client.SetCloseAndDelete();
    Pump([&] { return client.deleted; });
}

TEST_F(TcpSocketTest, SlowReaderGetsAllQueuedOutputThenEndOfFile) {
    loopback::Fd listener = loopback::Listen();
    Narrow(listener.get());
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    Narrow(client.GetSocket());
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_NE(peer.get(), -1);
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));

    std::string data(3 * 1024 * 1024, '\0');
    // A pattern with a period of 23 makes lost, doubled or reordered slices show up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    client.Send(data);
    ASSERT_GT(client.GetOutputLength(), 0u);  // the kernel took only part of it
    client.SetCloseAndDelete();

    // The peer reads a slice between passes until the end of file; the clock stands still, so
    // the flush never expires.
    std::string got;
    char buf[16384];
    ssize_t n = -1;
    // Up to 20000 passes of up to 1 ms, reading one slice without blocking after each, until recv
    // returns 0.
    for (int i = 0; i < 20000 && n != 0; ++i) {
        handler.Select(0, 1000);
        n = recv(peer.get(), buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, 0);  // the end of file came after all of it
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    // Logged once only: repeats come a fifth of a second apart at the earliest, and the virtual
    // clock never moved.
    EXPECT_EQ(log.Count("Closing", "Sending all data before closing"), 1u);

    // The write side is shut down; the socket waits for the peer to close its own.
    for (int i = 0; i < 20; ++i) handler.Select(0, 1000);
    EXPECT_FALSE(client.deleted);
    // Closing the peer lets the socket finish its close and be deleted.
    peer.reset();
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
    EXPECT_EQ(log.Count("Closing", "Closing socket while data still left to send"), 0u);
    EXPECT_EQ(log.Count("read() after shutdown"), 0u);
}

TEST_F(TcpSocketTest, ReplyReachesAPeerThatIsStillSending) {
    loopback::Fd listener = loopback::Listen();
    Narrow(listener.get());
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    Narrow(client.GetSocket());
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    // Non-blocking, so the loop can both upload and read without stalling either.
    fcntl(peer.get(), F_SETFL, O_NONBLOCK);

    const std::string reply(300000, 'r');
    client.Send(reply);
    client.SetCloseAndDelete();
    // The peer uploads 4 MB while it reads, and closes once both are done.
    const std::string upload(4 * 1024 * 1024, 'u');
    size_t sent = 0;
    std::string got;
    char buf[16384];
    bool ended = false;
    int error = 0;
    // Each iteration runs one pass, pushes up to 64 KiB of upload, and reads one slice. The loop
    // ends on an error, or once the reply reached its end of file and the whole upload is sent,
    // and the reply must arrive whole despite the flood coming the other way.
    for (int i = 0; i < 100000 && !(ended && sent == upload.size()) && error == 0; ++i) {
        handler.Select(0, 1000);
        if (sent < upload.size()) {
            const ssize_t w = send(peer.get(), upload.data() + sent,
                                   std::min<size_t>(65536, upload.size() - sent), MSG_NOSIGNAL);
            if (w > 0) sent += static_cast<size_t>(w);
            // Anything but EAGAIN ends the loop; a connection reset, for one, would show here as
            // ECONNRESET.
            if (w == -1 && errno != EAGAIN) error = errno;
        }
        const ssize_t r = recv(peer.get(), buf, sizeof(buf), 0);
        if (r > 0) got.append(buf, static_cast<size_t>(r));
        if (r == 0) ended = true;
        if (r == -1 && errno != EAGAIN) error = errno;
    }
    EXPECT_EQ(error, 0) << strerror(error);
    EXPECT_TRUE(ended);
    EXPECT_EQ(got.size(), reply.size());
    EXPECT_EQ(sent, upload.size());
    peer.reset();
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
}

TEST_F(TcpSocketTest, AClosingSocketTellsOnceInAFifthOfASecondThatItIsStillSending) {
    loopback::Fd listener = loopback::Listen();
    Narrow(listener.get());
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    Narrow(client.GetSocket());
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    client.Send(std::string(3 * 1024 * 1024, 'x'));  // nobody reads
    client.SetCloseAndDelete();
    // The first passes log the progress message once.
    for (int i = 0; i < 50; ++i) handler.Select(0, 0);
    EXPECT_EQ(log.Count("Closing", "Sending all data before closing"), 1u);
    // At 199,999 µs after it, no repeat yet; at 200,000 µs, a fifth of a second, the next passes
    // log the second one.
    clock.sleepFor(199'999);
    handler.Select(0, 0);
    EXPECT_EQ(log.Count("Closing", "Sending all data before closing"), 1u);
    clock.sleepFor(1);
    for (int i = 0; i < 50; ++i) handler.Select(0, 0);
    EXPECT_EQ(log.Count("Closing", "Sending all data before closing"), 2u);
}

TEST_F(TcpSocketTest, FlushGivesUpAfterFiveSecondsWithAWarning) {
    loopback::Fd listener = loopback::Listen();
    Narrow(listener.get());
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    Narrow(client.GetSocket());
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    client.Send(std::string(3 * 1024 * 1024, 'x'));  // nobody reads
    client.SetCloseAndDelete();
    handler.Select(0, 0);
    EXPECT_FALSE(client.deleted);
    // Five seconds, given as 5,000,000 µs, passing with the output still unread: the next passes
    // drop it, log the warning and delete the socket.
    clock.sleepFor(5'000'000);
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
    EXPECT_EQ(log.Count("Closing", "Closing socket while data still left to send"), 1u);
}

TEST_F(TcpSocketTest, PeerCloseIsADisconnectWithReasonZero) {
    loopback::Fd listener = loopback::Listen();
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    peer.reset();
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
    // An orderly close by the peer is reported once, with reason 0, and leaves the socket marked
    // lost.
    EXPECT_EQ(client.disconnects, std::vector<short>{0});
    EXPECT_TRUE(client.Lost());
}

TEST_F(TcpSocketTest, ResetPeerIsOneDisconnect) {
    loopback::Fd listener = loopback::Listen();
    Narrow(listener.get());
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    Narrow(client.GetSocket());
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    client.Send(std::string(3 * 1024 * 1024, 'r'));  // output queued: write interest too
    ASSERT_GT(client.GetOutputLength(), 0u);
    // A linger time-out of zero makes close() send a reset instead of an orderly end.
    linger reset{1, 0};
    setsockopt(peer.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    peer.reset();
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
    // With both read and write interest, the reset must still be one disconnect, with ECONNRESET
    // as its code, and no failed send logged.
    EXPECT_EQ(client.disconnects, std::vector<short>{TCP_DISCONNECT_ERROR});
    EXPECT_EQ(client.disconnectCode, ECONNRESET);
    EXPECT_EQ(log.Count("send"), 0u);
}

TEST_F(TcpSocketTest, ReconnectAfterAPeerCloseFlushesItsNextClose) {
    loopback::Fd listener = loopback::Listen();
    Narrow(listener.get());
    ClientSocket client(handler);
    // With reconnect on, a close by the peer leads to a new connect rather than to deletion.
    client.SetReconnect();
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    loopback::Fd first = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    first.reset();
    ASSERT_TRUE(Pump([&] { return client.events.size() == 2; }));
    EXPECT_EQ(client.events.back(), "reconnect");
    EXPECT_FALSE(client.Lost());
    // After the reconnect the socket is set to flush again before closing.
    EXPECT_TRUE(client.GetFlushBeforeClose());
    loopback::Fd second = loopback::Accept(listener.get());
    ASSERT_NE(second.get(), -1);
    // The reconnect made a new descriptor, so its buffers are narrowed again.
    Narrow(client.GetSocket());

    // Off again, so this close ends the socket; the whole megabyte must still reach the second
    // peer first.
    client.SetReconnect(false);
    const std::string data(1024 * 1024, 'n');
    client.Send(data);
    client.SetCloseAndDelete();
    std::string got;
    char buf[16384];
    ssize_t n = -1;
    for (int i = 0; i < 20000 && n != 0; ++i) {
        handler.Select(0, 1000);
        n = recv(second.get(), buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got.size(), data.size());
    second.reset();
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
}

TEST_F(TcpSocketTest, ReadinessWithNothingToReadIsNoError) {
    loopback::Fd listener = loopback::Listen();
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    log.Clear();
    // Called directly with nothing pending: recv gives EAGAIN, which must log nothing, not mark
    // the socket for close and report no disconnect.
    client.OnRead();  // a spurious wake-up: recv gives EAGAIN
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(client.CloseAndDelete());
    EXPECT_TRUE(client.disconnects.empty());
}

TEST_F(TcpSocketTest, ConnectTimeoutsRetryThenFail) {
    const HangingPort hanging;
    const port_t port = hanging.port;

    ClientSocket client(handler);
    // Two retries make three attempts in all.
    client.SetConnectionRetry(2);
    ASSERT_TRUE(Open(client, port));
    ASSERT_TRUE(client.Connecting());
    // Each attempt stays silent over three short passes; a six-second jump of the clock then lets
    // its connect time out. Two time-outs lead to retries and the third to failure: three log
    // entries, two retries and one "failed".
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int i = 0; i < 3; ++i) handler.Select(0, 1000);
        EXPECT_TRUE(client.events.empty()) << "attempt " << attempt;
        clock.sleepFor(6'000'000);
        handler.Select(0, 0);
    }
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
    EXPECT_EQ(log.Count("connect", "connect timeout"), 3u);
    EXPECT_EQ(client.GetConnectionRetries(), 2);
    EXPECT_EQ(client.events, std::vector<std::string>{"failed"});
}

TEST_F(TcpSocketTest, ARetryWhoseConnectFailsAtOnceFailsTheConnection) {
    const HangingPort hanging;
    const port_t port = hanging.port;

    ClientSocket client(handler);
    client.SetConnectionRetry(2);
    ASSERT_TRUE(Open(client, port));
    ASSERT_TRUE(client.Connecting());
    // By the retry the way there is gone: TCP to a multicast address fails in connect() itself.
    Ipv4Address unreachable("224.0.0.1", port);
    // Changed before the first time-out, so the retry connects to the multicast address.
    client.SetClientRemoteAddress(unreachable);

    clock.sleepFor(6'000'000);
    handler.Select(0, 0);  // the connect times out; the retry's connect fails
    ASSERT_TRUE(Pump([&] { return client.deleted; }));
    EXPECT_EQ(log.Count("connect: failed"), 1u);
    EXPECT_EQ(client.events, std::vector<std::string>{"failed"}) << "the owner hears of it at once";
}

TEST_F(TcpSocketTest, EchoesOverIpv6Loopback) {
    // The third argument asks for an IPv6 listener.
    auto* listener = new ListenSocket(handler, std::make_unique<EchoSocket>(handler), true);
    listener->SetDeleteByHandler();
    if (listener->Bind("::1", 0) != 0) {
        // Not added yet, so the handler would never delete it: the test does.
        delete listener;
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    handler.Add(listener);
    ClientSocket client(handler);
    // The client must be switched to IPv6 before Open takes the "::1" host.
    client.SetIpv6();
    ASSERT_TRUE(client.Open("::1", listener->GetPort()));
    handler.Add(&client);
    client.Send("six");
    ASSERT_TRUE(Pump([&] { return client.received == "six"; }));
    EXPECT_EQ(client.GetRemoteAddress(), "::1");
}

// Answers every connection with 300,000 bytes and closes, whatever the peer is still sending:
// at once when accepted, or on the first bytes it reads.
class ReplySocket : public TcpSocket {
public:
    ReplySocket(ISocketHandler& handler, bool onAccept) : TcpSocket(handler), m_on_accept(onAccept) {
        DisableInputBuffer();
    }
    Socket* Create() override { return new ReplySocket(Handler(), m_on_accept); }
    void OnAccept() override {
        // Set on the accepted socket, before any reply is sent.
        SetSoSndbuf(32 * 1024);  // so that most of the reply waits in the socket's queue
        if (m_on_accept) Reply();
    }
    void OnRawData(const char*, size_t) override {
        // Only the first data triggers a reply: once the socket is marked for close, later upload
        // bytes are ignored.
        if (!CloseAndDelete()) Reply();
    }

private:
    void Reply() {
        Send(std::string(300000, 'r'));
        SetCloseAndDelete();
    }
    bool m_on_accept;
};

TEST(RealPeers, PythonClientStillUploadingGetsTheWholeReply) {
    REQUIRE_PROGRAM(python, "python3");
    // Each mode is tried: a reply sent from OnAccept, and one sent on the first bytes read.
    for (bool onAccept : {true, false}) {
        CapturingLog log;
        SocketHandler handler(&log);
        auto* listener = new ListenSocket(handler, std::make_unique<ReplySocket>(handler, onAccept));
        listener->SetDeleteByHandler();
        ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
        handler.Add(listener);
        // The Python peer uploads 4 MiB in a thread while it reads, then prints the bytes it got
        // and how reading ended: "eof", or the name of the exception.
        const std::string script =
            "import socket, threading\n"
            "s = socket.socket()\n"
            "s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)\n"
            "s.connect(('127.0.0.1', " +
            std::to_string(listener->GetPort()) +
            "))\n"
            "def upload():\n"
            "    try:\n"
            "        s.sendall(b'u' * (4 * 1024 * 1024))\n"
            "    except OSError as e:\n"
            "        print('upload', type(e).__name__)\n"
            "t = threading.Thread(target=upload)\n"
            "t.start()\n"
            "got, end = 0, 'eof'\n"
            "try:\n"
            "    while True:\n"
            "        b = s.recv(65536)\n"
            "        if not b: break\n"
            "        got += len(b)\n"
            "except OSError as e:\n"
            "    end = type(e).__name__\n"
            "t.join()\n"
            "s.close()\n"
            "print(got, end)\n";
        for (int run = 0; run < 3; ++run) {
            const external::Result r = external::Run(handler, {python, "-c", script});
            EXPECT_EQ(r.status, 0) << r.out;
            // The expected output is the whole 300000-byte reply ended by an orderly end of file,
            // with no exception such as a reset.
            EXPECT_EQ(r.out, "300000 eof\n") << (onAccept ? "on accept" : "on data") << ", run " << run;
        }
        // Once every run's connection is gone, only the listener is left.
        EXPECT_TRUE(loopback::Pump(handler, [&] { return handler.GetCount() == 1; }));  // the listener
    }
}

TEST_F(TcpSocketTest, AnAcceptedSocketThatAnswersAndClosesAtOnceFlushesFirst) {
    auto* listener = new ListenSocket(handler, std::make_unique<ReplySocket>(handler, true));
    listener->SetDeleteByHandler();
    ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
    handler.Add(listener);
    // A raw peer with narrowed buffers, so most of the reply waits in the accepted socket while
    // the test reads.
    loopback::Fd peer(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Narrow(peer.get());
    sockaddr_in sa = loopback::Address(listener->GetPort());
    ASSERT_EQ(connect(peer.get(), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    std::string got;
    char buf[16384];
    ssize_t n = -1;
    for (int i = 0; i < 20000 && n != 0; ++i) {
        handler.Select(0, 1000);
        n = recv(peer.get(), buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got.size(), 300000u);
    // The accepted socket was marked for close inside OnAccept, before the handler admitted it;
    // the check shows it was not refused for that.
    EXPECT_EQ(log.Count("Add", "Trying to add socket with SetCloseAndDelete() true"), 0u);
    peer.reset();
    EXPECT_TRUE(Pump([&] { return handler.GetCount() == 1; }));  // the listener
}

// Answers each read with the pieces of its script and then does what the script says; tells the
// script what it had queued after the pieces and how many writes its connection took.
struct PiecesScript {
    // What the socket does after queuing the pieces: stay open, close, close without flushing, or
    // throw from the callback.
    enum class Then { Nothing, Close, CloseWithoutFlush, Throw };
    std::vector<std::string> pieces;
    Then then = Then::Nothing;
    size_t queued = 0;
    int fd = -1;
    std::vector<uint64_t> writes;  // per connection, at its end
};

class PiecesSocket : public TcpSocket {
public:
    PiecesSocket(ISocketHandler& handler, PiecesScript* script) : TcpSocket(handler), m_script(script) {
        DisableInputBuffer();
    }
    Socket* Create() override { return new PiecesSocket(Handler(), m_script); }
    void OnRawData(const char*, size_t) override {
        for (const std::string& piece : m_script->pieces) Send(piece);
        // Read back before the pass ends, when the pieces have not yet been written.
        m_script->queued = GetOutputLength();
        m_script->fd = GetSocket();
        // Must come before SetCloseAndDelete, so the close drops whatever is still queued.
        if (m_script->then == PiecesScript::Then::CloseWithoutFlush) SetFlushBeforeClose(false);
        if (m_script->then == PiecesScript::Then::Close ||
            m_script->then == PiecesScript::Then::CloseWithoutFlush)
            SetCloseAndDelete();
        if (m_script->then == PiecesScript::Then::Throw) throw std::runtime_error("after sending");
    }
    // How many writes the connection took, taken when the socket is deleted.
    void OnDelete() override { m_script->writes.push_back(GetWriteCount()); }

private:
    PiecesScript* m_script;
};

TEST_F(TcpSocketTest, WhatAPassSendsLeavesInOneWriteWhenThePassEnds) {
    // Pieces written one by one would leave the last small one waiting in the kernel for the
    // peer's delayed acknowledgement.
    struct Case {
        const char* name;
        PiecesScript::Then then;
    };
    const Case cases[] = {
        {"kept open", PiecesScript::Then::Nothing},
        {"closed in the same pass", PiecesScript::Then::Close},
        {"closed without flush in the same pass", PiecesScript::Then::CloseWithoutFlush},
        {"a callback throws after sending", PiecesScript::Then::Throw},
    };
    for (const Case& c : cases) {
        PiecesScript script;
        // The pieces are 4 + 20000 + 6 = 20010 bytes, expected in one write per connection.
        script.pieces = {"one,", std::string(20000, '2'), ",three"};
        script.then = c.then;
        auto* listener = new ListenSocket(handler, std::make_unique<PiecesSocket>(handler, &script));
        listener->SetDeleteByHandler();
        ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
        handler.Add(listener);
        // The "go" below makes the accepted socket's OnRawData run its script.
        loopback::Fd peer = loopback::Connect(listener->GetPort());
        loopback::WriteAll(peer.get(), "go");
        const std::string expected = "one," + std::string(20000, '2') + ",three";
        int thrown = 0;
        // Passes until `done`, bounded; an exception from a callback ends only its own pass.
        auto pump = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 600 && !done(); ++i) {
                try {
                    handler.Select(0, 5000);
                } catch (const std::runtime_error&) {
                    ++thrown;
                }
            }
            return done();
        };
        const bool closes =
            c.then == PiecesScript::Then::Close || c.then == PiecesScript::Then::CloseWithoutFlush;
        if (c.then == PiecesScript::Then::Throw) {
            ASSERT_TRUE(pump([&] { return thrown == 1; }));
            // The pass ended early: its output waits for write readiness, not for another event.
            bool read = false, write = false, exception = false;
            // script.fd is the accepted socket's descriptor, recorded in OnRawData.
            handler.Get(script.fd, read, write, exception);
            EXPECT_TRUE(write);
        }
        std::string got;
        bool closed = false;
        pump([&] {
            char buf[65536];
            ssize_t n;
            while ((n = recv(peer.get(), buf, sizeof(buf), MSG_DONTWAIT)) > 0)
                got.append(buf, static_cast<size_t>(n));
            closed = n == 0;
            // Done once all 20010 bytes arrived and, in the closing cases, the end of file too.
            return got.size() >= expected.size() && (!closes || closed);
        });
        EXPECT_TRUE(got == expected) << c.name << ": " << got.size() << " bytes";
        EXPECT_EQ(closed, closes) << c.name;
        // Written before the close step looked: nothing was left to send or to drop.
        EXPECT_EQ(log.Count("Closing"), 0u) << c.name;
        EXPECT_EQ(thrown, c.then == PiecesScript::Then::Throw ? 1 : 0) << c.name;
        // What waits for the pass's end counts as queued.
        EXPECT_EQ(script.queued, expected.size()) << c.name;
        peer.reset();
        // Closing the peer ends the connection in the cases that kept it open, so every case
        // reaches OnDelete and records its write count.
        EXPECT_TRUE(pump([&] { return !script.writes.empty(); })) << c.name;
        EXPECT_EQ(script.writes, std::vector<uint64_t>{1}) << c.name;
        // The listener goes too, so the next case starts from an empty handler.
        listener->SetCloseAndDelete();
        EXPECT_TRUE(Pump([&] { return handler.GetCount() == 0; })) << c.name;
    }
}

TEST_F(TcpSocketTest, OutsideAPassASendLeavesAtOnceAndCloseWritesWhatThePassGathered) {
    loopback::Fd listener = loopback::Listen();
    ClientSocket client(handler);
    ASSERT_TRUE(Open(client, loopback::PortOf(listener.get())));
    loopback::Fd peer = loopback::Accept(listener.get());
    ASSERT_TRUE(Pump([&] { return !client.events.empty(); }));
    // Before the loop runs again, the bytes are already with the peer.
    client.Send("now");
    // Sent outside a pass, the bytes are written at once and nothing stays queued.
    EXPECT_EQ(loopback::ReadSome(peer.get(), 3), "now");
    EXPECT_EQ(client.GetOutputLength(), 0u);
    // A socket closed inside a pass writes what that pass had gathered first.
    client.whenData = [&] {
        client.Send("bye");
        client.Close();
    };
    loopback::WriteAll(peer.get(), "x");
    // Close leaves the socket without a descriptor, which is how the test knows it ran.
    ASSERT_TRUE(Pump([&] { return client.GetSocket() == -1; }));
    EXPECT_EQ(loopback::ReadSome(peer.get()), "bye");
}

TEST(TcpSocketOutput, AGrowingBlockKeepsItsUnsentBytesInOrder) {
    // A block's storage grows as it fills, after part of it has been sent.
    TcpSocket::OUTPUT block("abc", 3);
    // Removing 2 of the block's 3 bytes leaves 1, the "c".
    EXPECT_EQ(block.Remove(2), 1u);
    std::string more(5000, '\0');
    for (size_t i = 0; i < more.size(); ++i) more[i] = static_cast<char>('d' + i % 19);
    // Adding 5000 bytes grows the storage and must keep "c" ahead of them.
    block.Add(more.data(), more.size());
    EXPECT_EQ(std::string(block.Buf(), block.Len()), "c" + more);
    // Up to the whole block.
    const std::string rest(block.Space(), 'z');
    block.Add(rest.data(), rest.size());
    EXPECT_EQ(block.Space(), 0u);
    EXPECT_EQ(std::string(block.Buf(), block.Len()), "c" + more + rest);
}

// A handler that turns every connection away.
class RefusingHandler : public SocketHandler {
public:
    using SocketHandler::SocketHandler;
    // Every accepted connection is refused; the listener logs it and closes the new connection.
    bool OkToAccept(Socket*) override { return false; }
};

TEST(ListenSocketRefusal, ConnectionsTheHandlerRefusesAreClosed) {
    CapturingLog log;
    RefusingHandler handler(&log);
    auto* listener = new ListenSocket(handler, std::make_unique<EchoSocket>(handler));
    listener->SetDeleteByHandler();
    ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
    handler.Add(listener);
    loopback::Fd peer = loopback::Connect(listener->GetPort());
    ASSERT_TRUE(loopback::Pump(handler, [&] { return log.Count("accept", "Not OK to accept") == 1; }));
    char c;
    EXPECT_TRUE(loopback::WaitFor(peer.get(), POLLIN));
    // recv returning 0 is the orderly end of file of the refused connection.
    EXPECT_EQ(recv(peer.get(), &c, 1, 0), 0);  // closed at once
    EXPECT_EQ(handler.GetCount(), 1u);         // only the listener
}

TEST_F(TcpSocketTest, OpenRefusesInvalidAddresses) {
    ClientSocket client(handler);
    Ipv4Address nowhere("no.such.host.invalid", 80);
    // The name cannot be resolved: Open fails, logs once, and marks the client for close.
    EXPECT_FALSE(client.Open(nowhere));
    EXPECT_EQ(log.Count("Open", "Invalid SocketAddress"), 1u);
    EXPECT_TRUE(client.CloseAndDelete());
}

TEST_F(TcpSocketTest, OpenRefusesADescriptorSelectCannotWatch) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Opening descriptors up to FD_SETSIZE - 1 needs a soft limit above it, so below 1100 it is
    // raised to min(hard limit, 2048).
    if (limit.rlim_cur < 1100) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2048);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    loopback::Fd listener = loopback::Listen();
    // Every number below FD_SETSIZE taken, so the socket's descriptor lies above it.
    std::vector<loopback::Fd> fillers;
    // Opens until the limit stops it or until the number FD_SETSIZE - 1 is reached.
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) != -1;) {
        fillers.emplace_back(fd);
        if (fd >= FD_SETSIZE - 1) break;
    }
    if (fillers.empty() || fillers.back().get() < FD_SETSIZE - 1) GTEST_SKIP() << "too few descriptors";
    ClientSocket client(handler);
    Ipv4Address ad("127.0.0.1", loopback::PortOf(listener.get()));
    // The lowest free number, read and released again: the number the socket is about to get. With
    // FD_SETSIZE 1024 and fillers up to 1023, that is 1024.
    const int above = dup(0);
    close(above);
    EXPECT_FALSE(client.Open(ad));
    EXPECT_EQ(log.Count("Open", "Descriptor outside the range of fd_set"), 1u);
    EXPECT_EQ(client.GetSocket(), -1);
    EXPECT_TRUE(client.CloseAndDelete());
    // Open refused that number, and it was closed again.
    EXPECT_EQ(fcntl(above, F_GETFD), -1);  // and it was closed
}

TEST_F(TcpSocketTest, RefusedConnectFailsWithoutRetries) {
    loopback::Fd closed = loopback::Listen();
    const port_t port = loopback::PortOf(closed.get());
    // Closing the listener leaves a port where nothing listens.
    closed.reset();
    ClientSocket client(handler);
    // The refusal may come in connect() itself, making Open fail and log; or later, making the
    // socket fail once, with no retry set.
    if (Open(client, port)) {
        ASSERT_TRUE(Pump([&] { return client.deleted; }));
        EXPECT_EQ(client.events, std::vector<std::string>{"failed"});
    } else {
        EXPECT_EQ(log.Count("connect: failed"), 1u);
    }
}

}  // namespace
