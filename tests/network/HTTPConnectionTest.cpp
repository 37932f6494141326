#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/NetworkErrors.h"
#include "network/THTTPConnection.h"
#include "network/TVersionTask.h"
#include "network/UThreadUIUpdate.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/VirtualScheduler.h"
#include "tests/network/support/LoopbackServer.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

// What reached the main thread: "alert N" or "update N flag F".
class Posted {
public:
    // Both observers are registered with this object as owner, which lets the destructor remove
    // them in a single call.
    Posted() {
        NSNotificationCenter::defaultCenter().addObserver(
            this, "DoUIAlert", nullptr, [this](const NSNotification& n) {
                // The alert arrives as raw bytes under kUIAlertStructKey. Its number and style
                // together make the entry, for example "alert 65 style 0".
                auto alert = UIAlertStructFromBytes(*n.userInfo->at(kUIAlertStructKey).data());
                entries.push_back("alert " + std::to_string(alert->alertNumber) + " style " +
                                  std::to_string(alert->style));
            });
        NSNotificationCenter::defaultCenter().addObserver(
            this, "DoUIUpdate", nullptr, [this](const NSNotification& n) {
                const auto& data = *n.userInfo->at(kUIUpdateStructKey).data();
                UIUpdateStruct update;
                // The update record is rebuilt from its raw bytes before Code and Flag are read,
                // giving entries such as "update 13 flag 1".
                std::copy(data.begin(), data.end(), update.bytes.begin());
                entries.push_back("update " + std::to_string(update.Code()) + " flag " +
                                  std::to_string(update.Flag()));
            });
    }
    // Removing by owner drops both observers, so a notification sent after the fixture is gone
    // cannot reach this object through the captured this.
    ~Posted() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<std::string> entries;
};

// What a version check on the worker showed, and after how many seconds.
struct Answer {
    std::vector<std::string> posted;
    double seconds;
};

class HTTPConnectionTest : public testing::Test {
protected:
    // Members initialise in declaration order, so scheduler exists before scoped installs it. The
    // clock is handed over so the connection's time-outs are read from the virtual clock that
    // Seconds and Now report.
    HTTPConnectionTest() : scoped(scheduler) { connection.SetClock(clock); }
    void Aim(uint16_t port) {
        TServerConfig server;
        server.host = "127.0.0.1";
        server.port = port;
        connection.SetServer(server);
    }
    // Whole seconds from the clock's microseconds, truncated: 20'900'000 gives 20.
    SInt64 Seconds() { return clock.now() / 1'000'000; }
    // Fractional seconds: 45'300'000 microseconds gives 45.3.
    double Now() { return static_cast<double>(clock.now()) / 1e6; }
    // A 200 reply with no Content-Length, so the body is whatever the server sends after the blank
    // line. Its first 17 characters are the status line with its CR LF, and the first 19 end the
    // header.
    static std::string Page(const std::string& head) { return "HTTP/1.0 200 OK\r\n\r\n<html><head>" + head; }
    // Runs a version check as the worker does, aimed at the port.
    Answer AskedCheck(bool asked, uint16_t port);

    VirtualScheduler scheduler;
    ScopedScheduler scoped;
    VirtualClock clock;
    THTTPConnection connection;
    Posted posted;
};

Answer HTTPConnectionTest::AskedCheck(bool asked, uint16_t port) {
    // The task carries its own server settings but shares the fixture's connection. PerformTask is
    // expected to return 0 and finish whatever the reply was, so a failure shows only in what was
    // posted. Callers clear posted.entries first, because the copy taken here includes everything
    // posted so far.
    TVersionTask task(asked, THTTPConnection::kBeatwickVersionPage);
    TServerConfig server;
    server.host = "127.0.0.1";
    server.port = port;
    task.SetServer(server);
    task.SetConnection(&connection);
    const double start = Now();
    EXPECT_EQ(task.PerformTask(), 0);
    EXPECT_TRUE(task.Finished());
    return {posted.entries, Now() - start};
}

