// Apache httpd in front of an AJP13 container of the test's own, with its ServerRoot, PidFile,
// ErrorLog and runtime files in its private folder, proxying "/plain/" and "/pinged/" (the second
// with CPing before each request) to the container's port. As root its children run as nobody.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sockets/protocols/support/FrontEndServer.h"

class ApacheFrontEnd : public FrontEndServer {
public:
    ApacheFrontEnd(const std::string& apache, int ajp_port)
        : FrontEndServer("apache", [&](const external::Scratch& folder, int port) {
              const std::string& dir = folder.dir;
              // Its children read nothing from the folder, but as nobody they must be able to enter it.
              chmod(dir.c_str(), 0755);
              const std::string modules = "/usr/lib/apache2/modules/";
              const std::string backend = "ajp://127.0.0.1:" + std::to_string(ajp_port);
              std::string conf = "ServerRoot " + dir +
                                 "\nServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port) +
                                 "\nPidFile " + dir + "/apache.pid\nErrorLog " + dir +
                                 "/error.log\nLogLevel warn\nDefaultRuntimeDir " + dir + "\n";
              if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
              for (const char* module : {"mpm_event", "authz_core", "proxy", "proxy_ajp"})
                  conf +=
                      std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
              conf +=
                  "StartServers 1\nServerLimit 1\nThreadsPerChild 8\nMaxRequestWorkers 8\nProxyTimeout 20\n"
                  "ProxyPass \"/plain/\" \"" +
                  backend + "/plain/\"\nProxyPass \"/pinged/\" \"" + backend + "/pinged/\" ping=5\n";
              const std::string path = folder.Write("apache.conf", conf);
              return std::vector<std::string>{apache, "-f", path, "-D", "FOREGROUND"};
          }) {}
};
