/*
 * Runs the EchoContainer AJP13 container under a SocketHandler on a loopback port, puts an apache2
 * front end in front of it, and sends requests through curl while the handler runs. Each test
 * checks what curl gets back: large and echoed bodies, with and without a length, the 413 answer
 * over the body cap, and the 500 answer for headers too big for a packet. Every connection's
 * container shares one ContainerLog through a pointer, so tests can count failed responses and the
 * writes each response took.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sockets/IFile.h"
#include "sockets/ListenSocket.h"
#include "sockets/SocketHandler.h"
#include "sockets/protocols/Ajp13Socket.h"
#include "tests/sockets/protocols/support/ApacheFrontEnd.h"
#include "tests/sockets/protocols/support/ExternalClient.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"

namespace {

// Bytes that show a lost, doubled or misplaced piece, unlike a run of one letter.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // Letters run from 'a' to 'y' with period 23, shifted by one every 8100 bytes, so a piece
    // moved by a multiple of 23 still differs: i=0 gives 'a', i=8100 gives 8100%23=4 plus shift 1,
    // so 'f'.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23 + (i / 8100) % 3);
    return s;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size check comes first so the subtraction in compare cannot wrap below zero.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the containers of a test saw: the responses they could not send, and for each connection
// the writes its response took (from the request to the connection's end).
struct ContainerLog {
    int failures = 0;
    std::vector<uint64_t> responseWrites;
};

// Answers "/…/big" with 20,000 bytes, "/…/huge" with headers that do not fit a packet, and echoes
// every other request's body (up to kMaxBody).
class EchoContainer : public Ajp13Socket {
public:
    // Passed to SetMaxBodySize; the tests expect kMaxBody+1 bytes to get 413 and exactly kMaxBody
    // to be echoed.
    static constexpr uint64_t kMaxBody = 100000;
    EchoContainer(ISocketHandler& handler, ContainerLog* log) : Ajp13Socket(handler), m_log(log) {
        SetMaxBodySize(kMaxBody);
    }
    // Each accepted connection gets a new container that shares the handler and the same
    // ContainerLog.
    Socket* Create() override { return new EchoContainer(Handler(), m_log); }
    void OnRequest(const HttpRequest& request) override {
        // The write count at the request is the baseline for OnDelete; it stays empty on a
        // connection that never carried a request.
        m_writes_at_request = GetWriteCount();
        HttpResponse response("HTTP/1.1");
        response.SetHttpStatusCode(200);
        response.SetHttpStatusMsg("OK");
        response.SetContentType("application/octet-stream");
        // A 9000-byte header value, which the test for this path expects to make Respond fail and
        // the front end answer 500.
        if (EndsWith(request.Uri(), "/huge")) response.SetHeader("X-Huge", std::string(9000, 'h'));
        if (EndsWith(request.Uri(), "/big")) {
            response.Write(Pattern(20000));
        } else if (IFile* body = request.Body()) {
            // Reading starts again from the body's beginning before it is copied.
            body->reset_read();
            char buf[8192];
            // Copies the body in pieces of up to 8192 bytes until fread returns 0.
            for (size_t n; (n = body->fread(buf, 1, sizeof(buf))) > 0;) response.Write(buf, n);
        }
        Respond(response);
    }
    void OnResponseComplete() override {}
    void OnDelete() override {
        // Only connections that reached OnRequest are recorded, so ping-only or idle connections
        // leave no entry.
        if (m_writes_at_request) m_log->responseWrites.push_back(GetWriteCount() - *m_writes_at_request);
    }

protected:
    // Counted so the oversize-header test can expect exactly one failed response.
    void OnResponseFailed(const std::string&) override { ++m_log->failures; }

private:
    ContainerLog* m_log;
    std::optional<uint64_t> m_writes_at_request;
};

class ApacheAjp : public ::testing::Test {
protected:
    void SetUp() override {
        // The listener takes a prototype container, whose Create makes the container for each
        // connection; SetDeleteByHandler hands the listener to the handler to delete.
        auto* listener = new ListenSocket(handler, std::make_unique<EchoContainer>(handler, &containers));
        listener->SetDeleteByHandler();
        // Port 0 lets the system choose a free port, which GetPort reads back for the front end.
        ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
        port = listener->GetPort();
        handler.Add(listener);
    }

    struct Answer {
        std::string status;
        std::string body;
    };
    // One request through curl while the handler runs; the status and the body that came back.
    Answer Curl(const std::string& curl, const std::string& url,
                const std::vector<std::string>& options = {}) {
        // -o sends the body to a scratch file and -w prints only the status code, so the process
        // output is the status and the body is read from the file.
        std::vector<std::string> argv = {curl, "-s",          "--max-time", "30", "-o", scratch.dir + "/body",
                                         "-w", "%{http_code}"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(url);
        const external::Result r = external::Run(handler, argv);
        return {r.out, scratch.Read("body")};
    }

    CapturingLog log;
    SocketHandler handler{&log};
    ContainerLog containers;
    port_t port{0};
    external::Scratch scratch;
};

// Declares the names apache and curl that the lines after it use, then starts the front end
// towards this fixture's port.
#define START_APACHE(front)             \
    REQUIRE_PROGRAM(apache, "apache2"); \
    REQUIRE_PROGRAM(curl, "curl");      \
    ApacheFrontEnd front(apache, port); \
    ASSERT_TRUE(front.Running()) << "apache2 did not start: " << front.ErrorLog()

TEST_F(ApacheAjp, GetsA20000ByteBody) {
    START_APACHE(front);
    const Answer a = Curl(curl, front.Url("/plain/big"));
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_EQ(a.body.size(), 20000u);
    EXPECT_TRUE(a.body == Pattern(20000)) << "the body differs";
}

TEST_F(ApacheAjp, PostedBodiesReachTheApplicationWithAndWithoutALength) {
    START_APACHE(front);
    const std::string body = Pattern(50000);
    const std::string file = scratch.Write("post", body);
    const std::vector<std::string> post = {"-H", "Content-Type: application/octet-stream", "--data-binary",
                                           "@" + file};
    Answer a = Curl(curl, front.Url("/plain/post"), post);
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_EQ(a.body.size(), body.size());
    EXPECT_TRUE(a.body == body) << "the echoed body differs";
    std::vector<std::string> chunked = post;
    // The chunked header goes before the other options, so the same file is posted without a
    // length.
    chunked.insert(chunked.begin(), {"-H", "Transfer-Encoding: chunked"});
    a = Curl(curl, front.Url("/plain/chunked"), chunked);
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_EQ(a.body.size(), body.size());
    EXPECT_TRUE(a.body == body) << "the echoed chunked body differs";
}

TEST_F(ApacheAjp, AFrontEndThatPingsFirstIsServed) {
    START_APACHE(front);
    Answer a = Curl(curl, front.Url("/pinged/big"));
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_TRUE(a.body == Pattern(20000)) << "the body differs";
    a = Curl(curl, front.Url("/pinged/post"), {"--data-binary", "k=v"});
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_EQ(a.body, "k=v");
}

TEST_F(ApacheAjp, ABodyOverTheCapIsAnswered413WithAndWithoutALength) {
    START_APACHE(front);
    // One byte over the cap.
    const std::string file = scratch.Write("post", Pattern(EchoContainer::kMaxBody + 1));
    const std::vector<std::string> post = {"-H", "Content-Type: application/octet-stream", "--data-binary",
                                           "@" + file};
    std::vector<std::string> chunked = post;
    chunked.insert(chunked.begin(), {"-H", "Transfer-Encoding: chunked"});
    for (const auto& options : {post, chunked}) {
        const Answer a = Curl(curl, front.Url("/plain/post"), options);
        EXPECT_EQ(a.status, "413") << front.ErrorLog();
    }
    // One log entry for each of the two oversize requests.
    EXPECT_EQ(log.Count("Ajp13Socket"), 2u);
    // The body at the cap is still echoed.
    scratch.Write("post", Pattern(EchoContainer::kMaxBody));
    const Answer a = Curl(curl, front.Url("/plain/post"), post);
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_EQ(a.body.size(), EchoContainer::kMaxBody);
}

TEST_F(ApacheAjp, HeadersThatDoNotFitAPacketReachTheLogAndTheApplication) {
    START_APACHE(front);
    Answer a = Curl(curl, front.Url("/plain/huge"));
    // Respond fails on the header, so the front end answers 500 instead of the container's 200.
    EXPECT_EQ(a.status, "500") << front.ErrorLog();
    EXPECT_EQ(containers.failures, 1);
    EXPECT_EQ(log.Count("Ajp13Socket::Respond", "response headers do not fit in a packet"), 1u);
    // The front end goes on with the next request.
    a = Curl(curl, front.Url("/plain/big"));
    EXPECT_EQ(a.status, "200") << front.ErrorLog();
    EXPECT_TRUE(a.body == Pattern(20000)) << "the body differs";
}

TEST_F(ApacheAjp, EachResponseLeavesInOneWrite) {
    // Packets written one by one leave the last ones waiting for the front end's delayed
    // acknowledgement, some 40 ms a request.
    START_APACHE(front);
    const std::string file = scratch.Write("post", Pattern(20000));
    const std::vector<std::string> post = {"-H", "Content-Type: application/octet-stream", "--data-binary",
                                           "@" + file};
    struct Case {
        const char* path;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"/plain/big", {}},
        {"/plain/post", post},
        {"/pinged/big", {}},
        {"/pinged/post", post},
    };
    for (const Case& c : cases) {
        const Answer a = Curl(curl, front.Url(c.path), c.options);
        EXPECT_EQ(a.status, "200") << c.path << front.ErrorLog();
        EXPECT_TRUE(a.body == Pattern(20000)) << c.path << ": the body differs";
    }
    // The front end closes each connection after its response.
    EXPECT_TRUE(
        loopback::Pump(handler, [&] { return containers.responseWrites.size() == std::size(cases); }));
    // One write per response, from the request to the connection's end.
    EXPECT_EQ(containers.responseWrites, std::vector<uint64_t>(std::size(cases), 1));
}

}  // namespace
