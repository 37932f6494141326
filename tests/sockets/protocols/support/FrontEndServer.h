// A real web server in front of a server of the test's own: started from a configuration of its
// own in a private folder, on a free loopback port, and stopped with its folder removed when the
// object goes, also when the test fails. The server's kind writes the configuration and names the
// command line; its output goes to NAME.out in the folder, beside the error.log it is told to keep.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sockets/protocols/support/ExternalClient.h"
#include "tests/sockets/support/LoopbackPeers.h"

extern char** environ;

class FrontEndServer {
public:
    // Writes the configuration for a server listening on `port` into the folder; returns the
    // command line that starts it in the foreground.
    using Configure = std::function<std::vector<std::string>(const external::Scratch& folder, int port)>;

    FrontEndServer(const std::string& name, const Configure& configure) : m_name(name) {
        // A free port can be taken by another process before the server binds it: try a few.
        for (int attempt = 0; attempt < 3 && !Running(); ++attempt) Start(configure);
    }
    ~FrontEndServer() { Stop(); }
    FrontEndServer(const FrontEndServer&) = delete;
    FrontEndServer& operator=(const FrontEndServer&) = delete;

    bool Running() const { return m_pid != -1; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string ErrorLog() const { return m_scratch.Read("error.log") + m_scratch.Read(m_name + ".out"); }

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

    void Start(const Configure& configure) {
        m_port = FreePort();
        if (m_port <= 0) return;
        std::vector<std::string> argv = configure(m_scratch, m_port);
        const std::string out = m_scratch.dir + "/" + m_name + ".out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
        // SIGTERM stops any children and then the parent; a stuck one is killed after 10 s.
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

    std::string m_name;
    external::Scratch m_scratch;
    int m_port{-1};
    pid_t m_pid{-1};
};
