// The HTTP server sockets on loopback, beside nginx (and apache2 in front of our AJP13 container),
// in the same run on the same machine. Our servers answer from one select-loop thread; nginx runs
// one worker.
//   1. Requests per second with wrk, keep-alive: 1 and 64 connections, and a 16-deep pipeline on one
//      connection, for HttpBaseSocket, an ordinary HttpdSocket page (head, then body) and nginx.
//   2. The median milliseconds per exchange of a raw loopback client, for responses written in
//      several pieces: a 40,000-byte body on a keep-alive connection, two GETs pipelined in one
//      write, an HttpdSocket page whose body is sent in three pieces, and AJP13 through apache2's
//      mod_proxy_ajp (a 20 kB POST, and a GET with the front end's CPing first).
// Run: build/bench/protocols_http_wrk [seconds per wrk run] [exchanges per row]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sockets/IFile.h"
#include "sockets/ListenSocket.h"
#include "sockets/SocketHandler.h"
#include "sockets/protocols/Ajp13Socket.h"
#include "sockets/protocols/HttpBaseSocket.h"
#include "sockets/protocols/HttpdSocket.h"

extern char** environ;

namespace {

const std::string kBody = "hello, world\n";
constexpr size_t kBigBody = 40000;
constexpr size_t kAjpBody = 20000;
constexpr int kPipelineDepth = 16;

// "/big" gets kBigBody bytes, any other path the small body.
class HelloServer : public HttpBaseSocket {
public:
    using HttpBaseSocket::HttpBaseSocket;
    Socket* Create() override { return new HelloServer(Handler()); }
    void OnRequest(const HttpRequest& request) override {
        HttpResponse response("HTTP/1.1");
        response.SetHttpStatusCode(200);
        response.SetHttpStatusMsg("OK");
        response.SetContentType("text/plain");
        response.Write(request.Uri() == "/big" ? std::string(kBigBody, 'b') : kBody);
        Respond(response);
    }
    void OnResponseComplete() override {}
};

// The same response as an ordinary HttpdSocket page writes it: its head, then its body; "/three"
// sends the body in three pieces.
class HelloPage : public HttpdSocket {
public:
    using HttpdSocket::HttpdSocket;
    Socket* Create() override { return new HelloPage(Handler()); }

protected:
    void OnPageRequest() override {
        SetStatus("200");
        SetStatusText("OK");
        AddResponseHeader("Content-Type", "text/plain");
        AddResponseHeader("Content-Length", std::to_string(kBody.size()));
        SendResponse();
        if (GetUri() != "/three") return Send(kBody);
        Send(kBody.substr(0, 5));
        Send(kBody.substr(5, 5));
        Send(kBody.substr(10));
    }
};

// Echoes a request's body; a request without one gets kAjpBody bytes.
class EchoContainer : public Ajp13Socket {
public:
    using Ajp13Socket::Ajp13Socket;
    Socket* Create() override { return new EchoContainer(Handler()); }
    void OnRequest(const HttpRequest& request) override {
        HttpResponse response("HTTP/1.1");
        response.SetHttpStatusCode(200);
        response.SetHttpStatusMsg("OK");
        response.SetContentType("application/octet-stream");
        if (IFile* body = request.Body()) {
            body->reset_read();
            char buf[8192];
            for (size_t n; (n = body->fread(buf, 1, sizeof(buf))) > 0;) response.Write(buf, n);
        } else {
            response.Write(std::string(kAjpBody, 'a'));
        }
        Respond(response);
    }
    void OnResponseComplete() override {}
};

template <class Server>
int Serve(SocketHandler& handler) {
    auto* listener = new ListenSocket(handler, std::make_unique<Server>(handler));
    listener->SetDeleteByHandler();
    if (listener->Bind("127.0.0.1", 0) != 0) return -1;
    handler.Add(listener);
    return listener->GetPort();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    if (pid == -1) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

sockaddr_in Loopback(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// A port nobody listens on now; the caller's server may still lose it to another process.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = Loopback(0);
    socklen_t len = sizeof(sa);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    close(fd);
    return port;
}

bool WaitForPort(int port, pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in sa = Loopback(port);
        const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
        close(fd);
        if (ok) return true;
        usleep(10000);
    }
    return false;
}

// A peer started from a configuration of its own on a free port, tried a few times since another
// process may take the port first.
struct Peer {
    pid_t pid{-1};
    int port{-1};
};

Peer StartPeer(const std::function<std::vector<std::string>(int port)>& argv, const std::string& out) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Peer peer;
        peer.port = FreePort();
        if (peer.port <= 0) continue;
        peer.pid = Spawn(argv(peer.port), out);
        if (peer.pid != -1 && WaitForPort(peer.port, peer.pid)) return peer;
        Stop(peer.pid);
    }
    return {};
}

