// What a test that starts its own server needs: a free TCP port, picked
// as scripts/lib.sh's kx_free_port picks one, and a server that ends with
// the test, however the test ends (ctest's timeout kills it by SIGKILL,
// which runs no destructor).
#pragma once
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace kxtest {

// The first port of the kernel's range of outgoing ports.
inline int ephemeralFirstPort() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    return in >> first && first > 1024 ? first : 32768;
}

// The local ports of every TCP socket (any state).
inline std::set<int> heldPorts() {
    std::set<int> held;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            size_t colon = local.rfind(':');
            if (colon != std::string::npos) held.insert(std::stoi(local.substr(colon + 1), nullptr, 16));
        }
    }
    return held;
}

inline bool bindable(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A port below the kernel's range of outgoing ports (where a client socket
// of another test may take any port at any moment), not held by any socket
// of this machine (/proc/net/tcp, tcp6) and free to bind now: from 10000
// up to that range (from 1024 when the range starts lower), starting at a
// random one so that tests started together seldom try the same; 0 when
// none is free.
inline int freePort() {
    int last = ephemeralFirstPort() - 1, first = last > 10000 ? 10000 : 1024;
    int span = last - first + 1;
    if (span <= 0) return 0;
    std::set<int> held = heldPorts();
    std::random_device seed;
    int start = static_cast<int>(std::mt19937(seed() ^ static_cast<unsigned>(::getpid()))() % static_cast<unsigned>(span));
    for (int i = 0; i < span; ++i) {
        int port = first + (start + i) % span;
        if (!held.count(port) && bindable(port)) return port;
    }
    return 0;
}

// In a child forked to exec a server in the foreground, before the exec:
// the server gets SIGTERM when the forking thread ends (the test killed
// included). parent: the pid that forked.
inline void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
}

}  // namespace kxtest
