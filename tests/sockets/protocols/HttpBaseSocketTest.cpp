/*
 * Runs HttpBaseSocket end to end over loopback TCP. The fixture binds a listener built with an
 * HttpTestServer to an ephemeral port. That server reports to a shared HttpTestApp, which tests
 * configure (status, cookies, extra header, body size, deferral) and then inspect (requests seen,
 * pending socket, output peak). Exchange connects, writes raw bytes and pumps the handler until a
 * predicate holds or the peer closes; it can also wait for a close and hand the descriptor back.
 * The timeout tests build their own handler on a VirtualClock, so deadlines pass without real
 * waiting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Carbon/Clock.h"
#include "sockets/ListenSocket.h"
#include "sockets/SocketHandler.h"
#include "sockets/protocols/HttpBaseSocket.h"
#include "tests/sockets/protocols/support/Converse.h"
#include "tests/sockets/protocols/support/HttpTestServer.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

using loopback::Fd;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HttpBaseSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto listener =
            std::make_unique<ListenSocket>(handler, std::make_unique<HttpTestServer>(handler, &app));
        // Port 0 lets the system pick a free port, which is read back with GetPort.
        ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
        port = listener->GetPort();
        // The handler takes ownership: it is marked to delete the listener, and release keeps the
        // unique_ptr from deleting it too.
        listener->SetDeleteByHandler();
        handler.Add(listener.release());
    }

    // Sends the bytes and collects what comes back until `done` holds or the peer closes.
    std::string Exchange(const std::string& bytes, const std::function<bool(const std::string&)>& done,
                         bool* closed = nullptr, Fd* keep = nullptr) {
        // Fd closes the client descriptor when it goes out of scope, unless it is moved out
        // through keep.
        Fd fd = loopback::Connect(port);
        loopback::WriteAll(fd.get(), bytes);
        std::string got;
        bool eof = false;
        // Each pump round drains everything readable without blocking. A recv of 0 marks end of
        // stream, and a negative result (nothing ready) ends the round.
        loopback::Pump(handler, [&] {
            char buf[65536];
            for (;;) {
                const ssize_t n = recv(fd.get(), buf, sizeof(buf), MSG_DONTWAIT);
                if (n > 0) {
                    got.append(buf, static_cast<size_t>(n));
                    continue;
                }
                if (n == 0) eof = true;
                break;
            }
            return eof || done(got);
        });
        if (closed) {
            // Let the handler finish a close it has begun.
            for (int i = 0; i < 20 && !eof; ++i) {
                handler.Select(0, 2000);
                char c;
                eof = recv(fd.get(), &c, 1, MSG_DONTWAIT) == 0;
            }
            *closed = eof;
        }
        // Moving the descriptor out keeps the connection open for the caller's later reads.
        if (keep) *keep = std::move(fd);
        return got;
    }

    CapturingLog log;
    // Declared after log, which it receives by address, so log is built first and destroyed last.
    SocketHandler handler{&log};
    HttpTestApp app;
    port_t port{0};
};

auto Responses(size_t n) {
    return [n](const std::string& got) {
        // Counts status lines but checks only that one header terminator exists somewhere in the
        // received text.
        return Count(got, "HTTP/1.") >= n && got.find("\r\n\r\n") != std::string::npos;
    };
}

TEST_F(HttpBaseSocketTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
    bool closed = false;
    // Four requests using three body framings arrive in one write, and the predicate waits for the
    // last answer. The chunked body "c=" plus "3" is reassembled into c=3, and the empty body
    // shows as "=;".
    const std::string got = Exchange(
        "GET /one?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /two HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        "3\r\n\r\nb=2"
        "POST /three HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\n\r\n"
        "2\r\nc=\r\n1\r\n3\r\n0\r\n\r\n"
        "POST /empty HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        [](const std::string& g) { return g.find("POST /empty") != std::string::npos; }, &closed);
    const size_t one = got.find("GET /one a=1;");
    const size_t two = got.find("POST /two b=2;");
    const size_t three = got.find("POST /three c=3;");
    const size_t empty = got.find("POST /empty =;");
    ASSERT_NE(one, std::string::npos) << got;
    ASSERT_NE(two, std::string::npos) << got;
    ASSERT_NE(three, std::string::npos) << got;
    ASSERT_NE(empty, std::string::npos) << got;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_LT(three, empty);
    EXPECT_EQ(Count(got, "HTTP/1.1 200 OK"), 4u);
    // HTTP/1.1 without a close token keeps the connection open after all four answers.
    EXPECT_FALSE(closed);
}

TEST_F(HttpBaseSocketTest, ConnectionCloseIsHonouredInAnyCaseAmongOtherTokens) {
    struct Case {
        const char* request;
        bool closes;
    } cases[] = {
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: TE, close\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nConnection: closed\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nConnection: xclose\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", true},
        // Repeated lines are one list: "close" on any of them counts.
        {"GET / HTTP/1.1\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\nConnection: TE\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\nConnection:\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: keep-alive\r\nConnection: TE\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        bool closed = false;
        // Each case uses a new connection, so one case's close cannot affect the next.
        const std::string got = Exchange(c.request, Responses(1), &closed);
        EXPECT_NE(got.find(" 200 OK"), std::string::npos) << c.request;
        EXPECT_EQ(closed, c.closes) << c.request;
    }
}

TEST_F(HttpBaseSocketTest, ResponsesCarryLengthCookiesAndNoBodyWhereNoneIsAllowed) {
    app.cookies = {"a=1", "b=2; path=/", "c=3"};
    std::string got = Exchange("GET /x HTTP/1.1\r\n\r\n", Responses(1));
    // Three cookies set on the app give three separate Set-Cookie lines.
    EXPECT_EQ(Count(got, "Set-Cookie: "), 3u) << got;
    EXPECT_NE(got.find("Content-Length: 9\r\n"), std::string::npos) << got;  // "GET /x =;"
    app.cookies.clear();
    got = Exchange("HEAD /x HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n",
                   [](const std::string& g) { return g.find("GET /after") != std::string::npos; });
    EXPECT_EQ(got.find("HEAD /x"), std::string::npos) << got;
    // The HEAD response announces 10, the length of "HEAD /x =;", yet sends no body. The answer to
    // the following GET arriving shows the connection stayed in step.
    EXPECT_NE(got.find("Content-Length: 10\r\n"), std::string::npos) << got;
    for (int status : {204, 304}) {
        app.status = status;
        got = Exchange("GET /nobody HTTP/1.1\r\n\r\nGET /nobody2 HTTP/1.1\r\n\r\n", Responses(2));
        EXPECT_EQ(got.find("GET /nobody"), std::string::npos) << got;
        // Two status lines prove the pipelined second request was still answered after a bodiless
        // first response.
        EXPECT_EQ(Count(got, "HTTP/1.1 " + std::to_string(status)), 2u) << got;
        // Its length would be that of the page it stands for, not of an empty body.
        EXPECT_EQ(got.find("Content-Length"), std::string::npos) << got;
    }
}

TEST_F(HttpBaseSocketTest, ASecondResponseWhileTheFirstStreamsIsRefused) {
    // A 4 MiB body, and an app that tries to respond twice to one request.
    app.bodySize = 4 << 20;
    app.respondTwice = true;
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A small receive window keeps the first response streaming when the second comes.
    const int window = 8192;
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &window, sizeof(window));
    const sockaddr_in sa = loopback::Address(port);
    ASSERT_EQ(connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)), 0);
    const std::string got = loopback::Converse(
        handler, fd.get(), "GET /big HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n",
        [](const std::string& g) { return Count(g, "HTTP/1.1 ") >= 2 && g.size() > (4u << 20); }, nullptr,
        20000);
    const size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.substr(0, 200);
    // No text from the second response attempt appears anywhere in the stream.
    EXPECT_EQ(got.find("second"), std::string::npos);
    // The whole first body, then the answer to the next request.
    const size_t next = got.find("HTTP/1.1 200 OK\r\n", end + 4 + (4u << 20));
    EXPECT_EQ(next, end + 4 + (4u << 20)) << got.substr(end + 4 + (4u << 20) - 10, 100);
}

TEST_F(HttpBaseSocketTest, TheAnnouncedLengthIsTheLengthSent) {
    // The body is "GET /x =;" (9 bytes); a longer claim closes, a shorter one cuts the body.
    struct Case {
        const char* length;
        std::string body;
        bool closes;
    } cases[] = {{"4", "GET ", false}, {"20", "GET /x =;", true}, {"x1", "GET /x =;", false}};
    for (const Case& c : cases) {
        app.extraHeader = {"Content-Length", c.length};
        bool closed = false;
        const std::string got = Exchange(
            "GET /x HTTP/1.1\r\n\r\n",
            [&](const std::string& g) {
                const size_t end = g.find("\r\n\r\n");
                // Waits for the headers plus as many body bytes as the case expects.
                return end != std::string::npos && g.size() >= end + 4 + c.body.size();
            },
            &closed);
        EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), c.body) << c.length;
        EXPECT_EQ(closed, c.closes) << c.length;
    }
}

TEST_F(HttpBaseSocketTest, HeaderValuesWithLineBreaksAreNotSent) {
    app.extraHeader = {"X-Test", "a\r\nSet-Cookie: injected=1"};
    const std::string got = Exchange("GET / HTTP/1.1\r\n\r\n", Responses(1));
    // The refused value must leave no trace, while the response itself still goes out.
    EXPECT_EQ(got.find("injected"), std::string::npos) << got;
    EXPECT_NE(got.find(" 200 OK"), std::string::npos);
}

TEST_F(HttpBaseSocketTest, SmugglingAttemptsAreRefusedOnceAndNeverReachTheApplication) {
    const char* corpus[] = {
        "POST / HTTP/1.1\r\nContent-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc",
        "POST / HTTP/1.1\r\nContent-Length: 0x3\r\n\r\nabc",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n",
        "GET / HTTP/1.1\r\nX: a\rContent-Length: 40\r\n\r\n",
        "GET /\rHTTP/1.1\r\n\r\n",
    };
    for (const char* attack : corpus) {
        app.requests.clear();
        bool closed = false;
        const std::string got =
            Exchange(std::string(attack) + "GET /smuggled HTTP/1.1\r\n\r\n", Responses(1), &closed);
        // The reply must start with a 400 status line.
        EXPECT_EQ(got.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << attack << "\n" << got;
        // Exactly one status line means /smuggled got no answer of its own.
        EXPECT_EQ(Count(got, "HTTP/1."), 1u) << attack;
        // The application never saw any request, neither the malformed one nor the trailing one.
        EXPECT_TRUE(app.requests.empty()) << attack;
        EXPECT_TRUE(closed) << attack;
    }
}

TEST_F(HttpBaseSocketTest, BodiesBeyondTheLimitGet413) {
    const std::string chunk(1000, 'x');
    std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 1100 chunks of 0x3e8 (1000) bytes total 1,100,000 bytes with no last chunk, so the refusal
    // must come while the body is still arriving. 1048577 is one byte over 2^20.
    for (int i = 0; i < 1100; ++i) chunked += "3e8\r\n" + chunk + "\r\n";
    for (const std::string& request :
         {std::string("POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"), chunked}) {
        app.requests.clear();
        bool closed = false;
        const std::string got = Exchange(request, Responses(1), &closed);
        EXPECT_EQ(got.rfind("HTTP/1.1 413 ", 0), 0u) << got.substr(0, 100);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(app.requests.empty());
    }
}

TEST_F(HttpBaseSocketTest, ALateAnswerHoldsBackTheNextPipelinedRequest) {
    // With defer set, the app stores the socket in pending instead of answering.
    app.defer = true;
    Fd fd;
    std::string got = Exchange(
        "GET /first HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\n\r\n",
        [&](const std::string&) { return app.pending != nullptr; }, nullptr, &fd);
    // The second request has not reached the app while the first is unanswered.
    EXPECT_EQ(app.requests, (std::vector<std::string>{"GET /first"}));
    HttpResponse response("HTTP/1.1");
    response.SetHttpStatusCode(200);
    response.SetHttpStatusMsg("OK");
    response.Write("late");
    HttpBaseSocket* first = app.pending;
    // Cleared before Respond, so the next pump's predicate detects the second request being
    // deferred in turn.
    app.pending = nullptr;
    first->Respond(response);
    loopback::Pump(handler, [&] { return app.pending != nullptr; });
    EXPECT_EQ(app.requests, (std::vector<std::string>{"GET /first", "GET /second"}));
    // The late answer to /first must still reach the peer.
    got = loopback::ReadSome(fd.get(), 1000, 200);
    EXPECT_NE(got.find("late"), std::string::npos) << got;
}

TEST_F(HttpBaseSocketTest, APeerThatNeverReadsHoldsABoundedPartOfTheBody) {
    // A 64 MiB body, far more than any bound checked below.
    app.bodySize = 64 << 20;
    Fd fd = loopback::Connect(port);
    // A small receive window keeps the kernel from soaking up the body on the peer's behalf.
    int small = 4096;
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    loopback::WriteAll(fd.get(), "GET /big HTTP/1.1\r\n\r\n");
    // 200 Select rounds give the server every chance to overfill its output while the peer never
    // reads.
    for (int i = 0; i < 200; ++i) handler.Select(0, 1000);
    ASSERT_NE(app.lastSocket, nullptr);
    // Filled in one pass up to the transfer queue: at most a piece more, and the head.
    EXPECT_GE(app.maxOutput, HttpBaseSocket::kTransferQueue);
    // The peak output is at least the transfer queue and at most one piece plus 1024 bytes beyond
    // it.
    EXPECT_LE(app.maxOutput, HttpBaseSocket::kTransferQueue + HttpBaseSocket::kPiece + 1024);
}

TEST(HttpBaseSocketTimeouts, AHalfSentRequestGets408AndAnIdleConnectionCloses) {
    VirtualClock clock;
    CapturingLog log;
    SocketHandler handler(&log);
    handler.SetClock(clock);
    HttpTestApp app;
    auto* listener = new ListenSocket(handler, std::make_unique<HttpTestServer>(handler, &app));
    listener->SetDeleteByHandler();
    ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
    handler.Add(listener);
    Fd slow = loopback::Connect(listener->GetPort());
    Fd idle = loopback::Connect(listener->GetPort());
    bool closed = false;
    // Sends headers without the closing blank line, then waits until the app has counted both
    // connections.
    std::string got = loopback::Converse(handler, slow.get(), "GET / HTTP/1.1\r\nHost: x\r\n",
                                         [&](const std::string&) { return app.connections == 2; });
    // Advances the virtual clock past the header timeout by two, scaled by 1'000'000 for sleepFor.
    clock.sleepFor((HTTPSocket::kHeaderTimeout + 2) * 1'000'000LL);
    got = loopback::Converse(
        handler, slow.get(), "", [](const std::string& g) { return !g.empty(); }, &closed);
    // The partial request earns a 408 and never reaches the application.
    EXPECT_EQ(got.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << got;
    EXPECT_TRUE(app.requests.empty());
    clock.sleepFor((HTTPSocket::kIdleTimeout + 2) * 1'000'000LL);
    // The idle connection never sent anything, so it must close with no bytes at all.
    got = loopback::Converse(
        handler, idle.get(), "", [](const std::string&) { return false; }, &closed, 200);
    EXPECT_EQ(got, "");
    EXPECT_TRUE(closed);
}

TEST(HttpBaseSocketTimeouts, ARequestBodyHasADeadlineThatOnlyASteadyRateExtends) {
    struct Case {
        const char* name;
        size_t length;  // of the body
        size_t piece;   // bytes sent per step
        int step;       // seconds between pieces
        bool answered;  // else 408 within the deadline and a step
    } cases[] = {
        {"a byte per 20 s", 100, 1, 20, false},
        {"a byte per second", 1000, 1, 1, false},
        {"600 bytes a second for 100 s", 60000, 6000, 10, true},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        CapturingLog log;
        SocketHandler handler(&log);
        handler.SetClock(clock);
        HttpTestApp app;
        app.status = 204;
        auto* listener = new ListenSocket(handler, std::make_unique<HttpTestServer>(handler, &app));
        listener->SetDeleteByHandler();
        ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
        handler.Add(listener);
        Fd fd = loopback::Connect(listener->GetPort());
        loopback::WriteAll(fd.get(),
                           "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n");
        std::string got;
        int seconds = 0;
        // Sends one piece per step and stops as soon as any reply arrives, or once the whole body
        // has been sent.
        for (size_t sent = 0; sent < c.length && got.empty(); sent += c.piece) {
            loopback::WriteAll(fd.get(), std::string(c.piece, 'b'));
            // Select both before and after each clock advance, so the piece is read first and the
            // expired timers are checked afterwards.
            for (int i = 0; i < 3; ++i) handler.Select(0, 1000);
            clock.sleepFor(c.step * 1'000'000LL);
            seconds += c.step;
            for (int i = 0; i < 3; ++i) handler.Select(0, 1000);
            char buf[4096];
            const ssize_t n = recv(fd.get(), buf, sizeof(buf), MSG_DONTWAIT);
            if (n > 0) got.assign(buf, static_cast<size_t>(n));
        }
        if (c.answered) {
            EXPECT_EQ(got.rfind("HTTP/1.1 204", 0), 0u) << c.name << ": " << got;
            EXPECT_EQ(app.requests.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(got.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << c.name << ": " << got;
            // A too-slow body gets its 408 no earlier than kBodyTimeout and no later than two
            // seconds plus one step after it.
            EXPECT_GE(seconds, HTTPSocket::kBodyTimeout) << c.name;
            EXPECT_LE(seconds, HTTPSocket::kBodyTimeout + 2 + c.step) << c.name;
            EXPECT_TRUE(app.requests.empty()) << c.name;
        }
    }
}

}  // namespace
