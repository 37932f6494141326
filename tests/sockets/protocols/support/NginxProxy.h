// nginx relaying every request to an HTTP server of the test's own over HTTP/1.1: started from a
// configuration of its own in a private folder (its pid, logs and temporary files), one process, on
// a free loopback port. An answer of unknown length reaches an HTTP/1.1 client chunked. Stopped and
// its folder removed when the object goes, also when the test fails.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sockets/protocols/support/ExternalClient.h"
#include "tests/sockets/support/LoopbackPeers.h"

extern char** environ;

class NginxProxy {
public:
    NginxProxy(const std::string& nginx, int upstream_port) {
        // A free port can be taken by another process before nginx binds it: try a few.
        for (int attempt = 0; attempt < 3 && !Running(); ++attempt) Start(nginx, upstream_port);
    }
    ~NginxProxy() { Stop(); }
    NginxProxy(const NginxProxy&) = delete;
    NginxProxy& operator=(const NginxProxy&) = delete;

    bool Running() const { return m_pid != -1; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string ErrorLog() const { return m_scratch.Read("error.log") + m_scratch.Read("nginx.out"); }

private:
    static int FreePort() {
        loopback::Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa = loopback::Address(0);
        if (bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) return -1;
        return loopback::PortOf(fd.get());
    }

    static bool Answers(int port) {
        loopback::Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in sa = loopback::Address(static_cast<uint16_t>(port));
        return connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
    }

    void Start(const std::string& nginx, int upstream_port) {
        m_port = FreePort();
        if (m_port <= 0) return;
        const std::string& dir = m_scratch.dir;
        std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir +
                           "/nginx.pid;\nerror_log " + dir +
                           "/error.log;\nevents { worker_connections 64; }\n";
        conf += "http {\n  access_log off;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string("  ") + temp + "_temp_path " + dir + ";\n";
        conf += "  server {\n    listen 127.0.0.1:" + std::to_string(m_port) +
                ";\n    location / {\n      proxy_pass http://127.0.0.1:" + std::to_string(upstream_port) +
                ";\n      proxy_http_version 1.1;\n    }\n  }\n}\n";
        const std::string path = m_scratch.Write("nginx.conf", conf);
        const std::string out = dir + "/nginx.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> argv = {nginx, "-p", dir, "-e", dir + "/error.log", "-c", path};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return;
        // Up to 10 s for it to listen; it ends at once when the port was taken.
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            if (Answers(m_port)) {
                m_pid = pid;
                return;
            }
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    void Stop() {
        if (m_pid == -1) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            usleep(10000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    external::Scratch m_scratch;
    int m_port{-1};
    pid_t m_pid{-1};
};