Peer StartNginx(const std::string& dir) {
    std::ofstream(dir + "/big") << std::string(kBigBody, 'b');
    return StartPeer(
        [&](int port) {
            std::ofstream(dir + "/nginx.conf")
                << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir
                << "/nginx.pid;\nerror_log " << dir << "/error.log;\n"
                << "events { worker_connections 1024; }\n"
                << "http {\n  access_log off;\n  keepalive_requests 1000000;\n"
                << "  server {\n    listen 127.0.0.1:" << port
                << ";\n    location / { default_type text/plain; return 200 \"hello, world\\n\"; }\n"
                << "    location = /big { default_type text/plain; alias " << dir << "/big; }\n"
                << "  }\n  client_body_temp_path " << dir << ";\n  proxy_temp_path " << dir
                << ";\n  fastcgi_temp_path " << dir << ";\n  uwsgi_temp_path " << dir
                << ";\n  scgi_temp_path " << dir << ";\n}\n";
            return std::vector<std::string>{"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf"};
        },
        dir + "/nginx.out");
}

// apache2 in front of the container: "/plain/" proxied as it comes, "/pinged/" with CPing first.
Peer StartApache(const std::string& dir, int ajp_port) {
    const std::string home = dir + "/apache";
    std::filesystem::create_directories(home);
    chmod(home.c_str(), 0755);
    chmod(dir.c_str(), 0755);
    return StartPeer(
        [&](int port) {
            const std::string backend = "ajp://127.0.0.1:" + std::to_string(ajp_port);
            std::ofstream conf(home + "/apache.conf");
            conf << "ServerRoot " << home << "\nServerName 127.0.0.1\nListen 127.0.0.1:" << port
                 << "\nPidFile " << home << "/apache.pid\nErrorLog " << home
                 << "/error.log\nLogLevel warn\nDefaultRuntimeDir " << home << "\n";
            if (geteuid() == 0) conf << "User nobody\nGroup nogroup\n";
            for (const char* module : {"mpm_event", "authz_core", "proxy", "proxy_ajp"})
                conf << "LoadModule " << module << "_module /usr/lib/apache2/modules/mod_" << module
                     << ".so\n";
            conf << "StartServers 1\nServerLimit 1\nThreadsPerChild 8\nMaxRequestWorkers 8\n"
                 << "MaxKeepAliveRequests 0\n"
                 << "ProxyPass \"/plain/\" \"" << backend << "/plain/\"\nProxyPass \"/pinged/\" \"" << backend
                 << "/pinged/\" ping=5\n";
            return std::vector<std::string>{"/usr/sbin/apache2", "-f", home + "/apache.conf", "-D",
                                            "FOREGROUND"};
        },
        home + "/apache.out");
}

// wrk's "Requests/sec:" figure (each pipelined response counts), or a negative number when the run
// failed.
double Wrk(const std::string& dir, const std::string& url, int connections, int seconds, int depth = 1) {
    const std::string out = dir + "/wrk.txt";
    std::vector<std::string> argv = {"/usr/bin/wrk", connections == 1 ? "-t1" : "-t2",
                                     "-c" + std::to_string(connections),
                                     "-d" + std::to_string(seconds) + "s"};
    if (depth > 1) {
        const std::string script = dir + "/pipeline.lua";
        std::ofstream(script) << "init = function(args)\n  local r = {}\n  for i = 1, " << depth
                              << " do r[i] = wrk.format(nil) end\n  req = table.concat(r)\nend\n"
                              << "request = function() return req end\n";
        argv.insert(argv.end(), {"-s", script});
    }
    argv.push_back(url);
    const pid_t pid = Spawn(argv, out);
    if (pid == -1) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    std::smatch m;
    const std::string text = Slurp(out);
    if (std::regex_search(text, m, std::regex("Requests/sec:\\s+([0-9.]+)"))) {
        if (text.find("Non-2xx") != std::string::npos || text.find("Socket errors") != std::string::npos)
            fprintf(stderr, "%s", text.c_str());
        return std::stod(m[1]);
    }
    fprintf(stderr, "%s", text.c_str());
    return -1;
}

