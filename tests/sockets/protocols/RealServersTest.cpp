/*
 * Runs our HTTP client sockets against real servers. Python's http.server is started as a child
 * through external::Run on a listening socket made here and passed by descriptor number; nginx
 * serves files or proxies to that Python. Each test clears close-on-exec on the listener, adds
 * Recording-wrapped GET, PUT, POST or HEAD sockets to a SocketHandler, runs Python for an exact
 * number of requests, then pumps the handler until every Outcome has seen its content. The checks
 * cover hosts, body encoding, write counts, the in-memory cap kMaxBuffer with and without a
 * length, and bodies ended by close or reset, plain and over TLS.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sockets/SocketHandler.h"
#include "sockets/protocols/HttpGetSocket.h"
#include "sockets/protocols/HttpPostSocket.h"
#include "sockets/protocols/HttpPutSocket.h"
#include "tests/sockets/protocols/support/ExternalClient.h"
#include "tests/sockets/protocols/support/NginxProxy.h"
#include "tests/sockets/protocols/support/RecordingClient.h"
#include "tests/sockets/support/CapturingLog.h"
#include "tests/sockets/support/LoopbackPeers.h"
#include "tests/sockets/support/TestCertificate.h"

namespace {

// What Python's servers below share: serve(Handler) answers argv[3] requests from the folder
// argv[2] on the listener of ours whose descriptor is argv[1].
const char* const kServeOnOurListener = R"(
import http.server, socket, sys

def serve(handler):
    server = http.server.HTTPServer(('127.0.0.1', 0), lambda *a: handler(*a, directory=sys.argv[2]),
                                    bind_and_activate=False)
    server.socket.close()
    server.socket = socket.socket(fileno=int(sys.argv[1]))
    # What binding would have set, for CGI scripts' environment.
    server.server_name, server.server_port = server.socket.getsockname()[:2]
    for _ in range(int(sys.argv[3])):
        server.handle_request()
)";

// Python's own server on a listener of ours: files by GET, and PUT and POST bodies read back the
// way its standard library reads them (the multipart parts through its email parser).
const std::string kServer = std::string(kServeOnOurListener) + R"(
import email.parser, email.policy

class Handler(http.server.SimpleHTTPRequestHandler):
    def reply(self, text):
        data = text.encode()
        self.send_response(200)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        return self.rfile.read(int(self.headers['Content-Length']))

    def do_PUT(self):
        self.reply('PUT host=%s %r' % (self.headers['Host'], self.body()))

    def do_POST(self):
        head = ('Content-Type: %s\r\n\r\n' % self.headers['Content-Type']).encode()
        form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + self.body())
        parts = ['%s|%s|%r' % (p.get_param('name', header='content-disposition'), p.get_filename(),
                               p.get_payload(decode=True)) for p in form.iter_parts()]
        self.reply('POST host=%s defects=%d %s' % (self.headers['Host'], len(form.defects), ' '.join(parts)))

    def log_message(self, *args):
        pass

serve(Handler)
)";

// Python's CGI server on a listener of ours: the script in cgi-bin/ writes as many bytes as its
// query asks for, with no length, so the answer ends with the connection.
const std::string kCgiServer = std::string(kServeOnOurListener) + R"(
class Handler(http.server.CGIHTTPRequestHandler):
    def log_message(self, *args):
        pass

serve(Handler)
)";

// Prints only a Content-Type header, then as many 'c' bytes as QUERY_STRING names, made by
// translating zero bytes from /dev/zero; a query of 50000 gives 50000 bytes and no length.
const char* const kBytesScript =
    "#!/bin/sh\nprintf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\n"
    "head -c \"$QUERY_STRING\" /dev/zero | tr '\\0' c\n";

// A listener on the IPv6 loopback address, or an empty Fd where the host has none.
loopback::Fd ListenIpv6() {
    // SOCK_CLOEXEC is set at creation; tests that pass a listener to a child clear it afterwards
    // with fcntl.
    loopback::Fd fd(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zero-filled, so the port is 0 and the system picks a free one.
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    // On a host without an IPv6 loopback, bind or listen fails and the test skips this case.
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd.get(), 16) != 0)
        return loopback::Fd();
    return fd;
}

uint16_t PortOf6(int fd) {
    sockaddr_in6 sa{};
    socklen_t len = sizeof(sa);
    // getsockname reveals the port the system chose at bind; ntohs turns it from network to host
    // order.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin6_port);
}

// For each address family, one Python server answers several requests that are all pending on the
// handler at once. They are a GET that stores to a file, a PUT of a file, a multipart POST, and
// GETs built from host and port given apart.
TEST(RealHttpServers, PythonServesOurGetAndReadsOurPutAndMultipartPost) {
    REQUIRE_PROGRAM(python, "python3");
    struct Case {
        const char* name;
        std::function<loopback::Fd()> listen;
        std::function<uint16_t(int)> port;
        std::string host;
        std::vector<std::string> apart;  // the host as given apart from the port and path
    } cases[] = {
        {"IPv4", [] { return loopback::Listen(); }, loopback::PortOf, "127.0.0.1", {"127.0.0.1"}},
        {"an IPv6 literal", ListenIpv6, PortOf6, "[::1]", {"[::1]", "::1"}},
    };
    // A case whose listener cannot be made is noted here and skipped, and the skip is reported
    // only after the loop, so the other case still runs and is checked.
    std::string unavailable;
    for (const Case& c : cases) {
        CapturingLog log;
        SocketHandler handler(&log);
        external::Scratch scratch;
        scratch.Write("page.txt", "a page\r\n");
        // The length 6 is needed because the content starts with a NUL. A quote in the file name,
        // and CRLF and "--x" in the data, exercise the escaping of names and the framing of
        // multipart parts.
        const std::string upload = scratch.Write("up\"load.bin", std::string("\0\r\n--x", 6));
        loopback::Fd listener = c.listen();
        if (listener.get() == -1) {
            unavailable = c.name;
            continue;
        }
        // Clearing FD_CLOEXEC lets the Python child inherit the listener under the number passed
        // as argv[1].
        fcntl(listener.get(), F_SETFD, 0);
        const std::string authority = c.host + ":" + std::to_string(c.port(listener.get()));
        const std::string url = "http://" + authority;

        Outcome got, put, posted;
        // GETs page.txt from the scratch folder Python serves and stores it as stored.txt.
        Recording<HttpGetSocket> get(&got, handler, url + "/page.txt", scratch.dir + "/stored.txt");
        handler.Add(&get);
        Recording<HttpPutSocket> putter(&put, handler, url + "/put");
        // SetFile takes the path Write returns, and the test asserts that Open succeeds before
        // adding the socket.
        putter.SetFile(scratch.Write("put.txt", "put body"));
        ASSERT_TRUE(putter.Open()) << c.name;
        handler.Add(&putter);
        Recording<HttpPostSocket> poster(&posted, handler, url + "/post");
        poster.AddField("text", "line1\r\nline2\r\n");
        poster.AddField("q\"name", "v");
        poster.AddFile("file", upload, "application/octet-stream");
        ASSERT_TRUE(poster.Open()) << c.name;
        handler.Add(&poster);

        std::vector<Outcome> aparts(c.apart.size());
        std::vector<std::unique_ptr<HttpGetSocket>> getsApart;
        // One extra GET per spelling of the host, built from host, port and path given apart; for
        // IPv6 both "[::1]" and "::1" must reach the server.
        for (size_t i = 0; i < c.apart.size(); ++i) {
            getsApart.push_back(std::make_unique<Recording<HttpGetSocket>>(
                &aparts[i], handler, c.apart[i], c.port(listener.get()), "/page.txt"));
            handler.Add(getsApart.back().get());
        }

        // Python handles exactly 3 + apart.size() requests and exits: the GET, PUT and POST plus
        // one per extra GET, five for IPv6.
        const external::Result r =
            external::Run(handler, {python, "-c", kServer, std::to_string(listener.get()), scratch.dir,
                                    std::to_string(3 + c.apart.size())});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
        // Python may exit before our sockets have taken in all their answers, so the handler is
        // pumped until every Outcome reports content.
        loopback::Pump(handler, [&] {
            return got.contents && put.contents && posted.contents &&
                   std::all_of(aparts.begin(), aparts.end(), [](const Outcome& o) { return o.contents > 0; });
        });
        for (size_t i = 0; i < c.apart.size(); ++i) {
            EXPECT_EQ(aparts[i].contents, 1) << c.apart[i];
            EXPECT_FALSE(aparts[i].failed) << c.apart[i];
            EXPECT_EQ(aparts[i].kept, "a page\r\n") << c.apart[i];
        }

        EXPECT_EQ(got.contents, 1) << c.name;
        EXPECT_FALSE(got.failed) << c.name;
        EXPECT_EQ(scratch.Read("stored.txt"), "a page\r\n") << c.name;
        EXPECT_EQ(put.contents, 1) << c.name;
        EXPECT_FALSE(put.failed) << c.name;
        // Python's do_PUT echoes the Host header and the body, so the header must carry host and
        // port, as "[::1]:port" for IPv6.
        EXPECT_EQ(put.body, "PUT host=" + authority + " b'put body'") << c.name;
        EXPECT_EQ(posted.contents, 1) << c.name;
        EXPECT_FALSE(posted.failed) << c.name;
        // Fields first, by name, then files; names and paths arrive escaped, every byte of the values.
        EXPECT_EQ(posted.body, "POST host=" + authority +
                                   " defects=0 q%22name|None|b'v' text|None|b'line1\\r\\nline2\\r\\n' file|" +
                                   scratch.dir + "/up%22load.bin|b'\\x00\\r\\n--x'")
            << c.name;
    }
    // GTEST_SKIP after the loop keeps the IPv4 results while marking the test skipped on hosts
    // without an IPv6 loopback.
    if (!unavailable.empty()) GTEST_SKIP() << "this host has no loopback address for " << unavailable;
}

// An upload that fits the output queue leaves in one write: a last small piece written on its
// own would wait for the server's delayed acknowledgement.
TEST(RealHttpServers, AnUploadThatFitsTheQueueLeavesInOneWrite) {
    REQUIRE_PROGRAM(python, "python3");
    CapturingLog log;
    SocketHandler handler(&log);
    external::Scratch scratch;
    // 40000 bytes, sent both as the PUT body and as the one file of the multipart POST.
    const std::string body(40000, 'u');
    const std::string file = scratch.Write("upload.bin", body);
    loopback::Fd listener = loopback::Listen();
    fcntl(listener.get(), F_SETFD, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(loopback::PortOf(listener.get()));

    Outcome put, posted;
    Recording<HttpPutSocket> putter(&put, handler, url + "/put");
    putter.SetFile(file);
    ASSERT_TRUE(putter.Open());
    handler.Add(&putter);
    Recording<HttpPostSocket> poster(&posted, handler, url + "/post");
    poster.AddFile("file", file, "application/octet-stream");
    ASSERT_TRUE(poster.Open());
    handler.Add(&poster);

    const external::Result r =
        external::Run(handler, {python, "-c", kServer, std::to_string(listener.get()), scratch.dir, "2"});
    EXPECT_EQ(r.status, 0) << r.out;
    loopback::Pump(handler, [&] { return put.contents && posted.contents; });
    EXPECT_FALSE(put.failed);
    EXPECT_EQ(put.body,
              "PUT host=127.0.0.1:" + std::to_string(loopback::PortOf(listener.get())) + " b'" + body + "'");
    // The whole PUT request, head and 40000-byte body, took one write, and below the POST
    // likewise.
    EXPECT_EQ(put.writes, 1u) << "PUT";
    EXPECT_FALSE(posted.failed);
    EXPECT_NE(posted.body.find("|b'" + body + "'"), std::string::npos);
    EXPECT_EQ(posted.writes, 1u) << "POST";
}

// A 20,000,000-byte file exceeds kMaxBuffer, as asserted. Four GETs probe the cap: large in
// memory, large into a file, small, and exactly at the cap.
TEST(RealHttpServers, ABodyTooLargeForMemoryFailsUnlessAFileKeepsIt) {
    REQUIRE_PROGRAM(python, "python3");
    CapturingLog log;
    SocketHandler handler(&log);
    external::Scratch scratch;
    const size_t size = 20'000'000;
    ASSERT_GT(size, HttpClientSocket::kMaxBuffer);
    scratch.Write("big.bin", std::string(size, 'z'));
    scratch.Write("small.bin", "small");
    // A body of exactly kMaxBuffer bytes must still be kept, so the cap is inclusive.
    const std::string atTheCap(HttpClientSocket::kMaxBuffer, 'm');
    scratch.Write("cap.bin", atTheCap);
    loopback::Fd listener = loopback::Listen();
    fcntl(listener.get(), F_SETFD, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(loopback::PortOf(listener.get()));
    struct Case {
        const char* name;
        std::string path;
        std::string file;
        bool failed;
        std::string kept;  // what GetDataPtr holds at the end
    } cases[] = {
        {"a large body in memory", "/big.bin", "", true, ""},
        {"a large body into a file", "/big.bin", scratch.dir + "/stored.bin", false, ""},
        {"a small body in memory", "/small.bin", "", false, "small"},
        {"a body of exactly the cap in memory", "/cap.bin", "", false, atTheCap},
    };
    std::vector<std::unique_ptr<Recording<HttpGetSocket>>> gets;
    std::vector<Outcome> outs(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // An empty file argument keeps the body in memory; a path sends it to that file instead.
        gets.push_back(std::make_unique<Recording<HttpGetSocket>>(&outs[i], handler, url + cases[i].path,
                                                                  cases[i].file));
        handler.Add(gets.back().get());
    }
    // Python answers one request per GET, four in all.
    const external::Result r = external::Run(handler, {python, "-c", kServer, std::to_string(listener.get()),
                                                       scratch.dir, std::to_string(gets.size())});
    EXPECT_EQ(r.status, 0) << r.out;
    loopback::Pump(handler, [&] {
        return std::all_of(outs.begin(), outs.end(), [](const Outcome& o) { return o.contents > 0; });
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outs[i];
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        // Every byte still passes by, whether kept or not.
        EXPECT_EQ(o.body.size(), c.path == "/big.bin"   ? size
                                 : c.path == "/cap.bin" ? atTheCap.size()
                                                        : 5u)
            << c.name;
        // pos ends equal to the number of bytes received.
        EXPECT_EQ(o.pos, o.body.size()) << c.name;
        EXPECT_TRUE(o.kept == c.kept) << c.name << ": kept " << o.kept.size();
    }
    // Only the in-memory 20,000,000-byte case hits the cap; the file case takes the same body
    // without the message.
    EXPECT_EQ(log.Count("EndContent", "a body of 20000000 bytes is too large to keep in memory"), 1u);
    std::error_code ec;
    // The error_code overload returns (uintmax_t)-1 instead of throwing if stored.bin is missing,
    // which simply fails the comparison.
    EXPECT_EQ(std::filesystem::file_size(scratch.dir + "/stored.bin", ec), size);
}

// Answers with no Content-Length come ended by the close (Python's CGI directly) and chunked
// (through nginx). The same kMaxBuffer cap applies to both: exactly the cap passes and cap + 1
// fails.
TEST(RealHttpServers, ABodyWithoutLengthIsKeptInMemoryUpToTheSameCap) {
    REQUIRE_PROGRAM(python, "python3");
    REQUIRE_PROGRAM(nginx, "nginx");
    CapturingLog log;
    SocketHandler handler(&log);
    external::Scratch scratch;
    // The CGI runs as nobody when the server runs as root: it must reach the script.
    chmod(scratch.dir.c_str(), 0755);
    // Python's CGI handler runs scripts from cgi-bin; mode 0755 lets them be executed.
    ASSERT_EQ(mkdir((scratch.dir + "/cgi-bin").c_str(), 0755), 0);
    chmod(scratch.Write("cgi-bin/bytes.sh", kBytesScript).c_str(), 0755);
    loopback::Fd listener = loopback::Listen();
    fcntl(listener.get(), F_SETFD, 0);
    // Python's port, which nginx proxies to and which the unchunked GETs call directly.
    const int upstream = loopback::PortOf(listener.get());
    const std::string direct = "http://127.0.0.1:" + std::to_string(upstream);
    NginxProxy proxy(nginx, upstream);
    // On failure the message is nginx's error log.
    ASSERT_TRUE(proxy.Running()) << proxy.ErrorLog();
    const size_t cap = HttpClientSocket::kMaxBuffer;
    // 1000 bytes over the cap.
    const size_t past = cap + 1000;
    // Python answers HTTP/1.0 and ends the body with the close; nginx answers our HTTP/1.1 POST in
    // chunks.
    struct Case {
        const char* name;
        bool chunked;
        size_t size;
        bool failed;
    } cases[] = {
        {"ended by the close", false, 50000, false},
        {"chunked", true, 50000, false},
        {"ended by the close, exactly the cap", false, cap, false},
        {"ended by the close, one past the cap", false, cap + 1, true},
        {"ended by the close, past the cap", false, past, true},
        {"chunked, past the cap", true, past, true},
    };
    std::vector<std::unique_ptr<HttpClientSocket>> sockets;
    std::vector<Outcome> outs(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string path = "/cgi-bin/bytes.sh?" + std::to_string(c.size);
        // Chunked cases POST through the proxy; the others GET from Python directly.
        if (c.chunked) {
            auto post = std::make_unique<Recording<HttpPostSocket>>(&outs[i], handler, proxy.Url(path));
            post->AddField("a", "b");
            ASSERT_TRUE(post->Open()) << c.name;
            sockets.push_back(std::move(post));
        } else {
            sockets.push_back(std::make_unique<Recording<HttpGetSocket>>(&outs[i], handler, direct + path));
        }
        handler.Add(sockets.back().get());
    }
    const external::Result r =
        external::Run(handler, {python, "-c", kCgiServer, std::to_string(listener.get()), scratch.dir,
                                std::to_string(sockets.size())});
    EXPECT_EQ(r.status, 0) << r.out;
    // nginx may still be relaying when Python is done: a pass reads at most 16 KiB.
    loopback::Pump(
        handler,
        [&] {
            return std::all_of(outs.begin(), outs.end(), [](const Outcome& o) { return o.contents > 0; });
        },
        20000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outs[i];
        // No answer names a length, so the body ends only with the close or the last chunk.
        EXPECT_EQ(o.head.find("Content-Length"), std::string::npos) << c.name << ": " << o.head;
        EXPECT_EQ(o.head.find("Transfer-Encoding: chunked\r\n") != std::string::npos, c.chunked)
            << c.name << ": " << o.head;
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name << ": " << o.head << o.body.substr(0, 200);
        // Every byte passes by, whether kept or not.
        EXPECT_EQ(o.body.size(), c.size) << c.name;
        EXPECT_EQ(o.body.find_first_not_of('c'), std::string::npos) << c.name;
        EXPECT_EQ(o.pos, c.size) << c.name;
        // A failed body keeps nothing at all, not even the bytes up to the cap.
        EXPECT_TRUE(c.failed ? o.kept.empty() : o.kept == o.body) << c.name << ": kept " << o.kept.size();
    }
    // The two past-the-cap cases, close-ended and chunked, each log once with size past; the
    // one-past case logs once with cap + 1; the exact-cap case logs nothing.
    EXPECT_EQ(log.Count("EndContent",
                        "a body of " + std::to_string(past) + " bytes is too large to keep in memory"),
              2u);
    EXPECT_EQ(log.Count("EndContent",
                        "a body of " + std::to_string(cap + 1) + " bytes is too large to keep in memory"),
              1u);
}

// Asks with HEAD: the answer names the length of a body it does not carry.
class HeadSocket : public HttpGetSocket {
public:
    using HttpGetSocket::HttpGetSocket;
    // Sends HEAD in place of the usual request: Host comes from HostHeader, and the request goes
    // out with no body.
    void OnConnect() override {
        SetMethod("HEAD");
        AddResponseHeader("Host", HostHeader());
        SendRequest();
    }
};

TEST(RealHttpServers, AHeadOfAFileAtOrPastTheCapSucceedsWithItsLengthAndKeepsNothing) {
    REQUIRE_PROGRAM(python, "python3");
    REQUIRE_PROGRAM(nginx, "nginx");
    CapturingLog log;
    SocketHandler handler(&log);
    external::Scratch scratch;
    // kMaxBuffer, one byte past it, and 20,000,000 bytes.
    const size_t sizes[] = {HttpClientSocket::kMaxBuffer, HttpClientSocket::kMaxBuffer + 1, 20'000'000};
    for (size_t size : sizes) {
        // Sparse: only the length matters.
        std::filesystem::resize_file(scratch.Write(std::to_string(size), ""), size);
    }
    // nginx serves the scratch folder as its root.
    NginxServer files(nginx, "root " + scratch.dir + ";");
    ASSERT_TRUE(files.Running()) << files.ErrorLog();
    loopback::Fd listener = loopback::Listen();
    fcntl(listener.get(), F_SETFD, 0);
    const std::string python_url = "http://127.0.0.1:" + std::to_string(loopback::PortOf(listener.get()));
    std::vector<std::unique_ptr<Recording<HeadSocket>>> heads;
    std::vector<std::string> names;
    // Two outcomes per size, nginx first and then Python, so outs[i] belongs to sizes[i / 2].
    std::vector<Outcome> outs(2 * std::size(sizes));
    for (size_t size : sizes) {
        for (const std::string& server : {std::string("nginx"), std::string("Python")}) {
            const std::string path = "/" + std::to_string(size);
            names.push_back(server + " " + path);
            heads.push_back(std::make_unique<Recording<HeadSocket>>(
                &outs[heads.size()], handler, (server == "nginx" ? files.Url(path) : python_url + path)));
            handler.Add(heads.back().get());
        }
    }
    // Python answers only its three HEADs, one per size; nginx serves the other three.
    const external::Result r = external::Run(handler, {python, "-c", kServer, std::to_string(listener.get()),
                                                       scratch.dir, std::to_string(std::size(sizes))});
    EXPECT_EQ(r.status, 0) << r.out;
    loopback::Pump(handler, [&] {
        return std::all_of(outs.begin(), outs.end(), [](const Outcome& o) { return o.contents > 0; });
    });
    for (size_t i = 0; i < outs.size(); ++i) {
        const Outcome& o = outs[i];
        EXPECT_EQ(o.contents, 1) << names[i];
        EXPECT_FALSE(o.failed) << names[i] << ": " << o.head;
        // The named length must equal the file's size, while no body byte is counted and nothing
        // is kept.
        EXPECT_EQ(o.length, sizes[i / 2]) << names[i];
        EXPECT_EQ(o.pos, 0u) << names[i];
        EXPECT_EQ(o.kept, "") << names[i];
        // Nothing is reserved for a body that does not come.
        EXPECT_EQ(o.capacity, 0u) << names[i];
    }
}

// A server of one connection that answers HTTP/1.0 with argv[2] bytes and no length, waits until
// the descriptor argv[4] reaches its end, and then closes (argv[3] "close") or resets ("reset");
// over TLS with the certificate and key argv[5] and argv[6]. Its close sends no TLS goodbye.
const char* const kCutAnswer = R"(
import os, socket, ssl, struct, sys

listener = socket.socket(fileno=int(sys.argv[1]))
size, end, word = int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
conn, _ = listener.accept()
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[5], sys.argv[6])
    conn = context.wrap_socket(conn, server_side=True)
request = b''
while b'\r\n\r\n' not in request:
    data = conn.recv(65536)
    if not data:
        sys.exit(1)
    request += data
conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n' + b'r' * size)
while os.read(word, 1):
    pass
if end == 'reset':
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
conn.close()
)";

// Closes the pipe to the server once it holds `at` body bytes, and at its end in any case.
class Signalling : public Recording<HttpGetSocket> {
public:
    // m_word is the write end of a pipe whose read end the server holds; closing it is the
    // server's cue to end the connection.
    Signalling(Outcome* out, loopback::Fd word, size_t at, ISocketHandler& handler, const std::string& url,
               const std::string& file)
        : Recording(out, handler, url, file), m_word(std::move(word)), m_at(at) {}
    void OnData(const char* buf, size_t len) override {
        Recording::OnData(buf, len);
        // Closes the pipe once the body holds at least m_at bytes.
        if (m_out->body.size() >= m_at) m_word.reset();
    }
    void OnContent() override {
        // Closes the pipe before reporting content, so the server is released even if m_at was
        // never reached.
        m_word.reset();
        Recording::OnContent();
    }

private:
    loopback::Fd m_word;
    size_t m_at;
};

// In each case the server sends a body with no length, then closes cleanly or resets (SO_LINGER
// zero) once the client holds endAt bytes. Only a reset counts as a failure, and over TLS a close
// without close_notify still ends the body whole.
TEST(RealHttpServers, ABodyEndedByTheCloseIsWholeOnlyWhenTheConnectionEndsCleanly) {
    REQUIRE_PROGRAM(python, "python3");
    const TestCertificate certificate;
    external::Scratch scratch;
    const std::string target = scratch.dir + "/body.bin";
    const char* const read = "read error inside a body ended by the close";
    const char* const tlsRead = "TLS read error inside a body ended by the close";
    struct Case {
        const char* name;
        bool tls;
        size_t size;
        size_t endAt;  // the body bytes the client holds when the server ends the connection
        const char* end;
        std::string file;
        const char* reason;  // why it failed, or null for a whole body
    } cases[] = {
        {"reset inside the body, in memory", false, 4'000'000, 128'000, "reset", "", read},
        {"reset inside the body, into a file", false, 4'000'000, 128'000, "reset", target, read},
        {"reset after the whole body", false, 100'000, 100'000, "reset", "", read},
        {"closed inside the body, in memory", false, 4'000'000, 128'000, "close", "", nullptr},
        {"closed inside the body, into a file", false, 4'000'000, 128'000, "close", target, nullptr},
        {"closed after the whole body", false, 100'000, 100'000, "close", "", nullptr},
        {"TLS ended without close_notify", true, 4'000'000, 128'000, "close", "", nullptr},
        {"TLS reset after the whole body", true, 100'000, 100'000, "reset", "", tlsRead},
    };
    for (const Case& c : cases) {
        CapturingLog log;
        SocketHandler handler(&log);
        // Removes any file a previous case stored, so file_size sees only this case's body.
        unlink(target.c_str());
        loopback::Fd listener = loopback::Listen();
        fcntl(listener.get(), F_SETFD, 0);
        int word[2];
        // Both ends get O_CLOEXEC. Clearing it on the read end only lets Python inherit that end
        // while the write end stays here, so Python's read sees end of file as soon as Signalling
        // closes it.
        ASSERT_EQ(pipe2(word, O_CLOEXEC), 0);
        loopback::Fd heard(word[0]);
        fcntl(heard.get(), F_SETFD, 0);
        Outcome o;
        const std::string url = std::string(c.tls ? "https" : "http") +
                                "://127.0.0.1:" + std::to_string(loopback::PortOf(listener.get())) + "/x";
        // The write end moves into the Signalling socket, which closes it at endAt body bytes.
        Signalling get(&o, loopback::Fd(word[1]), c.endAt, handler, url, c.file);
        handler.Add(&get);
        std::vector<std::string> argv = {python,
                                         "-c",
                                         kCutAnswer,
                                         std::to_string(listener.get()),
                                         std::to_string(c.size),
                                         c.end,
                                         std::to_string(heard.get())};
        // The certificate and key become argv[5] and argv[6], which switch the script to TLS.
        if (c.tls) argv.insert(argv.end(), {certificate.certFile, certificate.keyFile});
        const external::Result r = external::Run(handler, argv);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
        loopback::Pump(handler, [&] { return o.contents > 0; });
        EXPECT_EQ(o.contents, 1) << c.name;
        EXPECT_EQ(o.failed, c.reason != nullptr) << c.name << ": " << o.body.size() << " bytes";
        // At least endAt bytes, or the whole body if that is smaller, arrived before the server
        // ended the connection.
        EXPECT_GE(o.body.size(), std::min(c.endAt, c.size)) << c.name;
        if (c.reason) {
            // A failed case must log its reason exactly once from OnDelete; its body is not
            // checked further.
            EXPECT_EQ(log.Count("OnDelete", c.reason), 1u) << c.name;
            continue;
        }
        // A clean end means the whole body arrived, kept in memory or written in full to the file.
        EXPECT_EQ(o.body.size(), c.size) << c.name;
        if (c.file.empty())
            EXPECT_TRUE(o.kept == o.body) << c.name << ": kept " << o.kept.size();
        else
            EXPECT_EQ(std::filesystem::file_size(c.file), c.size) << c.name;
    }
}

}  // namespace