TEST_F(HTTPConnectionTest, TheVersionGetGoesOutExactlyAndACurrentVersionIsToldWhenAsked) {
    // Version 160 counts as current, so an asked check posts the alert. The request must be an
    // absolute-URI HTTP/1.0 GET with a Content-Type header and an extra empty line after the
    // header's end.
    LoopbackServer server(Page("<meta name=\"BEATWICKVersion\" content=\"160\">"), &clock);
    Aim(server.Port());
    connection.CheckVersion(true, THTTPConnection::kBeatwickVersionPage);
    EXPECT_EQ(server.Request(), "GET http://127.0.0.1:" + std::to_string(server.Port()) +
                                    "/BEATWICKV.html HTTP/1.0\r\n"
                                    "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                                    "\r\n"
                                    "\r\n");
    EXPECT_EQ(posted.entries, std::vector<std::string>{"alert 64 style 1"});
    EXPECT_EQ(connection.GetSocketObject(), nullptr) << "dropped after every request";
}

TEST_F(HTTPConnectionTest, TheStatusDecidesSuccess) {
    // HGet reports a failed status by throwing the THTTPResponse itself. A 302 is not followed,
    // and a status line with no code throws with status 0.
    struct Case {
        const char* reply;
        SInt32 thrownStatus;  // -1: success
    } cases[] = {
        {"HTTP/1.0 204 No Content\r\n\r\n", -1},
        {"HTTP/1.0 302 Found\r\nLocation: http://elsewhere.invalid/\r\n\r\n", 302},
        {"HTTP/1.0\r\n\r\n", 0},
        {"HTTP/1.0 404 Not Found\r\n\r\nnone", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        LoopbackServer server(c.reply, &clock);
        THTTPMessage message;
        THTTPResponse response;
        // Stays -1 only when HGet returns without throwing.
        SInt32 status = -1;
        try {
            connection.HGet("127.0.0.1", "/x", message, response, server.Port());
        } catch (const THTTPResponse& thrown) {
            status = thrown.GetStatus();
        }
        EXPECT_EQ(status, c.thrownStatus);
        EXPECT_EQ(connection.GetSocketObject(), nullptr);
    }
}

// A HEAD reply and a 204 carry no body whatever their Content-Length: the header ends them.
TEST_F(HTTPConnectionTest, ABodilessReplyEndsWithItsHeader) {
    using W = std::vector<LoopbackServer::Write>;
    // Each reply claims 100 bytes of body and then keeps the connection open for 60 s. Finishing
    // within 0.5 s shows the header alone ended the exchange.
    for (bool head : {true, false}) {
        SCOPED_TRACE(head ? "HEAD" : "204");
        LoopbackServer server(W{{0, head ? "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n"
                                         : "HTTP/1.0 204 None\r\nContent-Length: 100\r\n\r\n"},
                                {60'000'000, ""}},
                              &clock);
        THTTPMessage message;
        THTTPResponse response;
        const double start = Now();
        if (head)
            EXPECT_NO_THROW(connection.Head("127.0.0.1", "/x", message, response, server.Port()));
        else
            EXPECT_NO_THROW(connection.HGet("127.0.0.1", "/x", message, response, server.Port()));
        EXPECT_LT(Now() - start, 0.5);
    }
}

// The longest status line read whole: 513 characters and its terminator fit the line buffer.
TEST_F(HTTPConnectionTest, AStatusLineOfTheFullLengthIsReadWhole) {
    // Pads with 'x' until the status line, before its CR LF, is exactly kStatusLineLength
    // characters. The code must still parse as 204.
    std::string line = "HTTP/1.0 204 ";
    line += std::string(THTTPConnection::kStatusLineLength - line.size(), 'x');
    LoopbackServer server(line + "\r\n\r\n", &clock);
    THTTPMessage message;
    THTTPResponse response;
    EXPECT_NO_THROW(connection.HGet("127.0.0.1", "/x", message, response, server.Port()));
    EXPECT_EQ(response.GetStatus(), 204);
}

TEST_F(HTTPConnectionTest, AnUnknownMethodOrAnEmptyTargetIsRefusedBeforeConnecting) {
    THTTPMessage message;
    THTTPResponse response;
    // Method 9 lies outside the known EHTTPMethod values. Port 1 has no LoopbackServer, and any
    // exception other than an int would escape and fail the test.
    for (auto [method, path] :
         {std::pair{static_cast<EHTTPMethod>(9), "/x"}, std::pair{EHTTPMethod::kGet, ""}}) {
        try {
            connection.DoHTTPMethod(method, "127.0.0.1", path, message, response, 1);
            ADD_FAILURE();
        } catch (int code) {
            EXPECT_EQ(code, kAssertionErr);
        }
    }
}

// A newer version is an update record; when asked, the current one or an older one is alert 64.
// A page without a usable number is a failure.
TEST_F(HTTPConnectionTest, TheVersionPageDecidesWhatIsPosted) {
    // Quoted and unquoted numbers both parse. 161 and 200 post an update whose flag follows
    // `asked`. When asked, 150 and 160 post the alert; unasked, they post nothing. Zero,
    // negatives, 1000, 70000 (which parses to 4464), a missing space before content, a cut-off key
    // and bytes without any key all throw kNetBadReplyErr and post nothing.
    struct Case {
        const char* head;
        bool asked;
        std::vector<std::string> posted;  // empty with `fails`
        bool fails;
    } cases[] = {
        {"<meta name=\"BEATWICKVersion\" content=161>", true, {"update 13 flag 1"}, false},
        {"<meta name=\"BEATWICKVersion\" content=161>", false, {"update 13 flag 0"}, false},
        {"<meta name=\"BEATWICKVersion\" content=\"200\">", true, {"update 60 flag 1"}, false},
        {"<meta name=\"BEATWICKVersion\" content=\"160\">", true, {"alert 64 style 1"}, false},
        {"<meta name=\"BEATWICKVersion\" content=\"150\">", true, {"alert 64 style 1"}, false},
        {"<meta name=\"BEATWICKVersion\" content=\"160\">", false, {}, false},
        {"<meta name=\"BEATWICKVersion\" content=\"150\">", false, {}, false},
        {"<meta name=\"BEATWICKVersion\" content=\"0\">", true, {}, true},
        {"<meta name=\"BEATWICKVersion\" content=\"-5\">", true, {}, true},
        {"<meta name=\"BEATWICKVersion\" content=\"1000\">", true, {}, true},
        {"<meta name=\"BEATWICKVersion\" content=\"70000\">", true, {}, true},
        {"<meta name=\"BEATWICKVersion\"content=\"170\">", true, {}, true},
        {"<meta name=\"BEATWICKVersion", true, {}, true},
        {"\x01\xff garbage", true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.head) + (c.asked ? " asked" : " automatic"));
        // posted lives for the whole test, so each case starts from an empty list.
        posted.entries.clear();
        LoopbackServer server(Page(c.head), &clock);
        Aim(server.Port());
        try {
            connection.CheckVersion(c.asked, THTTPConnection::kBeatwickVersionPage);
            EXPECT_FALSE(c.fails);
        } catch (int code) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(code, kNetBadReplyErr);
        }
        EXPECT_EQ(posted.entries, c.posted);
    }
}

