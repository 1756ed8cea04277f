/*
 * Ends one connection of this process by finding its socket among the open descriptors by its IPv4
 * ports and shutting it down, and blocks SIGPIPE on a single thread.
 */
#include "support/fake_service/connection_dropper.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace mivor::test {

namespace {

// Deleter that lets the unique_ptr close the directory stream on every return path.
struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Gives the local port of `fd`, or its remote port when `peer` is set. Gives -1 when `fd` is not
// an IPv4 socket or the lookup fails, so no real port matches.
int portOf(int fd, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    const int rc = peer ? getpeername(fd, generic, &length) : getsockname(fd, generic, &length);
    if (rc != 0 || address.ss_family != AF_INET) {
        return -1;
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

}  // namespace

bool dropConnection(int localPort, int peerPort) {
    const std::unique_ptr<DIR, DirClose> dir(opendir("/proc/self/fd"));
    if (!dir) {
        return false;
    }
    bool dropped = false;
    while (const dirent* entry = readdir(dir.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not whole numbers, such as "." and "..".
        if (end == entry->d_name || *end != '\0') {
            continue;
        }
        const int descriptor = static_cast<int>(fd);
        if (portOf(descriptor, false) == localPort && portOf(descriptor, true) == peerPort) {
            // The shutdown comes before the `||`, so every matching descriptor is shut down even
            // after an earlier one succeeded.
            dropped = shutdown(descriptor, SHUT_RDWR) == 0 || dropped;
        }
    }
    return dropped;
}

void blockSigpipeOnThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace mivor::test
