#include "sockets/protocols/HttpClientSocket.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sockets/Parse.h"
#include "sockets/Utility.h"
#include "sockets/protocols/HttpUploadQueue.h"

namespace {

// What cut a body that only the peer's close could end, by the side and layer that failed.
struct CutBody {
    short side;
    const char* reason;
};

constexpr CutBody kCutBodies[] = {
    {0, "read error inside a body ended by the close"},
    {TCP_DISCONNECT_WRITE, "write error inside a body ended by the close"},
    {TCP_DISCONNECT_SSL, "TLS read error inside a body ended by the close"},
    {TCP_DISCONNECT_SSL | TCP_DISCONNECT_WRITE, "TLS write error inside a body ended by the close"},
};

const char* CutBodyReason(short info) {
    const short side = info & (TCP_DISCONNECT_WRITE | TCP_DISCONNECT_SSL);
    for (const CutBody& c : kCutBodies)
        if (c.side == side) return c.reason;
    return kCutBodies[0].reason;
}

}  // namespace

HttpClientSocket::HttpClientSocket(ISocketHandler& handler) : HTTPSocket(handler) {}

HttpClientSocket::HttpClientSocket(ISocketHandler& handler, const std::string& url) : HTTPSocket(handler) {
    std::string host;
    port_t port;
    Url(url, host, port);
}

