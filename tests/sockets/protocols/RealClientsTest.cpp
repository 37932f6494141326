/*
 * Drives our HTTP and SMTP servers with real client programs (curl, Python's http.client and
 * smtplib, swaks) and checks both what each client prints and what the server side recorded. Each
 * fixture owns a SocketHandler that logs into a CapturingLog. Serve puts a listener for the chosen
 * server class on a free loopback port of that handler, and external::Run, given the same handler,
 * runs the client. Two small HttpdSocket pages defined here stand beside HttpTestServer, so
 * several tests check the same client behaviour against both servers. One test skips the external
 * client and speaks raw HTTP over a loopback descriptor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sockets/ListenSocket.h"
#include "sockets/SocketHandler.h"
#include "sockets/protocols/HttpdSocket.h"
#include "sockets/protocols/PrivateTempFile.h"
#include "tests/sockets/protocols/support/Converse.h"
#include "tests/sockets/protocols/support/ExternalClient.h"
#include "tests/sockets/protocols/support/HttpTestServer.h"
#include "tests/sockets/protocols/support/SmtpTestServer.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

// Heap-allocates a listener that owns a new Server built from the handler and app; nothing here
// frees it, and SetDeleteByHandler leaves its deletion to the handler. Binding port 0 lets the
// system choose a free port, which GetPort reports once bound.
template <class Server, class App>
port_t Serve(SocketHandler& handler, App* app) {
    auto* listener = new ListenSocket(handler, std::make_unique<Server>(handler, app));
    listener->SetDeleteByHandler();
    EXPECT_EQ(listener->Bind("127.0.0.1", 0), 0);
    handler.Add(listener);
    return listener->GetPort();
}

// An ordinary HttpdSocket page: its form entries as the body, head and body sent apart.
class FormPage : public HttpdSocket {
public:
    // The unused void* matches Serve's App* parameter, so Serve<FormPage> can be called with a
    // null app.
    FormPage(ISocketHandler& handler, void*) : HttpdSocket(handler) {}
    Socket* Create() override { return new FormPage(Handler(), nullptr); }

protected:
    void OnPageRequest() override {
        // The body is the method and URI, each followed by a space, then every form entry as
        // name=value; in the order getfirst and getnext yield them. A POST of k=v to /x gives
        // "POST /x k=v;", the text the Expect test looks for.
        std::string body = GetMethod() + " " + GetUri() + " ";
        std::string n, v;
        for (bool ok = GetForm()->getfirst(n, v); ok; ok = GetForm()->getnext(n, v))
            body += n + "=" + v + ";";
        SetStatus("200");
        SetStatusText("OK");
        // The length is known before SendResponse because the whole body is built first; the head
        // then leaves on its own and the body follows in a separate Send.
        AddResponseHeader("Content-Length", std::to_string(body.size()));
        SendResponse();
        Send(body);
    }
};

// An HttpdSocket page of twelve bytes; "/three" sends them in three pieces. Counts the writes each
// connection took, at its end.
class PiecesPage : public HttpdSocket {
public:
    // Every connection made through Create shares the one vector passed in, so each connection's
    // count lands in the list the test reads.
    PiecesPage(ISocketHandler& handler, std::vector<uint64_t>* writes)
        : HttpdSocket(handler), m_writes(writes) {}
    Socket* Create() override { return new PiecesPage(Handler(), m_writes); }
    // Records how many writes the connection took, once, when the socket is deleted at the
    // connection's end.
    void OnDelete() override { m_writes->push_back(GetWriteCount()); }

protected:
    void OnPageRequest() override {
        SetStatus("200");
        SetStatusText("OK");
        // Twelve matches "one-two-3333" and the three four-byte pieces alike.
        AddResponseHeader("Content-Length", "12");
        SendResponse();
        // Any URI other than /three gets the twelve bytes in a single Send.
        if (GetUri() != "/three") return Send("one-two-3333");
        Send("one-");
        Send("two-");
        Send("3333");
    }

private:
    std::vector<uint64_t>* m_writes;
};

// Each test gets its own handler and a fresh HttpTestServer on a new port; url is that server's
// base address with no trailing slash.
class RealHttpClients : public ::testing::Test {
protected:
    void SetUp() override {
        url = "http://127.0.0.1:" + std::to_string(Serve<HttpTestServer>(handler, &app));
    }
    // log is declared before handler, so it is constructed first and outlives the handler that
    // writes to it.
    CapturingLog log;
    SocketHandler handler{&log};
    HttpTestApp app;
    std::string url;
};

TEST_F(RealHttpClients, CurlReusesTheConnectionUnlessAskedToClose) {
    REQUIRE_PROGRAM(curl, "curl");
    // The two -o options pair with the two URLs, and -w prints each status on its own line, one
    // per transfer.
    external::Result r = external::Run(handler, {curl, "-s", "-o", "/dev/null", "-o", "/dev/null", "-w",
                                                 "%{http_code}\n", url + "/a", url + "/b"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "200\n200\n");
    // Both requests arrived over a single connection.
    EXPECT_EQ(app.connections, 1);
    // Asking for close on each request forces a new connection per request: the one before plus
    // two gives three.
    r = external::Run(handler, {curl, "-s", "-o", "/dev/null", "-o", "/dev/null", "-H", "Connection: close",
                                url + "/c", url + "/d"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(app.connections, 3);
    EXPECT_EQ(app.requests, (std::vector<std::string>{"GET /a", "GET /b", "GET /c", "GET /d"}));
}

TEST_F(RealHttpClients, CurlAskingToCloseInAnyCaseOnAnyConnectionLineGetsAClosedConnectionFromBothServers) {
    REQUIRE_PROGRAM(curl, "curl");
    // A second server, FormPage, on its own port; every case below runs against both it and
    // HttpTestServer.
    const std::string page =
        "http://127.0.0.1:" + std::to_string(Serve<FormPage>(handler, static_cast<void*>(nullptr)));
    struct Case {
        std::vector<std::string> options;  // the Connection lines, as curl is told them
        const char* connects;  // for each of two requests: 1 for a new connection, 0 for one reused
    } cases[] = {
        {{"-H", "Connection: Close"}, "11"},
        {{"-H", "Connection: TE, close"}, "11"},
        {{"-H", "Connection: keep-alive"}, "10"},
        {{"-H", "Connection: closed"}, "10"},
        // Repeated lines are one list: "close" on any of them counts. "Connection;" is an empty line.
        {{"-H", "Connection: close", "-H", "Connection: keep-alive"}, "11"},
        {{"-H", "Connection: close", "-H", "Connection: TE"}, "11"},
        {{"-H", "Connection: close", "-H", "Connection;"}, "11"},
        {{"-H", "Connection: keep-alive", "-H", "Connection: TE"}, "10"},
        {{"--http1.0", "-H", "Connection: keep-alive", "-H", "Connection: close"}, "11"},
    };
    for (const std::string& server : {url, page}) {
        for (const Case& c : cases) {
            // -w "%{num_connects}" has no newline, so the two transfers print their counts back to
            // back, such as "11" or "10".
            std::vector<std::string> argv = {curl, "-s",        "-o", "/dev/null",
                                             "-o", "/dev/null", "-w", "%{num_connects}"};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            argv.insert(argv.end(), {server + "/a", server + "/b"});
            // scope names the server and options, so a failing case can be told apart in the
            // messages.
            std::string scope = server;
            for (const std::string& o : c.options) scope += " " + o;
            const external::Result r = external::Run(handler, argv);
            EXPECT_EQ(r.status, 0) << scope << ": " << r.out;
            EXPECT_EQ(r.out, c.connects) << scope;
        }
    }
}

TEST_F(RealHttpClients, CurlSendsAndStoresCookies) {
    REQUIRE_PROGRAM(curl, "curl");
    external::Scratch scratch;
    // Makes the server set sid=xyz, which -c must then store in the jar file.
    app.cookies = {"sid=xyz; path=/"};
    // -b sends two cookies in one header; -c writes whatever the server sets into the jar.
    const external::Result r = external::Run(
        handler, {curl, "-s", "-o", "/dev/null", "-b", "a=1; b=2", "-c", scratch.dir + "/jar", url + "/"});
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(app.details.size(), 1u);
    EXPECT_EQ(app.details[0], "cookie a=1;cookie b=2;entry =;");
    // curl's cookie jar separates its fields with tabs, so the stored cookie shows as its name, a
    // tab and its value.
    EXPECT_NE(scratch.Read("jar").find("sid\txyz"), std::string::npos) << scratch.Read("jar");
}

TEST_F(RealHttpClients, CurlMultipartUploadLandsInAPrivateFileUnderOurOwnName) {
    REQUIRE_PROGRAM(curl, "curl");
    external::Scratch scratch;
    // A 300000-byte file, sent as a multipart part whose given filename climbs upward with ../../
    // and holds a space.
    const std::string path = scratch.Write("data.bin", std::string(300000, 'u'));
    const external::Result r =
        external::Run(handler, {curl, "-s", "-o", "/dev/null", "-F", "note=hi", "-F",
                                "up=@" + path + ";filename=../../evil name.txt", url + "/up"});
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(app.details.size(), 1u);
    const std::string& d = app.details[0];
    EXPECT_NE(d.find("entry note=hi;"), std::string::npos) << d;
    // Only the last path component, "evil name.txt", survives as the entry's value, and the data
    // is stored under PrivateTempFile::Folder() with an upload- prefix rather than under the
    // client's name.
    EXPECT_NE(d.find("entry up=evil name.txt;stored " + PrivateTempFile::Folder() + "/upload-"),
              std::string::npos)
        << d;
    // The stored size is the full 300000 bytes.
    EXPECT_NE(d.find(" 300000;"), std::string::npos) << d;
}

TEST_F(RealHttpClients, CurlDownloads200MegabytesThroughABoundedQueue) {
    REQUIRE_PROGRAM(curl, "curl");
    // 200u << 20 is 209715200 bytes, 200 MiB.
    app.bodySize = 200u << 20;
    const external::Result r = external::Run(
        handler, {curl, "-s", "-o", "/dev/null", "-w", "%{size_download}", url + "/big"}, 200000);
    EXPECT_EQ(r.status, 0) << r.out;
    // size_download counts every body byte curl received.
    EXPECT_EQ(r.out, std::to_string(200u << 20));
    // A fast reader may keep the queue empty throughout; the promise is only that it stays small.
    EXPECT_LE(app.maxOutput, HttpBaseSocket::kTransferQueue + HttpBaseSocket::kPiece + 1024);
}

TEST_F(RealHttpClients, PythonHttpClientKeepsAliveAcrossMethodsAndChunkedBodies) {
    REQUIRE_PROGRAM(python, "python3");
    // The port is everything after the last colon of url.
    const std::string port = url.substr(url.rfind(':') + 1);
    // Five requests on one connection: a GET with a query, a urlencoded POST, two chunked POSTs
    // and a HEAD, each printing its status and body. The HEAD's read yields no bytes, hence "200
    // 0".
    const std::string script =
        "import http.client\n"
        "c = http.client.HTTPConnection('127.0.0.1', " +
        port +
        ", timeout=10)\n"
        "form = {'Content-Type': 'application/x-www-form-urlencoded'}\n"
        "c.request('GET', '/a?x=1'); r = c.getresponse(); print(r.status, r.read().decode())\n"
        "c.request('POST', '/b', body='k=v', headers=form); r = c.getresponse(); print(r.status, "
        "r.read().decode())\n"
        "c.request('POST', '/c', body=iter([b'k=', b'chunked']), headers=form, encode_chunked=True)\n"
        "r = c.getresponse(); print(r.status, r.read().decode())\n"
        "c.request('POST', '/c2', body=iter([b'k=', b'again']), headers=form, encode_chunked=True)\n"
        "r = c.getresponse(); print(r.status, r.read().decode())\n"
        "c.request('HEAD', '/d'); r = c.getresponse(); print(r.status, len(r.read()))\n";
    const external::Result r = external::Run(handler, {python, "-c", script});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "200 GET /a x=1;\n200 POST /b k=v;\n200 POST /c k=chunked;\n200 POST /c2 k=again;\n200 0\n");
    // All five requests, the chunked ones included, used one connection.
    EXPECT_EQ(app.connections, 1);
}

TEST_F(RealHttpClients, CurlExpectingContinueGetsItOrTheRefusalAtOnceFromBothServers) {
    REQUIRE_PROGRAM(curl, "curl");
    external::Scratch scratch;
    // 2u << 20 is 2097152 bytes.
    const std::string big = scratch.Write("big", std::string(2u << 20, 'b'));  // over either cap
    const std::string page =
        "http://127.0.0.1:" + std::to_string(Serve<FormPage>(handler, static_cast<void*>(nullptr)));
    struct Case {
        std::string url;
        std::string data;
        const char* answer;  // the body, then the status
    };
    const Case cases[] = {
        {url, "k=v", "POST /x k=v;\n200 "},
        {page, "k=v", "POST /x k=v;\n200 "},
        {url, "@" + big, "\n413 "},
        {page, "@" + big, "\n413 "},
    };
    for (const Case& c : cases) {
        // Without an answer curl sends the body after this wait, and the test fails on the missing 100.
        const external::Result r = external::Run(
            handler, {curl, "-s", "-v", "--expect100-timeout", "10", "-H", "Expect: 100-continue", "-w",
                      "\n%{http_code} ", "--data-binary", c.data, c.url + "/x"});
        const std::string scope = c.url + " " + c.data;
        EXPECT_EQ(r.status, 0) << scope << r.out;
        // A refused answer has an empty body, so it begins with the newline -w prints before the
        // code; an accepted one begins with the echoed body.
        const bool accepted = c.answer[0] != '\n';
        // -v shows received status lines prefixed with "< "; the interim 100 must appear exactly
        // when the body is accepted.
        EXPECT_EQ(r.out.find("< HTTP/1.1 100 Continue") != std::string::npos, accepted) << scope << r.out;
        EXPECT_NE(r.out.find(c.answer), std::string::npos) << scope << r.out;
    }
}

TEST_F(RealHttpClients, CurlGetsA40000ByteBodyOnAKeptConnectionInOneWriteEach) {
    // Written a piece at a time, the last piece waits for curl's delayed acknowledgement.
    REQUIRE_PROGRAM(curl, "curl");
    // 40000 bytes per answer, both sent on one kept connection.
    app.bodySize = 40000;
    const external::Result r = external::Run(handler, {curl, "-s", "-o", "/dev/null", "-o", "/dev/null", "-w",
                                                       "%{size_download}\n", url + "/a", url + "/b"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "40000\n40000\n");
    EXPECT_EQ(app.connections, 1);
    // Waits after curl exits until the app has recorded three marks. The marks rise by one per
    // answer, so the connection took two writes, one per 40000-byte body.
    ASSERT_TRUE(loopback::Pump(handler, [&] { return app.writeMarks.size() == 3; }));
    EXPECT_EQ(app.writeMarks, (std::vector<uint64_t>{0, 1, 2}));
}

TEST_F(RealHttpClients, PipelinedAnswersAndAPageSentInPiecesLeaveInOneWrite) {
    std::vector<uint64_t> pageWrites;
    const port_t page = Serve<PiecesPage>(handler, &pageWrites);
    // The HttpTestServer port, parsed from the tail of url.
    const port_t base = static_cast<port_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    const std::string get = "GET /one HTTP/1.1\r\nHost: x\r\n\r\n";
    // close finishes a request with Host and Connection: close, so the server ends the connection
    // after the last answer and closed comes back true.
    const std::string close = "Host: x\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        port_t port;
        std::string requests;
        size_t answers;
    };
    // The first two cases send both requests in one write, so they arrive pipelined; the third
    // asks PiecesPage for /three, which it sends in three pieces.
    const Case cases[] = {
        {"HttpBaseSocket, two GETs in one write", base, get + "GET /two HTTP/1.1\r\n" + close, 2},
        {"HttpdSocket page, two GETs in one write", page, get + "GET /two HTTP/1.1\r\n" + close, 2},
        {"HttpdSocket page in three pieces", page, "GET /three HTTP/1.1\r\n" + close, 1},
    };
    for (const Case& c : cases) {
        const size_t pagesBefore = pageWrites.size();
        // Counts are taken before the case, so only this connection's records are looked at.
        const size_t marksBefore = app.writeMarks.size();
        loopback::Fd fd = loopback::Connect(c.port);
        bool closed = false;
        const std::string got = loopback::Converse(
            handler, fd.get(), c.requests, [](const std::string&) { return false; }, &closed);
        EXPECT_TRUE(closed) << c.name;
        size_t answers = 0;
        // Counts each status line in everything received; two pipelined requests must give two.
        for (size_t at = got.find("HTTP/1.1 200 OK"); at != std::string::npos;
             at = got.find("HTTP/1.1 200 OK", at + 1))
            ++answers;
        EXPECT_EQ(answers, c.answers) << c.name << ": " << got;
        // Closes our side of the socket before waiting on the server's records.
        fd.reset();
        // The connection's end is its last mark.
        const bool isPage = c.port == page;
        // A page records once, in OnDelete. The base server records a mark per answer plus one at
        // the connection's end, so two answers mean marksBefore + 3.
        ASSERT_TRUE(loopback::Pump(handler, [&] {
            return isPage ? pageWrites.size() > pagesBefore
                          : app.writeMarks.size() == marksBefore + c.answers + 1;
        })) << c.name;
        // The last count is 1 in all three cases: both pipelined answers, or the three pieces,
        // left in one write.
        EXPECT_EQ(isPage ? pageWrites.back() : app.writeMarks.back(), 1u) << c.name;
    }
}

class RealSmtpClients : public ::testing::Test {
protected:
    // The port is kept as a string because it is spliced into the scripts.
    void SetUp() override { port = std::to_string(Serve<SmtpTestServer>(handler, &smtp)); }
    CapturingLog log;
    SocketHandler handler{&log};
    SmtpLog smtp;
    std::string port;
};

TEST_F(RealSmtpClients, PythonSmtplibDeliversADotStuffedMessage) {
    REQUIRE_PROGRAM(python, "python3");
    // smtplib dot-stuffs the header line ".hidden: x" and the body line ".dot"; the checks below
    // show the server removing the extra dot from both.
    const std::string script =
        "import smtplib\n"
        "s = smtplib.SMTP('127.0.0.1', " +
        port +
        ", timeout=10)\n"
        "s.sendmail('Sender@B.Example', ['x@y.example'], 'Subject: hi\\r\\n.hidden: "
        "x\\r\\n\\r\\nline1\\r\\n.dot\\r\\n')\n"
        "s.quit()\n";
    const external::Result r = external::Run(handler, {python, "-c", script});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(smtp.Has("from sender b.example example b.example"));
    EXPECT_TRUE(smtp.Has("to x@y.example"));
    EXPECT_TRUE(smtp.Has("header Subject=hi"));
    EXPECT_TRUE(smtp.Has("header .hidden=x"));
    EXPECT_TRUE(smtp.Has("line .dot"));
    EXPECT_TRUE(smtp.Has("done"));
    EXPECT_TRUE(smtp.Has("abort 3"));
}

TEST_F(RealSmtpClients, ARefusedMessageIsDroppedAtOnceAndNothingOfItReachesTheNext) {
    REQUIRE_PROGRAM(python, "python3");
    // A client that goes on with MAIL after a refusal, without RSET.
    smtp.maxMessage = 1100;
    // The first message is 16 bytes of headers plus 100 lines of 14 bytes, 1416 in all, over 1100,
    // so it gets 552. The third is 18 plus 999 x's and CRLF, 1019, under the cap, but its
    // 1001-byte line is refused as too long. The fourth's 998 x's plus CRLF make 1000 bytes and
    // pass.
    const std::string script =
        "import smtplib\n"
        "s = smtplib.SMTP('127.0.0.1', " +
        port +
        ", timeout=10)\n"
        "s.ehlo()\n"
        "def send(body):\n"
        "    s.mail('a@b.example'); s.rcpt('x@y.example'); print(s.data(body))\n"
        "send('Subject: one\\r\\n\\r\\n' + 'refused line\\r\\n' * 100)\n"
        "send('Subject: two\\r\\n\\r\\nkept\\r\\n')\n"
        "send('Subject: three\\r\\n\\r\\n' + 'x' * 999 + '\\r\\n')\n"
        "send('Subject: four\\r\\n\\r\\n' + 'x' * 998 + '\\r\\n')\n"
        "s.quit()\n";
    const external::Result r = external::Run(handler, {python, "-c", script});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "(552, b'Message too large')\n(250, b'OK')\n(500, b'Line too long.')\n(250, b'OK')\n");
    // Only the second and fourth messages are delivered, and nothing of the refused first or third
    // appears in them.
    EXPECT_EQ(smtp.delivered,
              (std::vector<std::string>{"header Subject=two;line kept;",
                                        "header Subject=four;line " + std::string(998, 'x') + ";"}));
    // Each refusal is told as it happens, with its own reason.
    EXPECT_EQ(std::count(smtp.events.begin(), smtp.events.end(), "abort 5"), 1);
    EXPECT_EQ(std::count(smtp.events.begin(), smtp.events.end(), "abort 6"), 1);
}

TEST_F(RealSmtpClients, SwaksCompletesASession) {
    REQUIRE_PROGRAM(swaks, "swaks");
    const external::Result r = external::Run(
        handler, {swaks, "--server", "127.0.0.1", "--port", port, "--from", "a@b.example", "--to",
                  "x@y.example", "--header", "Subject: swaks test", "--body", "hello from swaks"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(smtp.Has("header Subject=swaks test")) << r.out;
    EXPECT_TRUE(smtp.Has("line hello from swaks"));
    EXPECT_TRUE(smtp.Has("done"));
}

}  // namespace
