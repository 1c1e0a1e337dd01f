#pragma once

// A TCP port on 127.0.0.1 that nothing listens on: a socket bound to it for the
// life of the process and never put to listening holds it, so no other program
// can take it meanwhile and every connection to it is refused at once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_network {

inline unsigned short closedLoopbackPort()
{
    static const unsigned short port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return static_cast<unsigned short>(1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            close(fd);
            return static_cast<unsigned short>(1); // tcpmux: nothing serves it here either
        }
        return ntohs(address.sin_port); // the socket stays open, holding the port
    }();
    return port;
}

} // namespace test_network