HttpClientSocket::HttpClientSocket(ISocketHandler& handler, const std::string& host, port_t port,
                                   const std::string& url)
    : HTTPSocket(handler) {
    std::string h;
    port_t p;
    // An IPv6 literal is bracketed, or its colons would be read as the port's.
    const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
    Url("http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + url, h, p);
}

HttpClientSocket::~HttpClientSocket() {
    if (file) fclose(file);
}

void HttpClientSocket::Url(const std::string& url, std::string& host, port_t& port) {
    std::string path;
    url_this(url, url_protocol, url_host, url_port, path, url_filename);
    // Only an IPv6 literal has colons in its host; Open would read it as an IPv4 address.
    if (url_host.find(':') != std::string::npos) SetIpv6();
    SetUrl(path);
    host = url_host;
    port = url_port;
}

void HttpClientSocket::SetDataPtr(unsigned char* buf, size_t len) {
    data_ptr = buf;
    data_size = len;
    user_buffer = true;
}

std::string HttpClientSocket::HostHeader() const {
    // An IPv6 literal keeps its brackets, so its colons are not read as the port's.
    const std::string host = url_host.find(':') == std::string::npos ? url_host : "[" + url_host + "]";
    if (url_port == 80 || url_port == 443) return host;
    return host + ":" + std::to_string(url_port);
}

bool HttpClientSocket::ResponseHasNoBody() {
    return HTTPSocket::ResponseHasNoBody() || GetMethod() == "HEAD";
}

void HttpClientSocket::OnFirst() {
    content = GetHttpVersion() + " " + GetStatus() + " " + GetStatusText() + "\r\n";
    if (!IsResponse()) Abort("OnFirst", 0, "Response expected but not received - aborting", LOG_LEVEL_FATAL);
}

void HttpClientSocket::OnHeader(const std::string& key, const std::string& value) {
    content += key + ": " + value + "\r\n";
    if (strcasecmp(key.c_str(), "content-length") == 0) {
        content_length = static_cast<size_t>(GetContentLengthValue());
    } else if (strcasecmp(key.c_str(), "content-type") == 0) {
        content_type = value;
    } else if (strcasecmp(key.c_str(), "transfer-encoding") == 0) {
        // Chunks are all this client decodes; bytes in any other coding are not the body.
        Parse pa(Utility::ToLower(value), ",");
        for (std::string coding = pa.getword(); !coding.empty(); coding = pa.getword())
            if (coding != "chunked")
                return Abort("OnHeader", 0, "Transfer-Encoding not supported: " + value, LOG_LEVEL_ERROR);
    }
}

void HttpClientSocket::OnHeaderComplete() {
    head_complete = true;
    if (!filename.empty()) {
        file = fopen(filename.c_str(), "wb");
        if (!file) Abort("OnHeaderComplete", errno, strerror(errno), LOG_LEVEL_ERROR);
        return;
    }
    // The length is the peer's word: a sane one is reserved at once, an insane one kept nowhere.
    // A body framed by chunks or by the close grows in memory as it arrives. An answer without a
    // body (to HEAD, 204, 304) keeps nothing, whatever length it names.
    if (user_buffer || ResponseHasNoBody() || !HasContentLength() || IsChunked()) return;
    if (content_length > kMaxBuffer)
        body_unkept = true;
    else
        own_buffer.reserve(content_length);
}

void HttpClientSocket::OnData(const char* buf, size_t len) {
    content_pos += len;
    if (file) {
        if (fwrite(buf, 1, len, file) == len) return;
        const int err = errno;
        return Abort("OnData", err, std::string("body not stored: ") + strerror(err), LOG_LEVEL_ERROR);
    }
    if (!user_buffer) return Keep(buf, len);
    // The buffer would not hold the body whole: what the owner gets is not the response.
    if (content_pos > data_size) return Abort("OnData", -1, "content buffer overflow", LOG_LEVEL_ERROR);
    memcpy(data_ptr + content_pos - len, buf, len);
}

void HttpClientSocket::Keep(const char* buf, size_t len) {
    if (body_unkept) return;
    if (content_pos > kMaxBuffer) {
        body_unkept = true;
        std::vector<unsigned char>().swap(own_buffer);
        data_ptr = nullptr;
        return;
    }
    // Grown by doubling, but never past the cap, so memory stays within kMaxBuffer.
    if (own_buffer.capacity() < content_pos)
        own_buffer.reserve(std::min(kMaxBuffer, std::max(content_pos, 2 * own_buffer.capacity())));
    own_buffer.insert(own_buffer.end(), buf, buf + len);
    data_ptr = own_buffer.data();
    data_size = own_buffer.size();
}

void HttpClientSocket::OnDataComplete() {
    EndContent();
}

void HttpClientSocket::OnDisconnect(short info, int code) {
    if (disconnected) return;
    disconnected = true;
    disconnect_info = info;
    disconnect_code = code;
}

void HttpClientSocket::OnDelete() {
    if (complete) return;
    // Only a body framed by neither length nor chunks may end with the connection, and only with
    // a clean end of the peer's input: a reset can cut it anywhere.
    if (head_complete && !HasContentLength() && !IsChunked()) {
        if (disconnected && !(disconnect_info & TCP_DISCONNECT_ERROR)) return EndContent();
        if (!disconnected)
            return Abort("OnDelete", 0, "closed from this side inside a body ended by the close",
                         LOG_LEVEL_ERROR);
        return Abort("OnDelete", disconnect_code, CutBodyReason(disconnect_info), LOG_LEVEL_ERROR);
    }
    const char* reason = !IsConnected()   ? "no connection"
                         : !head_complete ? "connection ended before a complete response"
                         : IsChunked()    ? "connection ended inside the chunked body"
                                          : "connection ended before the body's Content-Length";
    Abort("OnDelete", 0, reason, LOG_LEVEL_ERROR);
}

void HttpClientSocket::OnTimeout() {
    // Waiting for an answer that never came is a failure, not the end of an idle connection.
    if (complete) return HTTPSocket::OnTimeout();
    Abort("OnTimeout", 0, "no complete response in time", LOG_LEVEL_ERROR);
}

void HttpClientSocket::OnFramingError(const std::string& reason) {
    if (!abort_reported) Handler().LogError(this, "HttpClientSocket", 0, reason, LOG_LEVEL_ERROR);
    SetCloseAndDelete();
    EndContent();
}

void HttpClientSocket::Abort(const std::string& operation, int err, const std::string& text,
                             loglevel_t level) {
    Handler().LogError(this, operation, err, text, level);
    // After the owner has heard the outcome, the connection only goes.
    if (complete) return SetCloseAndDelete();
    abort_reported = true;
    Fail(text);
}

void HttpClientSocket::SendUpload(HttpUploadQueue& upload) {
    switch (upload.Pump(*this)) {
        case HttpUploadQueue::Result::More:
            SetTransferLimit(1);
            return;
        case HttpUploadQueue::Result::Done:
            SetTransferLimit(0);
            return;
        case HttpUploadQueue::Result::Failed:
            return Abort("OnTransferLimit", 0, "file shrank during upload", LOG_LEVEL_FATAL);
    }
}

void HttpClientSocket::EndContent() {
    if (complete) return;
    if (file) {
        // The last bytes leave the stdio buffer only now; a full disk shows here.
        const bool stored = fclose(file) == 0;
        const int err = errno;
        file = nullptr;
        if (!stored && !Failed())
            return Abort("EndContent", err, std::string("body not stored: ") + strerror(err),
                         LOG_LEVEL_ERROR);
    }
    if (body_unkept && !Failed())
        return Abort("EndContent", 0,
                     "a body of " + std::to_string(content_pos) + " bytes is too large to keep in memory",
                     LOG_LEVEL_ERROR);
    complete = true;
    OnContent();
    if (close_on_complete || Failed()) SetCloseAndDelete();
}