// A keep-alive HTTP/1.1 client on a plain blocking socket, bounded by a 5 s receive time-out.
class Client {
public:
    explicit Client(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        const timeval tv{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        const sockaddr_in sa = Loopback(port);
        m_ok = connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
    }
    ~Client() { close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the bytes in one write and reads `responses` whole responses; false on any failure.
    bool Exchange(const std::string& bytes, int responses) {
        if (!m_ok ||
            send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            return m_ok = false;
        for (int i = 0; i < responses && m_ok; ++i) m_ok = ReadResponse();
        return m_ok;
    }

private:
    bool Fill() {
        char buf[65536];
        const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        m_in.append(buf, static_cast<size_t>(n));
        return true;
    }

    // A response with Content-Length or a chunked one (read to its last chunk; no trailers).
    bool ReadResponse() {
        size_t end;
        while ((end = m_in.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return false;
        const std::string head = m_in.substr(0, end + 2);
        m_in.erase(0, end + 4);
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) {
            fprintf(stderr, "unexpected answer:\n%s\n", head.c_str());
            return false;
        }
        std::smatch m;
        if (std::regex_search(head, m, std::regex("\r\nContent-Length: *([0-9]+)\r\n", std::regex::icase))) {
            const size_t length = std::stoul(m[1]);
            while (m_in.size() < length)
                if (!Fill()) return false;
            m_in.erase(0, length);
            return true;
        }
        while ((end = m_in.find("\r\n0\r\n\r\n")) == std::string::npos)
            if (!Fill()) return false;
        m_in.erase(0, end + 7);
        return true;
    }

    int m_fd;
    bool m_ok{false};
    std::string m_in;
};

// The median milliseconds of `count` exchanges on one keep-alive connection; negative on failure.
double MedianMs(int port, const std::string& bytes, int responses, int count) {
    Client client(port);
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!client.Exchange(bytes, responses)) return -1;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? -1 : ms[ms.size() / 2];
}

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

void Row(const char* name, double ours, double nginx = -2) {
    printf("%-44s %10.3f", name, ours);
    if (nginx > -2) printf(" %10.3f", nginx);
    printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    const int exchanges = argc > 2 ? atoi(argv[2]) : 200;
    char pattern[] = "/tmp/beatwick-wrk-XXXXXX";
    const std::string dir = mkdtemp(pattern);

    SocketHandler handler;
    const int ours = Serve<HelloServer>(handler);
    const int page = Serve<HelloPage>(handler);
    const int ajp = Serve<EchoContainer>(handler);
    if (ours < 0 || page < 0 || ajp < 0) return 1;
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) handler.Select(0, 100000);
    });

    const Peer nginx = StartNginx(dir);
    const Peer apache = StartApache(dir, ajp);
    if (nginx.pid == -1) printf("nginx did not start: %s\n", Slurp(dir + "/nginx.out").c_str());
    if (apache.pid == -1) printf("apache2 did not start: %s\n", Slurp(dir + "/apache/apache.out").c_str());

    printf("%-28s %14s %14s %14s\n", "requests/s (wrk, keep-alive)", "1 connection", "64 connections",
           "16-deep (1 c.)");
    auto wrkRow = [&](const char* name, int port) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
        printf("%-28s %14.0f %14.0f %14.0f\n", name, Wrk(dir, url, 1, seconds), Wrk(dir, url, 64, seconds),
               Wrk(dir, url, 1, seconds, kPipelineDepth));
        fflush(stdout);
    };
    wrkRow("HttpBaseSocket", ours);
    wrkRow("HttpdSocket page", page);
    if (nginx.pid != -1) wrkRow("nginx (1 worker)", nginx.port);

    printf("\n%-44s %10s %10s\n", "median ms per exchange", "ours", "nginx");
    const bool n = nginx.pid != -1;
    Row("HttpBaseSocket: 40,000-byte body, keep-alive", MedianMs(ours, Get("/big"), 1, exchanges),
        n ? MedianMs(nginx.port, Get("/big"), 1, exchanges) : -1);
    Row("HttpBaseSocket: two GETs in one write", MedianMs(ours, Get("/") + Get("/"), 2, exchanges),
        n ? MedianMs(nginx.port, Get("/") + Get("/"), 2, exchanges) : -1);
    Row("HttpdSocket page: two GETs in one write", MedianMs(page, Get("/") + Get("/"), 2, exchanges));
    Row("HttpdSocket page: body in three pieces", MedianMs(page, Get("/three"), 1, exchanges));
    if (apache.pid != -1) {
        const std::string post =
            "POST /plain/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/octet-stream\r\nContent-Length: " +
            std::to_string(kAjpBody) + "\r\n\r\n" + std::string(kAjpBody, 'p');
        Row("AJP13 via apache2: 20 kB POST", MedianMs(apache.port, post, 1, exchanges));
        Row("AJP13 via apache2: GET, CPing first", MedianMs(apache.port, Get("/pinged/big"), 1, exchanges));
    }

    Stop(apache.pid);
    Stop(nginx.pid);
    stop = true;
    loop.join();
    std::filesystem::remove_all(dir);
    return 0;
}
