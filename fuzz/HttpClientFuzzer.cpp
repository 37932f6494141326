// An HTTP client socket reading whatever a server answers: the first byte sets the write size, the
// rest is the stream, ended by the server's close. An exchange that ends as a success holds every
// body byte it counted, in memory and within the cap, never a count with no bytes behind it.
#include <cstdint>

#include "fuzz/SocketPairPeer.h"
#include "sockets/protocols/HttpClientSocket.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

class Checking : public HttpClientSocket {
public:
    using HttpClientSocket::HttpClientSocket;
    void OnContent() override {
        if (Failed() || GetPos() == 0) return;
        Check(GetDataPtr() != nullptr);
        Check(GetPos() <= kMaxBuffer);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    SocketPairPeer peer;
    if (!peer.Valid()) return 0;
    peer.Adopt(new Checking(peer.Handler()));
    peer.Run(data + 1, size - 1, 1 + data[0] % 64 * 17);
    return 0;
}
