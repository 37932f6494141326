// nginx as one process, with its pid, logs and temporary files in its private folder, answering
// every request as one location block says: serving a folder's files, or relaying every request
// to an HTTP server of the test's own over HTTP/1.1 (an answer of unknown length then reaches an
// HTTP/1.1 client chunked).
#pragma once

#include <string>
#include <vector>

#include "tests/sockets/protocols/support/FrontEndServer.h"

class NginxServer : public FrontEndServer {
public:
    // `location` holds the directives of the one location, each ending in ";".
    NginxServer(const std::string& nginx, const std::string& location)
        : FrontEndServer("nginx", [&](const external::Scratch& folder, int port) {
              const std::string& dir = folder.dir;
              std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir +
                                 "/nginx.pid;\nerror_log " + dir +
                                 "/error.log;\nevents { worker_connections 64; }\n";
              conf += "http {\n  access_log off;\n";
              for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
                  conf += std::string("  ") + temp + "_temp_path " + dir + ";\n";
              conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    location / {\n" +
                      location + "\n    }\n  }\n}\n";
              const std::string path = folder.Write("nginx.conf", conf);
              return std::vector<std::string>{nginx, "-p", dir, "-e", dir + "/error.log", "-c", path};
          }) {}
};

class NginxProxy : public NginxServer {
public:
    NginxProxy(const std::string& nginx, int upstream_port)
        : NginxServer(nginx, "proxy_pass http://127.0.0.1:" + std::to_string(upstream_port) +
                                 "; proxy_http_version 1.1;") {}
};
