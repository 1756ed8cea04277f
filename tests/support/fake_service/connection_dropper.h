#pragma once

// Ends a connection of this process without an answer, for the fake service's
// "dropped connection" fault: the HTTP library gives a handler no socket, so
// the socket is found among the process's descriptors by its two ports and
// shut down in both directions. The client then sees the connection close
// with nothing received; the library's own answer afterwards goes nowhere.

namespace mivor::test {

// Shuts down the IPv4 TCP socket whose local port is `localPort` and whose
// peer port is `peerPort`. Returns false when no such socket is open.
bool dropConnection(int localPort, int peerPort);

// Blocks SIGPIPE on the calling thread, so that writing to a connection the
// peer or dropConnection closed fails with EPIPE instead of ending the test
// process. The fake's threads call it first.
void blockSigpipeOnThisThread();

}  // namespace mivor::test
