/*
 * Tests the HTTP client sockets (GET, POST and PUT) against a raw loopback peer that reads each
 * request byte for byte and answers with a scripted reply. RawPeer accepts one connection,
 * collects the request until its head and any Content-length body are in, then writes the reply in
 * pieces with handler passes between them, closes, and pumps until the caller's condition holds.
 * Each client is wrapped in Recording, which writes what it reported into an Outcome that the test
 * checks. Heap sockets go through RunToTheEnd, where the handler deletes them. The checks cover
 * request formats, in-memory and file bodies, caps, one failed content per broken transfer,
 * timeouts and multipart boundaries.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Carbon/Clock.h"
#include "sockets/SocketHandler.h"
#include "sockets/protocols/HttpGetSocket.h"
#include "sockets/protocols/HttpPostSocket.h"
#include "sockets/protocols/HttpPutSocket.h"
#include "tests/sockets/protocols/support/RecordingClient.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

using loopback::Fd;

// A peer that reads a whole request (head, and a body by its Content-Length) and answers it.
class RawPeer {
public:
    // port's initializer reads listener, which works only because listener is declared before
    // port; tests can build URLs from port before any client connects.
    RawPeer() : listener(loopback::Listen()), port(loopback::PortOf(listener.get())) {}

    std::string Serve(SocketHandler& handler, const std::string& reply, const std::function<bool()>& done) {
        // A single reply is served as a one-piece reply.
        return Serve(handler, std::vector<std::string>{reply}, done);
    }

    // Serves one connection: reads the request while the handler runs, writes the pieces of the
    // reply apart (the handler reads between them), then closes.
    std::string Serve(SocketHandler& handler, const std::vector<std::string>& reply,
                      const std::function<bool()>& done) {
        // No connection yet: the pump callback first waits for one to be pending on the listener.
        Fd conn;
        // Until a connection is accepted the callback returns false, so the handler keeps running
        // and the client can connect and send. After that, each pass drains what is readable and
        // stops the pump once Complete sees a whole request.
        loopback::Pump(handler, [&] {
            if (conn.get() == -1) {
                pollfd p{listener.get(), POLLIN, 0};
                // poll with a zero timeout never blocks, so the handler gets every turn while the
                // peer waits.
                if (poll(&p, 1, 0) == 1) conn.reset(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
                return false;
            }
            // recv with MSG_DONTWAIT loops until nothing more is ready (or the client closed),
            // then the check below decides.
            char buf[65536];
            ssize_t n;
            while ((n = recv(conn.get(), buf, sizeof(buf), MSG_DONTWAIT)) > 0) request.append(buf, size_t(n));
            return Complete();
        });
        // Each piece is written whole, followed by four handler passes, so the client reads it
        // before the next piece arrives and has to join bodies across reads.
        for (const std::string& piece : reply) {
            loopback::WriteAll(conn.get(), piece);
            loopback::Pump(
                handler, [] { return false; }, 4);
        }
        // Closing is what ends a body without a length, and it turns a reply cut short into a
        // failure for the client.
        conn.reset();
        // The request has been answered. Passes continue until the caller's condition holds, for
        // example until the socket is gone or has reported content.
        loopback::Pump(handler, done);
        // The raw request bytes, head and body, are returned for the test to inspect.
        return request;
    }

    // The request is whole once its blank line is in, plus as many body bytes as its
    // Content-length names. The header is matched in exactly the client's own spelling. A match
    // after the blank line belongs to the body and does not count.
    bool Complete() const {
        const size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t at = request.find("Content-length: ");
        if (at == std::string::npos || at > end) return true;
        // Bytes after the blank line against the named length. Example: blank line at 100, request
        // size 110 and "Content-length: 10" give 110-100-4 = 6 < 10, so the peer keeps reading.
        // stoul stops at the CR after the digits.
        return request.size() - end - 4 >= std::stoul(request.substr(at + 16));
    }

    Fd listener;
    uint16_t port;
    std::string request;
};

// Holds a log that the tests count messages in, a handler that writes to it, one peer, and the
// Outcome used by stack-allocated sockets. log is declared before handler, so it exists when
// handler is built with its address.
class HttpClientTest : public ::testing::Test {
protected:
    CapturingLog log;
    SocketHandler handler{&log};
    RawPeer peer;
    Outcome out;
};

// Runs a heap socket until the handler has deleted it; what it reported stays in its Outcome.
void RunToTheEnd(SocketHandler& handler, Socket* socket, RawPeer* peer = nullptr,
                 const std::vector<std::string>& reply = {}) {
    // This is set before Add, so the handler deletes the socket when it is done. From then on the
    // socket is only passed to handler.Valid, never used.
    socket->SetDeleteByHandler();
    handler.Add(socket);
    // With a peer, serving goes on until the handler no longer holds the socket.
    if (peer) peer->Serve(handler, reply, [&] { return !handler.Valid(socket); });
    // Without a peer (a refused connect, a missing upload file), this runs the socket until the
    // handler has dropped it.
    loopback::Pump(handler, [&] { return !handler.Valid(socket); });
    // A few passes more: a second OnContent would come now.
    loopback::Pump(
        handler, [] { return false; }, 4);
}

// An HTTP/1.0 reply without Content-Length whose body ends only when the peer closes. The request
// must use the path and query as given, ask for identity encoding and name host and port.
TEST_F(HttpClientTest, GetAsksForIdentityAndABodyWithoutLengthEndsWithTheConnection) {
    Recording<HttpGetSocket> get(&out, handler,
                                 "http://127.0.0.1:" + std::to_string(peer.port) + "/dir/f.txt?q=1");
    handler.Add(&get);
    const std::string request =
        peer.Serve(handler, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nno length here",
                   [&] { return out.contents > 0; });
    // rfind with start position 0 can only match at 0, so this checks that the request begins with
    // the request line.
    EXPECT_EQ(request.rfind("GET /dir/f.txt?q=1 HTTP/1.0\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Accept-Encoding: identity\r\n"), std::string::npos);
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(peer.port) + "\r\n"), std::string::npos);
    EXPECT_EQ(out.contents, 1);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.body, "no length here");
    // pos counts the body bytes received: "no length here" is 14.
    EXPECT_EQ(out.pos, 14u);
    // The recorded head stops before the blank line's final CRLF.
    EXPECT_EQ(out.head, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n");
    EXPECT_EQ(get.GetContentType(), "text/plain");
    // The file name is everything after the URL's last '/', query included.
    EXPECT_EQ(get.GetUrlFilename(), "f.txt?q=1");
    // Kept in memory like a body with a length: "complete" with nothing to read would be a lie.
    EXPECT_EQ(out.kept, "no length here");
}

TEST(HttpClientHost, TheHostHeaderNamesTheUrlsHostAndAnyPortNotTheSchemes) {
    // Exposes the protected HostHeader and inherits the constructors, so the header can be checked
    // without a connection.
    struct Host : HttpGetSocket {
        using HttpClientSocket::HostHeader;
        using HttpGetSocket::HttpGetSocket;
    };
    CapturingLog log;
    SocketHandler handler{&log};
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://example.org/x", "example.org"},
        {"http://example.org:8080/x", "example.org:8080"},
        {"http://[::1]/x", "[::1]"},
        {"http://[::1]:8080/x", "[::1]:8080"},
    };
    // An IPv6 literal keeps its brackets. A port appears only when the URL names one.
    for (const auto& c : cases) EXPECT_EQ(Host(handler, c.url).HostHeader(), c.host) << c.url;
    // Given apart from the path, an IPv6 literal is the same host, and it is opened as IPv6.
    const Host apart(handler, "::1", 8080, "/x");
    EXPECT_EQ(apart.GetUrlHost(), "::1");
    EXPECT_EQ(apart.GetUrlPort(), 8080);
    EXPECT_EQ(apart.HostHeader(), "[::1]:8080");
    EXPECT_TRUE(apart.IsIpv6());
    EXPECT_FALSE(Host(handler, "127.0.0.1", 8080, "/x").IsIpv6());
}

// Each reply goes to a new heap socket and its own peer. Content-Length 3 with six bytes sent
// keeps "abc" and ignores the rest. The huge length delivers "abc" but keeps nothing and fails
// when the close cuts it short. A negative length and a non-hex chunk size fail before any body.
TEST_F(HttpClientTest, ResponsesAreKeptInMemoryUnlessTheirLengthIsInsane) {
    struct Case {
        const char* name;
        std::string reply;
        bool failed;
        std::string body;
        std::string kept;
    } cases[] = {
        {"length body", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false, "abc", "abc"},
        {"chunked body",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n", false, "abc",
         "abc"},
        {"body ended by the close", "HTTP/1.0 200 OK\r\n\r\nabc", false, "abc", "abc"},
        {"huge length, cut short", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\nabc", true,
         "abc", ""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", true, "", ""},
        {"smuggled chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true, "", ""},
    };
    for (const Case& c : cases) {
        // A fresh peer and Outcome per case, because RawPeer serves one connection and keeps
        // appending to its request string.
        RawPeer p;
        Outcome o;
        RunToTheEnd(handler, new Recording<HttpGetSocket>(&o, handler, "127.0.0.1", p.port, "/x"), &p,
                    {c.reply});
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        EXPECT_EQ(o.body, c.body) << c.name;
        EXPECT_EQ(o.kept, c.kept) << c.name;
    }
}

// 304 and 204 answers carry no body whatever length they name. The length is still reported as
// 20,000,000, but nothing is read and no buffer is reserved.
TEST_F(HttpClientTest, AnAnswerWithoutABodyKeepsNothingWhateverLengthItNames) {
    const char* const replies[] = {
        "HTTP/1.1 304 Not Modified\r\nContent-Length: 20000000\r\n\r\n",
        "HTTP/1.1 204 No Content\r\nContent-Length: 20000000\r\n\r\n",
    };
    for (const char* reply : replies) {
        RawPeer p;
        Outcome o;
        RunToTheEnd(handler, new Recording<HttpGetSocket>(&o, handler, "127.0.0.1", p.port, "/x"), &p,
                    {reply});
        EXPECT_EQ(o.contents, 1) << reply;
        EXPECT_FALSE(o.failed) << reply;
        EXPECT_EQ(o.length, 20'000'000u) << reply;
        EXPECT_EQ(o.pos, 0u) << reply;
        EXPECT_EQ(o.capacity, 0u) << reply;
    }
}

TEST(HttpClientBuffer, AGrowingBodyNeverReservesPastTheCap) {
    // Exposes OnData and the buffer capacity. The socket is never added to the handler, so OnData
    // is fed directly.
    struct Feeder : HttpGetSocket {
        using HttpClientSocket::BufferCapacityForTests;
        using HttpClientSocket::OnData;
        using HttpGetSocket::HttpGetSocket;
    };
    CapturingLog log;
    SocketHandler handler{&log};
    Feeder feeder(handler);
    // Doubling from the first piece: 12,000 × 2^11 = 24,576,000 without the cap.
    const std::string piece(12'000, 'g');
    size_t most = 0;
    // Feeds 12,000-byte pieces until 12 MiB (12,582,912 bytes) is reached, which takes 1,049
    // pieces ending at 12,588,000. The largest capacity seen along the way must equal kMaxBuffer.
    while (feeder.GetPos() < 12u << 20) {
        feeder.OnData(piece.data(), piece.size());
        most = std::max(most, feeder.BufferCapacityForTests());
    }
    EXPECT_EQ(most, HttpClientSocket::kMaxBuffer);
    ASSERT_NE(feeder.GetDataPtr(), nullptr);
    // Every stored byte is still 'g', so growing the buffer kept the earlier bytes intact.
    const std::string kept(reinterpret_cast<const char*>(feeder.GetDataPtr()), feeder.GetPos());
    EXPECT_EQ(kept.find_first_not_of('g'), std::string::npos);
}

TEST_F(HttpClientTest, ATooSmallBufferIsNeverWrittenPastAndFailsTheTransfer) {
    // Four sentinel bytes, of which the socket is told about only two.
    unsigned char buf[4] = {'-', '-', '-', '-'};
    Recording<HttpGetSocket> get(&out, handler, "127.0.0.1", peer.port, "/x");
    // With a caller buffer of 2 and a body of 3, none of the four bytes may change. pos still
    // counts all 3 bytes, and the overflow is logged once under OnData.
    get.SetDataPtr(buf, 2);
    handler.Add(&get);
    peer.Serve(handler, "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc",
               [&] { return !handler.Valid(&get); });
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "----");
    EXPECT_EQ(out.pos, 3u);
    EXPECT_EQ(log.Count("OnData", "content buffer overflow"), 1u);
    EXPECT_EQ(out.contents, 1);
    EXPECT_TRUE(out.failed);
}

// Each broken reply must end in exactly one content with failed set, and body holds what arrived
// before the break. The last three cases split healthy replies into pieces and must succeed with
// the whole body.
TEST_F(HttpClientTest, AResponseThatBreaksOffEndsInOneFailedContent) {
    const std::string head = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> reply;
        bool failed;
        std::string body;
    } cases[] = {
        {"closed before a response", {}, true, ""},
        {"closed inside the head", {head + "Content-Le"}, true, ""},
        {"a request instead of a response", {"GET / HTTP/1.1\r\n\r\n"}, true, ""},
        {"body cut short of its length", {head + "Content-Length: 10\r\n\r\n", "abc"}, true, "abc"},
        {"chunked body cut mid-chunk", {chunked, "5\r\nab"}, true, "ab"},
        {"chunked body cut before its last chunk", {chunked + "2\r\nab\r\n"}, true, "ab"},
        {"a transfer coding it cannot decode",
         {head + "Transfer-Encoding: gzip, chunked\r\n\r\n", "3\r\n\x1f\x8b\x08\r\n0\r\n\r\n"},
         true,
         ""},
        {"head and body written apart", {head + "Content-Length: 5\r\n\r\n", "ab", "cde"}, false, "abcde"},
        {"chunks written apart", {chunked, "2\r\nab\r\n", "3\r\ncde\r\n0\r\n\r\n"}, false, "abcde"},
        {"a body that ends at the close",
         {"HTTP/1.0 200 OK\r\n\r\n", "until", " close"},
         false,
         "until close"},
    };
    for (const Case& c : cases) {
        RawPeer p;
        Outcome o;
        RunToTheEnd(handler, new Recording<HttpGetSocket>(&o, handler, "127.0.0.1", p.port, "/x"), &p,
                    c.reply);
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        EXPECT_EQ(o.body, c.body) << c.name;
    }
}

// A body that ends at the close cannot be told complete when this side closes first. The owner's
// close after "until" must report a failure with just those bytes and log its reason once.
TEST_F(HttpClientTest, AnOwnerThatClosesInsideABodyEndedByTheCloseGetsAFailure) {
    // Closes its own side once the first bytes of the body are in.
    struct Closing : Recording<HttpGetSocket> {
        using Recording::Recording;
        // Passes the bytes on first, then asks the handler to close and delete this socket inside
        // the body.
        void OnData(const char* buf, size_t len) override {
            Recording::OnData(buf, len);
            SetCloseAndDelete();
        }
    };
    RunToTheEnd(handler, new Closing(&out, handler, "127.0.0.1", peer.port, "/x"), &peer,
                {"HTTP/1.0 200 OK\r\n\r\n", "until", " close"});
    EXPECT_EQ(out.contents, 1);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.body, "until");
    EXPECT_EQ(log.Count("OnDelete", "closed from this side inside a body ended by the close"), 1u);
}

TEST_F(HttpClientTest, ARefusedConnectEndsInOneFailedContent) {
    // A port was just bound and its listener closed when closed left the scope, so nothing listens
    // there and connects to it are refused.
    uint16_t refusing = 0;
    {
        Fd closed = loopback::Listen();
        refusing = loopback::PortOf(closed.get());
    }
    Outcome got, posted;
    RunToTheEnd(handler, new Recording<HttpGetSocket>(&got, handler, "127.0.0.1", refusing, "/x"));
    auto* post =
        new Recording<HttpPostSocket>(&posted, handler, "http://127.0.0.1:" + std::to_string(refusing));
    post->AddField("a", "b");
    // Open builds the POST before the socket is added. Both GET and POST must end in one failed
    // content, with "no connection" logged once each.
    post->Open();
    RunToTheEnd(handler, post);
    for (const Outcome* o : {&got, &posted}) {
        EXPECT_EQ(o->contents, 1);
        EXPECT_TRUE(o->failed);
    }
    EXPECT_EQ(log.Count("OnDelete", "no connection"), 2u);
}

TEST(HttpClientTimeOut, AServerThatNeverAnswersFailsAtTheTimeOut) {
    // The handler runs on a virtual clock, so the test moves time forward by hand.
    VirtualClock clock;
    CapturingLog log;
    SocketHandler handler(&log);
    handler.SetClock(clock);
    // The peer's backlog takes the connection and the request; nobody ever reads them.
    RawPeer silent;
    Outcome out;
    Recording<HttpGetSocket> get(&out, handler, "127.0.0.1", silent.port, "/x");
    handler.Add(&get);
    // Waits until the request has been fully handed over and the socket is connected, so only the
    // idle timeout is left to end it.
    loopback::Pump(handler, [&] { return get.GetOutputLength() == 0 && get.IsConnected(); });
    // Just short of the idle timeout: the passes after this must not report anything yet.
    clock.sleepFor((HTTPSocket::kIdleTimeout - 1) * 1'000'000LL);
    loopback::Pump(
        handler, [] { return false; }, 4);
    EXPECT_EQ(out.contents, 0);
    // Three more puts the clock two past the idle timeout, and the next passes must end the
    // transfer.
    clock.sleepFor(3 * 1'000'000LL);
    loopback::Pump(handler, [&] { return !handler.Valid(&get); });
    EXPECT_EQ(out.contents, 1);
    EXPECT_TRUE(out.failed);
    // Reported as what it was, not as a connection that went away.
    EXPECT_EQ(log.Count("OnTimeout", "no complete response in time"), 1u);
    // The timeout is reported only under OnTimeout, never as a deletion of a dropped connection.
    EXPECT_EQ(log.Count("OnDelete"), 0u);
}

TEST_F(HttpClientTest, UrlEncodedPostJoinsValuesAndEncodesThem) {
    Recording<HttpPostSocket> post(&out, handler, "http://127.0.0.1:" + std::to_string(peer.port) + "/form");
    // The two values of a multiline field are joined by CRLF, sent as %0d%0a. The space becomes
    // '+', '&' becomes %26, and fields are joined by '&'.
    post.AddMultilineField("a", {"x", "y z"});
    post.AddField("b", "&");
    ASSERT_TRUE(post.Open());
    handler.Add(&post);
    const std::string request =
        peer.Serve(handler, "HTTP/1.0 204 No Content\r\n\r\n", [&] { return out.contents > 0; });
    EXPECT_NE(request.find("Content-type: application/x-www-form-urlencoded\r\n"), std::string::npos)
        << request;
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(peer.port) + "\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "a=x%0d%0ay+z&b=%26");
}

// Each test gets its own directory under /tmp from mkdtemp, removed with its contents at teardown.
// Write creates or truncates a file and returns its path. Read returns "" for a file that cannot
// be opened.
class TempFiles : public HttpClientTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/beatwick-client-XXXXXX";
        // mkdtemp replaces the XXXXXX in pattern in place, and dir copies the result before
        // pattern leaves scope.
        dir = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& data) {
        const std::string path = dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        return path;
    }
    static std::string Read(const std::string& path) {
        std::string data;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            char buf[4096];
            // Reads in 4 KiB blocks until fread returns 0.
            for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) data.append(buf, n);
            fclose(f);
        }
        return data;
    }
    std::string Url(uint16_t port) const { return "http://127.0.0.1:" + std::to_string(port) + "/up"; }
    std::string dir;
};

// The fourth constructor argument is a file for the body. A target in a folder that does not exist
// cannot be opened, so the case fails and leaves no file to read.
TEST_F(TempFiles, ABodyGoesToItsTargetFileAndATargetThatCannotBeOpenedFails) {
    struct Case {
        const char* name;
        std::string target;
        bool failed;
    } cases[] = {
        {"a target that can be written", dir + "/body.txt", false},
        {"a target in a missing folder", dir + "/missing/body.txt", true},
    };
    for (const Case& c : cases) {
        RawPeer p;
        Outcome o;
        RunToTheEnd(handler, new Recording<HttpGetSocket>(&o, handler, Url(p.port), c.target), &p,
                    {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"});
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        EXPECT_EQ(Read(c.target), c.failed ? "" : "abc") << c.name;
    }
}

// A reply with a body of `size` bytes, in pieces the handler reads between.
std::vector<std::string> ReplyOf(size_t size) {
    // The head names the full size. The body follows in 20,000-byte pieces, the last shorter.
    // Example: 30,000 gives pieces of 20,000 and 10,000, 100,000 gives five pieces, and 3 gives
    // one piece of 3.
    std::vector<std::string> reply = {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) +
                                      "\r\n\r\n"};
    for (size_t at = 0; at < size; at += 20000)
        reply.push_back(std::string(std::min<size_t>(20000, size - at), 'b'));
    return reply;
}

// /dev/full refuses every write with ENOSPC. A 100,000-byte body is refused while OnData writes,
// while 3 bytes are only refused at EndContent when the file closes. The log is cleared per case
// so each count covers one transfer.
TEST_F(TempFiles, ABodyTheDiskRefusesEndsInOneFailedContent) {
    struct Case {
        const char* name;
        size_t size;
        const char* where;  // the operation that finds it out
    } cases[] = {
        {"refused while written", 100000, "OnData"},
        {"refused only when the file closes", 3, "EndContent"},
    };
    for (const Case& c : cases) {
        RawPeer p;
        Outcome o;
        log.Clear();
        RunToTheEnd(handler, new Recording<HttpGetSocket>(&o, handler, Url(p.port), "/dev/full"), &p,
                    ReplyOf(c.size));
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_TRUE(o.failed) << c.name;
        EXPECT_EQ(log.Count(c.where, std::string("body not stored: ") + strerror(ENOSPC)), 1u) << c.name;
    }
}

// A tmpfs of the given size on a folder, mounted in a mount namespace of this process's own, so
// that nobody else sees it and it goes with the process even when a test dies. Needs root.
class SmallTmpfs {
public:
    SmallTmpfs(const std::string& dir, const std::string& size) : m_dir(dir) {
        // Without root, or when a new mount namespace cannot be made, mounted stays false and the
        // test skips.
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return;
        // Makes every mount in the new namespace private, recursively, so the tmpfs below does not
        // propagate to other namespaces.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        // tmpfs ignores the source name, and the size option caps how much the file system holds,
        // for example "size=64k".
        mounted = mount("beatwick-test", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallTmpfs() {
        // A lazy detach lets the unmount go through even if something still has the folder open.
        if (mounted) umount2(m_dir.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted = false;

private:
    std::string m_dir;
};

// On a 64 KiB tmpfs, a 30,000-byte body fits and must arrive intact, while 100,000 bytes fill it
// and must fail.
TEST_F(TempFiles, ABodyThatFillsTheFileSystemEndsInOneFailedContent) {
    const std::string mountpoint = dir + "/small";
    ASSERT_EQ(mkdir(mountpoint.c_str(), 0700), 0);
    SmallTmpfs tmpfs(mountpoint, "64k");
    if (!tmpfs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
    struct Case {
        const char* name;
        size_t size;
        bool failed;
    } cases[] = {
        {"a body that fits", 30000, false},
        {"a body larger than the file system", 100000, true},
    };
    for (const Case& c : cases) {
        RawPeer p;
        Outcome o;
        const std::string target = mountpoint + "/body";
        RunToTheEnd(handler, new Recording<HttpGetSocket>(&o, handler, Url(p.port), target), &p,
                    ReplyOf(c.size));
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        if (!c.failed) {
            EXPECT_EQ(Read(target), std::string(c.size, 'b')) << c.name;
        }
        // Removing the body between cases gives the next case the whole file system.
        unlink(target.c_str());
    }
}

TEST_F(TempFiles, AnUploadWhoseFileIsGoneEndsInOneFailedContent) {
    const std::string url = Url(peer.port);
    const std::string missing = dir + "/missing";
    // Writes a one-byte file and returns its path with a remover that holds its own copy of the
    // path.
    auto gone = [&](const std::string& name) {
        const std::string path = Write(name, "x");
        return std::make_pair(path, [path] { unlink(path.c_str()); });
    };
    struct Case {
        const char* name;
        // Builds and opens the upload socket. RunToTheEnd then hands it to the handler, which
        // deletes it.
        std::function<HttpClientSocket*(Outcome*)> make;
    } cases[] = {
        {"PUT of a file that is not there",
         [&](Outcome* o) {
             auto* put = new Recording<HttpPutSocket>(o, handler, url);
             put->SetFile(missing);
             put->Open();
             return put;
         }},
        {"PUT of a file removed before the connection",
         [&](Outcome* o) {
             auto* put = new Recording<HttpPutSocket>(o, handler, url);
             auto [path, remove] = gone("put.bin");
             put->SetFile(path);
             // The file existed when it was named and is gone before Open, so only a later check
             // of the file can notice.
             remove();
             put->Open();
             return put;
         }},
        {"POST of a file that is not there",
         [&](Outcome* o) {
             auto* post = new Recording<HttpPostSocket>(o, handler, url);
             post->AddFile("f", missing, "text/plain");
             post->Open();
             return post;
         }},
        {"POST of a file removed before the connection",
         [&](Outcome* o) {
             auto* post = new Recording<HttpPostSocket>(o, handler, url);
             auto [path, remove] = gone("post.bin");
             post->AddFile("f", path, "text/plain");
             remove();
             post->Open();
             return post;
         }},
    };
    for (const Case& c : cases) {
        Outcome o;
        // No peer serves these, and each case must still end in one failed content.
        RunToTheEnd(handler, c.make(&o));
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_TRUE(o.failed) << c.name;
    }
}

TEST_F(TempFiles, MultipartLengthIsTheLengthSentEvenWhenAFileChangedAfterItWasAdded) {
    const std::string big(100000, 'q');
    const std::string path = Write("up.bin", "short");
    Recording<HttpPostSocket> post(&out, handler, "http://127.0.0.1:" + std::to_string(peer.port) + "/up");
    post.AddField("name", "v");
    post.AddFile("file", path, "application/octet-stream");
    // The file grows from 5 to 100,000 bytes between AddFile and Open.
    Write("up.bin", big);  // grew after AddFile
    ASSERT_TRUE(post.Open());
    handler.Add(&post);
    const std::string request =
        peer.Serve(handler, "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", [&] { return out.contents > 0; });
    const size_t end = request.find("\r\n\r\n");
    const size_t at = request.find("Content-length: ");
    ASSERT_NE(at, std::string::npos) << request.substr(0, 400);
    // The length in the head must equal the bytes after it. The next line shows all 100,000 grown
    // bytes were sent, followed by the closing boundary.
    EXPECT_EQ(std::stoul(request.substr(at + 16)), request.size() - end - 4);
    EXPECT_NE(request.find(big + "\r\n--" + post.GetBoundary() + "--\r\n"), std::string::npos);
    EXPECT_NE(request.find("content-disposition: form-data; name=\"name\"\r\n\r\nv\r\n"), std::string::npos);
}

TEST_F(TempFiles, PutSendsTheFileWithItsLength) {
    const std::string data(70000, 'p');
    Recording<HttpPutSocket> put(&out, handler, "http://127.0.0.1:" + std::to_string(peer.port) + "/put");
    put.SetFile(Write("put.bin", data));
    put.SetContentType("text/plain");
    ASSERT_TRUE(put.Open());
    handler.Add(&put);
    const std::string request = peer.Serve(handler, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
                                           [&] { return out.contents > 0; });
    EXPECT_EQ(request.rfind("PUT /put HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(peer.port) + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("Content-length: 70000\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), data);
}

TEST_F(TempFiles, MultipartPartHeadsEscapeQuotesAndLineBreaks) {
    // The file name itself holds a quote, so the filename parameter must escape it too.
    const std::string path = Write("q\"uote.txt", "data");
    Recording<HttpPostSocket> post(&out, handler, Url(peer.port));
    post.AddField("a\"b\r\nX-Injected: 1", "v");
    post.AddFile("f\"", path, "text/plain\r\nX-Injected: 2");
    ASSERT_TRUE(post.Open());
    handler.Add(&post);
    const std::string request =
        peer.Serve(handler, "HTTP/1.0 204 No Content\r\n\r\n", [&] { return out.contents > 0; });
    // In part heads, quotes become %22 and CR LF become %0D%0A in names, filenames and content
    // types alike. No line of the request may begin with the injected header.
    EXPECT_NE(request.find("name=\"a%22b%0D%0AX-Injected: 1\"\r\n\r\nv\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("name=\"f%22\"; filename=\"" + dir +
                           "/q%22uote.txt\"\r\ncontent-type: text/plain%0D%0AX-Injected: 2\r\n\r\ndata\r\n"),
              std::string::npos)
        << request;
    EXPECT_EQ(request.find("\nX-Injected"), std::string::npos);
}

// Puts CRLF, "--" and the planned boundary into a field or a file. The post must then pick another
// boundary, report it through GetBoundary, and use it exactly twice in the body.
TEST_F(TempFiles, TheBoundaryOccursInNoFieldAndNoFile) {
    enum class Where { Field, File };
    struct Case {
        const char* name;
        Where where;
        size_t before;  // bytes ahead of the planned boundary
    } cases[] = {
        {"in a field", Where::Field, 0},
        {"in a file", Where::File, 0},
        {"in a file, across its first 64 KiB read", Where::File, 65536 - 10},
    };
    for (const Case& c : cases) {
        RawPeer p;
        Outcome o;
        Recording<HttpPostSocket> post(&o, handler, Url(p.port));
        const std::string planned = post.GetBoundary();
        const std::string content = std::string(c.before, 'x') + "\r\n--" + planned + "\r\ny";
        if (c.where == Where::File) {
            post.AddFile("f", Write("b.bin", content), "application/octet-stream");
        } else {
            // Without this, a post holding only fields would be sent URL-encoded and have no
            // boundary.
            post.SetMultipart();
            post.AddField("f", content);
        }
        ASSERT_TRUE(post.Open());
        handler.Add(&post);
        const std::string request =
            p.Serve(handler, "HTTP/1.0 204 No Content\r\n\r\n", [&] { return o.contents > 0; });
        const std::string marker = "Content-type: multipart/form-data; boundary=";
        const size_t at = request.find(marker);
        ASSERT_NE(at, std::string::npos) << c.name;
        // The boundary in use is read from the Content-type header, up to its CRLF.
        const std::string used =
            request.substr(at + marker.size(), request.find("\r\n", at) - at - marker.size());
        EXPECT_NE(used, planned) << c.name;
        EXPECT_EQ(post.GetBoundary(), used) << c.name;
        const std::string body = request.substr(request.find("\r\n\r\n") + 4);
        EXPECT_NE(body.find(content + "\r\n--" + used + "--\r\n"), std::string::npos) << c.name;
        // Once as the part's delimiter, once as the end.
        size_t count = 0;
        // Searching again from i+1 counts every occurrence, the delimiter and the final one.
        for (size_t i = body.find(used); i != std::string::npos; i = body.find(used, i + 1)) ++count;
        EXPECT_EQ(count, 2u) << c.name;
    }
}

TEST(HttpPostSocket, EachProcessDrawsBoundariesOfItsOwn) {
    // Two children start from the same state; a boundary that followed from it would repeat.
    std::string drawn[2];
    for (std::string& boundary : drawn) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            const std::string text = HttpPostSocket::NextBoundary();
            // _exit leaves the child without running gtest teardown or atexit handlers. Its status
            // is 0 only if the whole boundary was written.
            _exit(write(fds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
        }
        // The parent closes its write end, so read returns 0 once the child has exited.
        close(fds[1]);
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) boundary.append(buf, size_t(n));
        close(fds[0]);
        // Reaps the child before the next fork.
        waitpid(pid, nullptr, 0);
    }
    EXPECT_NE(drawn[0], drawn[1]);
    for (const std::string& boundary : drawn) {
        ASSERT_GT(boundary.size(), 20u) << boundary;
        // A boundary is "----" followed only by letters and digits, over 20 characters in all.
        EXPECT_EQ(boundary.substr(0, 4), "----");
        EXPECT_TRUE(std::all_of(boundary.begin() + 4, boundary.end(), [](char c) { return isalnum(c); }))
            << boundary;
    }
    // Two draws in the same process must also differ.
    EXPECT_NE(HttpPostSocket::NextBoundary(), HttpPostSocket::NextBoundary());
}

}  // namespace