// The status is read only as exactly three digits after a single space, ending at a space or the
// end of the line. 4294967496 minus 2^32 is 200, so a value wrapped to 32 bits would wrongly read
// as 200; it reads 0 instead.
TEST(HTTPStatus, IsExactlyThreeDigits) {
    struct Case {
        const char* line;
        SInt32 status;
    } cases[] = {
        {"HTTP/1.0 200 OK", 200}, {"HTTP/1.0 204", 204},   {"HTTP/1.0 4294967496 OK", 0},
        {"HTTP/1.0 2000 OK", 0},  {"HTTP/1.0 20 OK", 0},   {"HTTP/1.0 +200 OK", 0},
        {"HTTP/1.0  200 OK", 0},  {"HTTP/1.0 200x OK", 0}, {"HTTP/1.0 404 Not Found", 404},
    };
    for (const Case& c : cases) {
        THTTPResponse response;
        response.SetResponse(c.line);
        EXPECT_EQ(response.GetStatus(), c.status) << c.line;
    }
}

// The number after the key's content= is read with an optional space before the quote and
// truncated to 16 bits: 70000 minus 65536 is 4464. A missing space after the key, another key, or
// nothing after the key all give 0.
TEST(VersionPage, ReadsTheNumberAfterTheKeyAsASigned16BitValue) {
    struct Case {
        const char* text;
        SInt16 version;
    } cases[] = {
        {"<meta name=\"BEATWICKVersion\" content=\"160\">", 160},
        {"<meta name=\"BEATWICKVersion\" content= \"161\">", 161},
        {"<meta name=\"BEATWICKVersion\" content=\"70000\">", 4464},
        {"<meta name=\"BEATWICKVersion\" content=\"-5\">", -5},
        {"<meta name=\"BEATWICKVersion\"content=\"170\">", 0},
        {"<meta name=\"QKVersion\" content=\"170\">", 0},
        {"BEATWICKVersion", 0},
        {"BEATWICKVersion\"", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(THTTPConnection::ParseVersionPage(c.text, "BEATWICKVersion"), c.version) << c.text;
}

// Each failure of an asked check raises "CantCheckVersion" within its time-outs (45 s to connect,
// 5 s for the reply), and at once when the system already has the answer; an automatic check
// stays silent.
TEST_F(HTTPConnectionTest, AnAskedCheckAlwaysEndsInAnAnswer) {
    // Every failing case posts the same alert, and every case must leave no socket behind.
    const std::vector<std::string> current{"alert 64 style 1"};
    const std::vector<std::string> cantCheck{"alert 65 style 0"};
    const std::string page = Page("<meta name=\"BEATWICKVersion\" content=\"160\">");
    // One Write per character, each sent after `pause` microseconds.
    auto trickled = [](const std::string& text, SInt64 pause) {
        std::vector<LoopbackServer::Write> writes;
        for (char c : text) writes.push_back({pause, std::string(1, c)});
        return writes;
    };
    // The status line at once, the rest trickled.
    auto trickled17 = [&](const std::string& text, SInt64 pause) {
        // The first 17 characters, "HTTP/1.0 200 OK" with its CR LF, go at once; the rest trickle.
        auto writes = trickled(text.substr(17), pause);
        writes.insert(writes.begin(), {0, text.substr(0, 17)});
        return writes;
    };
    using W = std::vector<LoopbackServer::Write>;
    // The page is 74 bytes: 19 of header, 12 of "<html><head>" and a 43-byte meta tag. At a byte a
    // second it needs 74 s, so both trickled-a-second cases end by the 5 s reply time-out, even
    // when the status line came at once. At a byte every 10 ms it needs about 0.74 s and succeeds.
    // A 40000-character status line fails, while a 20000-byte header field does not. A body of 43
    // bytes against a Content-Length of 500 fails. Exactly 43 succeeds at once even though the
    // server stays open, and an urgent byte sent first is ignored.
    struct Case {
        const char* name;
        W script;
        std::vector<std::string> posted;
        double maxSeconds;  // 0.5 for at once
    } cases[] = {
        {"not found", W{{0, "HTTP/1.0 404 Not Found\r\n\r\n"}}, cantCheck, 0.5},
        {"closed without a word", W{{0, ""}}, cantCheck, 0.5},
        {"silent, kept open", W{{60'000'000, ""}}, cantCheck, 5.5},
        {"trickled a byte a second", trickled(page, 1'000'000), cantCheck, 5.5},
        {"a page trickled a byte a second", trickled17(page, 1'000'000), cantCheck, 5.5},
        {"a status past 32 bits", W{{0, "HTTP/1.0 4294967496 OK\r\n\r\n" + page.substr(17)}}, cantCheck, 0.5},
        {"a status line past the window", W{{0, "HTTP/1.0 200 " + std::string(40000, 'x') + "\r\n\r\n"}},
         cantCheck, 0.5},
        {"a body cut short of its length",
         W{{0,
            "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n<meta name=\"BEATWICKVersion\" content=\"160\">"}},
         cantCheck, 0.5},
        {"an urgent byte before the reply", W{{0, "!", true}, {0, page}}, current, 0.5},
        {"header and body apart", W{{0, "HTTP/1.0 200 OK\r\n\r\n"}, {300'000, page.substr(19)}}, current,
         1.0},
        {"a header past 16 KB",
         W{{0, "HTTP/1.0 200 OK\r\nX-Pad: " + std::string(20000, 'p') + "\r\n"}, {100'000, page.substr(17)}},
         current, 1.0},
        {"trickled a byte every 10 ms", trickled(page, 10'000), current, 2.0},
        {"complete at its length, kept open",
         W{{0,
            "HTTP/1.0 200 OK\r\nContent-Length: 43\r\n\r\n<meta name=\"BEATWICKVersion\" content=\"160\">"},
           {60'000'000, ""}},
         current, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.entries.clear();
        LoopbackServer server(c.script, &clock);
        const Answer answer = AskedCheck(true, server.Port());
        EXPECT_EQ(answer.posted, c.posted);
        EXPECT_LE(answer.seconds, c.maxSeconds);
        EXPECT_EQ(connection.GetSocketObject(), nullptr);
    }

    // An automatic check that meets a 404 posts nothing.
    posted.entries.clear();
    LoopbackServer notFound("HTTP/1.0 404 Not Found\r\n\r\n", &clock);
    EXPECT_TRUE(AskedCheck(false, notFound.Port()).posted.empty());
}

TEST_F(HTTPConnectionTest, ARefusedPortAlertsAtOnceAndASilentHostAfterOneConnectTimeOut) {
    // The listener closes at the end of the block, leaving a port that nothing listens on, so the
    // connect is refused and the alert comes at once.
    uint16_t closedPort;
    {
        loopback::Fd listener = loopback::Listen();
        closedPort = loopback::PortOf(listener.get());
    }
    Answer answer = AskedCheck(true, closedPort);
    EXPECT_EQ(answer.posted, std::vector<std::string>{"alert 65 style 0"});
    EXPECT_LT(answer.seconds, 0.5);

    // A listener with a full backlog leaves the handshake unanswered.
    loopback::Fd listener = loopback::Listen(0);
    const uint16_t port = loopback::PortOf(listener.get());
    std::vector<loopback::Fd> fillers;
    // With a backlog of 0, the four extra connects fill the queue. The check's handshake then goes
    // unanswered until the 45 s connect time-out, and the 0.5 s margin allows no second attempt.
    for (int i = 0; i < 4; ++i) fillers.push_back(loopback::Connect(port, true));
    posted.entries.clear();
    answer = AskedCheck(true, port);
    EXPECT_EQ(answer.posted, std::vector<std::string>{"alert 65 style 0"});
    EXPECT_GE(answer.seconds, 45);
    EXPECT_LE(answer.seconds, 45.5) << "one connect, and no request on a socket still connecting";

    // Called directly rather than through the task, the check throws the connect's time-out
    // instead of posting.
    Aim(port);
    try {
        connection.CheckVersion(true, THTTPConnection::kBeatwickVersionPage);
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, kNetTimeoutErr) << "the connect's own failure";
    }
}

// Each request waits its own time-out: a post after a version check gets 20 seconds, not the
// check's 5.
TEST_F(HTTPConnectionTest, APostAfterAVersionCheckWaitsItsOwn20Seconds) {
    {
        // A 404 makes even an automatic check throw the THTTPResponse, whereas through the task it
        // would stay silent.
        LoopbackServer notFound("HTTP/1.0 404 Not Found\r\n\r\n", &clock);
        Aim(notFound.Port());
        EXPECT_THROW(connection.CheckVersion(false, THTTPConnection::kBeatwickVersionPage), THTTPResponse);
    }
    LoopbackServer silent(std::vector<LoopbackServer::Write>{{60'000'000, ""}}, &clock);
    Aim(silent.Port());
    const SInt64 start = Seconds();
    try {
        // The silent server never replies. The elapsed whole seconds, between 20 and 22, show that
        // the post used its own time-out rather than the check's 5 s.
        connection.SendMessage("a@b.invalid", "S", "text", 4);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kNetTimeoutErr);
    }
    EXPECT_GE(Seconds() - start, 20);
    EXPECT_LE(Seconds() - start, 22);
}

}  // namespace
