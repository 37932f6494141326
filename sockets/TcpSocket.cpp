/*
 * Implements a non-blocking TCP stream socket for the select()-driven handler. It connects
 * directly or through a SOCKS4 proxy, with retries; reads into an optional input buffer and splits
 * input into lines; queues output in blocks that are written as the descriptor allows; and wraps
 * the connection in TLS through OpenSSL. Input goes from OnRead or ReadTls through OnReadData,
 * which strips a pending SOCKS4 reply, into OnRead(buf, n), which hands bytes to OnLine or
 * OnRawData. Output goes from SendBuf either straight to TryWrite or into the OUTPUT queue, which
 * OnWrite and DrainOutput empty while write interest stays on; while the handler gathers output,
 * SendBuf only queues, and WriteGathered writes at the end of the pass. TLS contexts live in two
 * static maps keyed by context name, shared by all sockets and freed at static destruction; each
 * socket owns only its SSL session.
 */
#include "sockets/TcpSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/SMutexLock.h"
#include "sockets/Ipv4Address.h"
#include "sockets/Ipv6Address.h"
#include "sockets/Lock.h"
#include "sockets/SSLInitializer.h"

namespace {

// Default capacity of the input buffer ibuf; one read brings at most kReadSize bytes, so a full
// read fits into an empty buffer.
constexpr size_t kInputSize = 16400;
// Most bytes one recv or SSL_read takes; m_buf has one byte more so OnRead can put a NUL at
// buf[n].
constexpr size_t kReadSize = 16400;
// At most this many reads of input dropped per call while a closing socket waits for its peer.
constexpr size_t kDrainReads = 64;
// Fixed room for a SOCKS4 request; the user id may take all of it but the kSocks4Header bytes.
constexpr size_t kSocks4RequestSize = 1000;
// Eight fixed request bytes (version, command, port, IPv4 address) plus the NUL that ends the user
// id, so a request is the user id length plus nine.
constexpr size_t kSocks4Header = 9;
// Status byte of a reply that grants the connection; OnSocks4Read treats 91 to 93 as refusals and
// any other value as unrecognized.
constexpr unsigned char kSocks4Granted = 90;

// In the loose line mode of OnRead, either byte ends a line.
bool IsDelimiter(char c) {
    return c == '\r' || c == '\n';
}

// Errors that mean try again later rather than a failed connection; EINTR counts too, so an
// interrupted call is simply tried again on the next readiness.
bool WouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

// Each context in the static maps is freed once here, at static destruction; sockets only borrow
// the pointers in m_ssl_ctx and never free them.
SslContextMap::~SslContextMap() {
    for (auto& [name, ctx] : *this) SSL_CTX_free(ctx);
}

// m_server_ssl_mutex serializes server context creation and key loading; the client map is guarded
// by a function-local mutex in InitializeContext, and sSSLMutex is taken by InitSSLClient.
Mutex TcpSocket::m_server_ssl_mutex;
SslContextMap TcpSocket::m_client_contexts;
SslContextMap TcpSocket::m_server_contexts;
TMutex TcpSocket::sSSLMutex;

// --- CircularBuffer -----------------------------------------------------------------------------

TcpSocket::CircularBuffer::CircularBuffer(size_t size) : m_buf(new char[2 * size]), m_max(size) {}

// Appends all l bytes or none: false when they would push the held count past m_max. Example with
// m_max 8, m_t 6, l 4: first is 2, so bytes go to 6..7 and 14..15, the other two to 0..1 and 8..9,
// and m_t becomes 2. m_count counts every accepted byte for ByteCounter.
bool TcpSocket::CircularBuffer::Write(const char* s, size_t l) {
    if (m_q + l > m_max) return false;
    m_count += l;
    // Every byte goes to its place and to the mirror half, so the held bytes read contiguously.
    const size_t first = std::min(l, m_max - m_t);
    memcpy(m_buf.get() + m_t, s, first);
    memcpy(m_buf.get() + m_max + m_t, s, first);
    memcpy(m_buf.get(), s + first, l - first);
    memcpy(m_buf.get() + m_max, s + first, l - first);
    m_t = (m_t + l) % m_max;
    m_q += l;
    return true;
}

// Takes l bytes from the front, copying them out only when s is given; a null s just discards
// them. The mirror half lets one memcpy read from m_b even when the bytes wrap past m_max. An
// emptied buffer rewinds both indices to zero.
bool TcpSocket::CircularBuffer::Read(char* s, size_t l) {
    if (l > m_q) return false;
    if (s) memcpy(s, m_buf.get() + m_b, l);
    m_b += l;
    if (m_b >= m_max) m_b -= m_max;
    m_q -= l;
    if (m_q == 0) m_b = m_t = 0;
    return true;
}

// Returns an empty string when fewer than l bytes are held; otherwise the l bytes are consumed and
// the result is cut at the first NUL, so a count of 5 over a, b, NUL, c, d consumes five bytes and
// returns "ab".
std::string TcpSocket::CircularBuffer::ReadString(size_t l) {
    if (l > m_q) return "";
    std::string s(GetStart(), l);
    Remove(l);
    const size_t zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    return s;
}

// Returns the bytes accepted by Write since the last clear, resetting the count when clear is
// true.
uint64_t TcpSocket::CircularBuffer::ByteCounter(bool clear) {
    const uint64_t count = m_count;
    if (clear) m_count = 0;
    return count;
}

// --- OUTPUT -------------------------------------------------------------------------------------

void TcpSocket::OUTPUT::Add(const char* buf, size_t len) {
    // Growth example: capacity 0, _t 0 and len 100 give the largest of 100, 0 and kFirstStorage,
    // capped at kSize. Only the unsent bytes from _b to _t are copied, at the same offsets, so _b
    // and _t stay valid in the new storage. Buffer keeps len within Space().
    if (_t + len > _capacity) {
        // Doubling keeps a large transfer's copies to about one per byte.
        const size_t capacity = std::min(kSize, std::max({_t + len, 2 * _capacity, kFirstStorage}));
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (_q > 0) memcpy(grown.get() + _b, _buf.get() + _b, _q);
        _buf = std::move(grown);
        _capacity = capacity;
    }
    memcpy(_buf.get() + _t, buf, len);
    _t += len;
    _q += len;
}

// Marks len bytes at the front as sent and returns how many remain unsent; len must not exceed
// Len().
size_t TcpSocket::OUTPUT::Remove(size_t len) {
    _b += len;
    _q -= len;
    return _q;
}

// --- TcpSocket ----------------------------------------------------------------------------------

TcpSocket::TcpSocket(ISocketHandler& handler) : TcpSocket(handler, kInputSize, 0) {}

// m_buf gets one byte beyond kReadSize for the terminator that OnRead writes.
TcpSocket::TcpSocket(ISocketHandler& handler, size_t input_size, size_t)
    : StreamSocket(handler), ibuf(input_size), m_buf(new char[kReadSize + 1]) {}

// The context in m_ssl_ctx is shared and stays; only this socket's session is freed.
TcpSocket::~TcpSocket() {
    if (m_ssl) SSL_free(m_ssl);
}

bool TcpSocket::Open(ipaddr_t ip, port_t port, bool skip_socks) {
    Ipv4Address address(ip, port);
    return Open(address, skip_socks);
}

bool TcpSocket::Open(struct in6_addr ip, port_t port, bool skip_socks) {
    Ipv6Address address(ip, port);
    return Open(address, skip_socks);
}

// The default-built local address of the destination's family goes to the full Open as its bind
// address.
bool TcpSocket::Open(SocketAddress& address, bool skip_socks) {
    if (address.GetFamily() == AF_INET6) {
        Ipv6Address local;
        return Open(address, local, skip_socks);
    }
    Ipv4Address local;
    return Open(address, local, skip_socks);
}

// The family follows IsIpv6(), not the form of host; a host that yields no valid address marks the
// socket for deletion and returns false.
bool TcpSocket::Open(const std::string& host, port_t port) {
    if (IsIpv6()) {
        Ipv6Address address(host, port);
        if (!address.IsValid()) {
            SetCloseAndDelete();
            return false;
        }
        return Open(address);
    }
    Ipv4Address address(host, port);
    if (!address.IsValid()) {
        SetCloseAndDelete();
        return false;
    }
    return Open(address);
}

// Returns true when the descriptor is attached to the handler, whether connected at once, still
// connecting or waiting for a reconnect. False means nothing was attached and, unless CreateSocket
// failed, the socket is marked for close and deletion.
bool TcpSocket::Open(SocketAddress& ad, SocketAddress& bind_ad, bool skip_socks) {
    if (!ad.IsValid()) {
        Handler().LogError(this, "Open", 0, "Invalid SocketAddress", LOG_LEVEL_FATAL);
        SetCloseAndDelete();
        return false;
    }
    // A handler that already holds FD_SETSIZE sockets has no room for another in its fd_sets.
    if (Handler().GetCount() >= FD_SETSIZE) {
        Handler().LogError(this, "Open", 0, "no space left in fd_set", LOG_LEVEL_FATAL);
        SetCloseAndDelete();
        return false;
    }
    // Clears what an earlier attempt left, so a socket opened again starts without proxy state or
    // a half-sent request.
    SetConnecting(false);
    SetSocks4(false);
    m_socks4_request.clear();
    const int s = CreateSocket(ad.GetFamily(), SOCK_STREAM, "tcp");
    if (s == -1) return false;
    if (s >= FD_SETSIZE) {
        // select() cannot watch it; the handler would refuse it, and the caller would never learn.
        Handler().LogError(this, "Open", s, "Descriptor outside the range of fd_set", LOG_LEVEL_FATAL);
        SetCloseAndDelete();
        close(s);
        return false;
    }
    if (!SetNonblocking(true, s)) {
        SetCloseAndDelete();
        close(s);
        return false;
    }
    SetClientRemoteAddress(ad);
    // A local address is bound only when it names a port.
    if (bind_ad.GetPort() != 0) bind(s, bind_ad, bind_ad);

    int n;
    // With a SOCKS4 host and port set and skip_socks false, TCP goes to the proxy; the destination
    // saved by SetClientRemoteAddress goes into the request that OnSocks4Connect builds later.
    if (!skip_socks && GetSocks4Host() && GetSocks4Port()) {
        Ipv4Address sa(static_cast<ipaddr_t>(GetSocks4Host()), GetSocks4Port());
        Handler().LogError(
            this, "Open", 0,
            "Connecting to socks4 server @ " + sa.Convert(false) + ":" + std::to_string(GetSocks4Port()),
            LOG_LEVEL_INFO);
        SetSocks4();
        n = connect(s, sa, sa);
        SetRemoteAddress(sa);
    } else {
        n = connect(s, ad, ad);
        SetRemoteAddress(ad);
    }
    // errno is saved at once, before the logging calls below can change it.
    const int err = errno;
    // Even an immediate connect gets the call-on-connect flag, so the handler runs OnConnect from
    // its loop and not from inside Open.
    if (n == 0) {
        Attach(s);
        SetCallOnConnect();
        return true;
    }
    // The usual non-blocking case: the handler watches for write readiness, and OnWrite reads the
    // result through SoError.
    if (err == EINPROGRESS) {
        Attach(s);
        SetConnecting();
        return true;
    }
    // The proxy could not be reached and try-direct is on: the descriptor is closed and Open
    // starts again straight to the destination, skipping the proxy.
    if (Socks4() && Handler().Socks4TryDirect()) {
        close(s);
        return Open(ad, true);
    }
    // With reconnect on, the failed descriptor is still attached as connecting, so it stays under
    // the handler and its retry and time-out handling.
    if (Reconnect()) {
        Handler().LogError(this, "connect: failed, reconnect pending", err, strerror(err), LOG_LEVEL_INFO);
        Attach(s);
        SetConnecting();
        return true;
    }
    Handler().LogError(this, "connect: failed", err, strerror(err), LOG_LEVEL_FATAL);
    SetCloseAndDelete();
    close(s);
    return false;
}

// m_flush_before_disconnect keeps only the first value, so a second disconnect before
// ResetForReconnect cannot overwrite the flag that will be restored. Bit 1 of the shutdown state
// records that the write side is closed.
void TcpSocket::Disconnected(short info, int code, bool write_side_closed) {
    // The flags first: whatever the callbacks do, the handler closes the socket without flushing.
    if (!m_flush_before_disconnect) m_flush_before_disconnect = GetFlushBeforeClose();
    SetCloseAndDelete();
    SetFlushBeforeClose(false);
    SetLost();
    if (write_side_closed) SetShutdown(GetShutdown() | 1);
    OnDisconnect();
    OnDisconnect(info, code);
}

void TcpSocket::OnRead() {
    if (m_ssl) {
        ReadTls();
        return;
    }
    char* buf = m_buf.get();
    // For plain TCP there is one recv per readiness; bytes still waiting make the descriptor
    // readable again on the next select pass.
    const ssize_t n = recv(GetSocket(), buf, kReadSize, MSG_NOSIGNAL);
    if (n == -1) {
        const int err = errno;
        // Readiness can be spurious; only a real error ends the connection.
        if (WouldBlock(err)) return;
        Handler().LogError(this, "read", err, strerror(err), LOG_LEVEL_FATAL);
        Disconnected(TCP_DISCONNECT_ERROR, err, false);
        return;
    }
    // Zero bytes is the peer's orderly end, reported to Disconnected with the write side closed.
    if (n == 0) {
        Disconnected(0, 0, true);
        return;
    }
    // Guards against a count larger than the buffer, which would put the terminator in OnRead past
    // m_buf.
    if (static_cast<size_t>(n) > kReadSize) {
        Handler().LogError(this, "OnRead", static_cast<int>(n), "abnormal value from recv", LOG_LEVEL_ERROR);
        return;
    }
    OnReadData(buf, static_cast<size_t>(n), "OnRead");
}

// Does nothing until Ready(). The loop calls SSL_read again while the session holds decrypted
// bytes, and stops if a callback frees the session or the socket stops being ready.
void TcpSocket::ReadTls() {
    if (!Ready()) return;
    char* buf = m_buf.get();
    // Decrypted bytes of a record already read wait in the TLS layer, where select() cannot see them.
    do {
        ERR_clear_error();
        const int n = SSL_read(m_ssl, buf, static_cast<int>(kReadSize));
        if (n > 0) {
            OnReadData(buf, static_cast<size_t>(n), "OnRead(ssl)");
            continue;
        }
        const int err = SSL_get_error(m_ssl, n);
        // Want-read and want-write mean no whole record has arrived yet; the next readiness tries
        // again.
        if (err == SSL_ERROR_NONE || err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return;
        // A TLS close from the peer is an orderly end, reported with the SSL flag.
        if (err == SSL_ERROR_ZERO_RETURN) {
            Disconnected(TCP_DISCONNECT_SSL, 0, true);
            return;
        }
        Disconnected(TCP_DISCONNECT_SSL | TCP_DISCONNECT_ERROR, err, false);
        return;
    } while (m_ssl && Ready() && SSL_pending(m_ssl) > 0);
}

// Every received byte counts in m_bytes_received, the proxy reply included. Example: 12 bytes
// arrive while 3 reply bytes are held, so take is 5, the reply completes, and the other 7 bytes go
// on as data once OnSocks4Read has handled a grant.
void TcpSocket::OnReadData(char* buf, size_t n, const char* where) {
    m_bytes_received += n;
    if (Socks4()) {
        // The SOCKS4 reply is eight bytes that belong to no protocol; data flow only after it.
        const size_t take = std::min(n, sizeof(m_socks4_reply) - m_socks4_state);
        memcpy(m_socks4_reply + m_socks4_state, buf, take);
        m_socks4_state += static_cast<int>(take);
        buf += take;
        n -= take;
        if (OnSocks4Read() || n == 0 || CloseAndDelete()) return;
    }
    // On overflow the bytes still go to OnRead; only their copy into ibuf is lost.
    if (!m_b_input_buffer_disabled && !ibuf.Write(buf, n))
        Handler().LogError(this, where, 0, "ibuf overflow", LOG_LEVEL_WARNING);
    OnRead(buf, n);
}

// Hands the bytes from index from onward to OnRawData, which happens when a line callback leaves
// line mode in the middle of a read.
void TcpSocket::RawRest(char* buf, size_t from, size_t n) {
    if (from < n) OnRawData(buf + from, n - from);
}

// Empty pieces, and every piece after an overflow, are ignored until EndLine. Example: limit 10, 8
// bytes held, a piece of 5: 13 exceeds the limit, the line is cleared and OnLineOverflow gets 13.
// A limit of 0 means no limit.
void TcpSocket::AppendLine(const char* p, size_t len) {
    if (len == 0 || m_line_overflow) return;
    if (m_max_line_length && m_line.size() + len > m_max_line_length) {
        const size_t length = m_line.size() + len;
        m_line.clear();
        m_line_overflow = true;
        OnLineOverflow(length);
        return;
    }
    m_line.append(p, len);
}

// Swapping first leaves m_line empty before OnLine runs, so whatever OnLine does, the next line
// starts empty. An overflowed line ends without OnLine and clears the overflow state.
void TcpSocket::EndLine() {
    std::string line;
    line.swap(m_line);
    if (m_line_overflow) {
        m_line_overflow = false;
        return;
    }
    OnLine(line);
}

// The default reaction logs the length and closes the connection.
void TcpSocket::OnLineOverflow(size_t length) {
    Handler().LogError(this, "OnLine", static_cast<int>(length), "line too long", LOG_LEVEL_ERROR);
    SetCloseAndDelete();
}

// Splits n bytes into lines for OnLine, or hands them to OnRawData when line mode is off. The
// upper bound also keeps buf[n] inside m_buf, which has kReadSize + 1 bytes.
void TcpSocket::OnRead(char* buf, size_t n) {
    if (n == 0 || n > kReadSize) return;
    size_t i = 0;
    if (m_skip_c) {
        // The partner of a delimiter that ended the previous read, even when line mode has since
        // been left: it belongs to that end of line, not to the data.
        m_skip_c = false;
        // Example: a read that ended with CR set m_c to CR; a following read that starts with LF
        // skips that byte, while a second CR would end an empty line.
        if (IsDelimiter(buf[0]) && buf[0] != m_c) i = 1;
    }
    if (!LineProtocol()) {
        RawRest(buf, i, n);
        return;
    }
    // The terminator means the check of buf[i] after a pending CR reads a NUL when a skipped
    // delimiter used up the only byte of this read.
    buf[n] = 0;
    size_t start = i;
    // Strict mode: only CR followed by LF ends a line; a lone CR or LF stays in the line's text.
    if (m_strict_line_end) {
        // A CR ended the last read: an LF now completes that end of line, and anything else puts
        // the CR back into the line as data.
        if (m_pending_cr) {
            m_pending_cr = false;
            if (buf[i] == '\n') {
                EndLine();
                start = ++i;
                if (!LineProtocol()) return RawRest(buf, i, n);
            } else {
                AppendLine("\r", 1);
            }
        }
        while (i < n) {
            if (buf[i] != '\r') {
                ++i;
                continue;
            }
            // A CR at the end of the read cannot be judged yet; it is held back, and m_pending_cr
            // settles it on the next read.
            if (i + 1 == n) {
                AppendLine(buf + start, i - start);
                m_pending_cr = true;
                return;
            }
            if (buf[i + 1] != '\n') {
                ++i;
                continue;
            }
            AppendLine(buf + start, i - start);
            EndLine();
            i += 2;
            start = i;
            if (!LineProtocol()) return RawRest(buf, i, n);
        }
        AppendLine(buf + start, n - start);
        return;
    }
    // Loose mode: CR, LF, CR LF and LF CR each end one line, while two equal delimiters end two,
    // so a, LF, LF, b gives "a", then an empty line, and keeps "b" pending.
    while (i < n) {
        const char c = buf[i];
        if (!IsDelimiter(c)) {
            ++i;
            continue;
        }
        AppendLine(buf + start, i - start);
        m_c = c;
        size_t next = i + 1;
        // A delimiter that ends the read leaves its partner, if one comes, to be skipped at the
        // start of the next read.
        if (next == n)
            m_skip_c = true;
        else if (IsDelimiter(buf[next]) && buf[next] != c)
            ++next;
        EndLine();
        i = start = next;
        // OnLine may switch line mode off; the rest of this read then goes raw.
        if (!LineProtocol()) return RawRest(buf, i, n);
    }
    // Bytes after the last delimiter wait in m_line for the rest of their line.
    AppendLine(buf + start, n - start);
}

void TcpSocket::SetLineProtocol(bool x) {
    StreamSocket::SetLineProtocol(x);
    // Leaving line mode does not switch the input buffer back on: a socket that goes on in raw
    // mode gets its bytes through OnRawData and nothing would ever empty the buffer.
    if (x) DisableInputBuffer(true);
}

// Copies at most max bytes from the front of ibuf and returns the count, which is zero when the
// buffer is empty.
size_t TcpSocket::ReadInput(char* dest, size_t max) {
    const size_t n = std::min(max, ibuf.GetLength());
    ibuf.Read(dest, n);
    return n;
}

// Takes one of five paths: drop when there is no usable socket; queue before the connection or the
// proxy grant; queue behind bytes already queued, to keep their order; queue for the end-of-pass
// write while the handler gathers; or write now and queue what the kernel did not take.
void TcpSocket::SendBuf(const char* buf, size_t len, int) {
    // Nothing to send is nothing to do; a TLS write of no bytes would read as a failure.
    if (len == 0) return;
    if (!Ready() && !Connecting()) {
        Handler().LogError(this, "SendBuf", -1, "Attempt to write to a non-ready socket", LOG_LEVEL_WARNING);
        if (GetSocket() == -1)
            Handler().LogError(this, "SendBuf", 0, " * GetSocket() == INVALID_SOCKET", LOG_LEVEL_INFO);
        if (Connecting()) Handler().LogError(this, "SendBuf", 0, " * Connecting()", LOG_LEVEL_INFO);
        if (CloseAndDelete()) Handler().LogError(this, "SendBuf", 0, " * CloseAndDelete()", LOG_LEVEL_INFO);
        return;
    }
    if (!IsConnected() || Socks4()) {
        Handler().LogError(this, "SendBuf", -1,
                           "Attempt to write to a non-connected socket, will be sent on connect",
                           LOG_LEVEL_WARNING);
        Buffer(buf, len);
        return;
    }
    if (m_obuf_top) {
        Buffer(buf, len);
        return;
    }
    // GatherOutput true means the handler is inside a pass; m_gathered makes this socket's queue
    // leave in one write through WriteGathered when the pass ends.
    if (Handler().GatherOutput(*this)) {
        m_gathered = true;
        Buffer(buf, len);
        return;
    }
    const int n = TryWrite(buf, len);
    // TryWrite returns 0 both for would-block and for errors, so after a failed write the whole
    // text is queued; Disconnected has already marked the socket to close without flushing.
    if (n >= 0 && static_cast<size_t>(n) < len) Buffer(buf + n, len - n);
    // The read interest is kept as the handler has it; write interest is on exactly while output
    // is queued.
    bool br = false, bw = false, bx = false;
    Handler().Get(GetSocket(), br, bw, bx);
    Set(br, m_obuf_top != nullptr, true);
}

void TcpSocket::Send(const std::string& text, int flags) {
    SendBuf(text.data(), text.size(), flags);
}

// The fixed buffer cuts the formatted text to 4999 bytes.
void TcpSocket::Sendf(const char* format, ...) {
    char slask[5000];
    va_list ap;
    va_start(ap, format);
    vsnprintf(slask, sizeof(slask), format, ap);
    va_end(ap);
    Send(slask);
}

// Returns the bytes the kernel took, or 0 when the write would block or failed; by the time a
// failure returns 0, Disconnected has already ended the connection.
int TcpSocket::TryWrite(const char* buf, size_t len) {
    if (m_ssl) return TryWriteTls(buf, len);
    const ssize_t n = send(GetSocket(), buf, len, MSG_NOSIGNAL);
    if (n == -1) {
        const int err = errno;
        if (WouldBlock(err)) return 0;
        Handler().LogError(this, "send", err, strerror(err), LOG_LEVEL_FATAL);
        Disconnected(TCP_DISCONNECT_WRITE | TCP_DISCONNECT_ERROR, err, false);
        return 0;
    }
    m_bytes_sent += static_cast<uint64_t>(n);
    ++m_writes;
    return static_cast<int>(n);
}

// The zero-timeout poll returns 0 at once when the descriptor cannot take data, so SSL_write is
// not attempted then.
int TcpSocket::TryWriteTls(const char* buf, size_t len) {
    struct pollfd pfd {
        GetSocket(), POLLOUT, 0
    };
    const int ready = poll(&pfd, 1, 0);
    if (ready == -1) {
        // Not writable now is not the same as gone: the bytes stay queued for the next try.
        Handler().LogError(this, "TryWrite", errno, strerror(errno), LOG_LEVEL_ERROR);
        return 0;
    }
    if (ready == 0) return 0;
    ERR_clear_error();
    const int n = SSL_write(m_ssl, buf, static_cast<int>(len));
    if (n > 0) {
        m_bytes_sent += static_cast<uint64_t>(n);
        ++m_writes;
        return n;
    }
    const int err = SSL_get_error(m_ssl, n);
    // The session needs the peer to read or send first; the bytes stay queued and are tried again
    // later.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
    if (n == 0 && err == SSL_ERROR_ZERO_RETURN) {
        Disconnected(TCP_DISCONNECT_SSL | TCP_DISCONNECT_WRITE, 0, false);
        return 0;
    }
    // The error text comes from OpenSSL's error queue when it holds an entry, otherwise from the
    // SSL_get_error code.
    char errbuf[256];
    ERR_error_string_n(ERR_peek_last_error() ? ERR_peek_last_error() : static_cast<unsigned long>(err),
                       errbuf, sizeof(errbuf));
    Disconnected(TCP_DISCONNECT_SSL | TCP_DISCONNECT_ERROR | TCP_DISCONNECT_WRITE, err, false);
    Handler().LogError(this, "OnWrite/SSL_write", err, errbuf, LOG_LEVEL_FATAL);
    return 0;
}

// Fills the last block and starts a new one each time a block is full, so one call may span
// several OUTPUT blocks; m_obuf_top names the block being filled, or is null when nothing is
// queued.
void TcpSocket::Buffer(const char* buf, size_t len) {
    m_output_length += len;
    size_t done = 0;
    while (done < len) {
        if (!m_obuf_top || m_obuf_top->Space() == 0) {
            m_obuf.push_back(std::make_unique<OUTPUT>());
            m_obuf_top = m_obuf.back().get();
        }
        const size_t part = std::min(len - done, m_obuf_top->Space());
        m_obuf_top->Add(buf + done, part);
        done += part;
    }
}

// -1 means unlimited retries and 0 means none; otherwise another retry is allowed while the count
// is below the limit, so with a limit of 3, counts 0 to 2 allow one and 3 does not.
bool TcpSocket::ConnectionRetriesLeft() const {
    return GetConnectionRetry() == -1 ||
           (GetConnectionRetry() && GetConnectionRetries() < GetConnectionRetry());
}

// Write readiness means one of three things here: a non-blocking connect has finished, the SOCKS4
// request can go on, or queued output can drain.
void TcpSocket::OnWrite() {
    if (Connecting()) {
        // SO_ERROR holds the result of the connect; zero is success.
        const int err = SoError();
        if (err == 0) {
            Set(!IsDisableRead(), false, true);
            SetConnecting(false);
            // The handler runs OnConnect later, from its call-on-connect list.
            SetCallOnConnect();
            return;
        }
        Handler().LogError(this, "tcp: connect failed", err, strerror(err), LOG_LEVEL_FATAL);
        Set(false, false, true);
        if (Socks4()) {
            OnSocks4ConnectFailed();
            return;
        }
        // With retries left, the socket stays marked as connecting and nothing more happens here.
        if (ConnectionRetriesLeft()) return;
        SetConnecting(false);
        SetCloseAndDelete();
        OnConnectFailed();
        return;
    }
    if (Socks4()) {
        // Until the SOCKS4 server grants the connection only its request may be written.
        WriteSocks4Request();
        return;
    }
    if (m_obuf.empty())
        Handler().LogError(this, "OnWrite", static_cast<int>(m_output_length),
                           "Empty output buffer in OnWrite", LOG_LEVEL_ERROR);
    DrainOutput();
}

// Writes blocks front to back until the kernel stops taking bytes, and returns true only when the
// queue empties in this call. A block written in part keeps its rest at the front, so the next
// call resumes there.
bool TcpSocket::WriteQueued() {
    m_gathered = false;
    while (!m_obuf.empty()) {
        OUTPUT* p = m_obuf.front().get();
        const int n = TryWrite(p->Buf(), p->Len());
        if (n < 1) return false;
        const size_t left = p->Remove(static_cast<size_t>(n));
        m_output_length -= static_cast<size_t>(n);
        if (left > 0) return false;
        m_obuf.pop_front();
        if (m_obuf.empty()) {
            m_obuf_top = nullptr;
            return true;
        }
    }
    return false;
}

// before feeds the transfer-limit check: with a limit of 1000, a queue that drops from 1500 to 800
// bytes calls OnTransferLimit, while one that already started below the limit does not.
void TcpSocket::DrainOutput() {
    const size_t before = m_output_length;
    const bool complete = WriteQueued();
    bool br = false, bw = false, bx = false;
    Handler().Get(GetSocket(), br, bw, bx);
    Set(br, m_obuf_top != nullptr, true);
    if (complete) OnWriteComplete();
    if (m_transfer_limit && before > m_transfer_limit && m_output_length < m_transfer_limit)
        OnTransferLimit();
}

// Runs for this socket when the handler's gathering pass ends; a socket that queued nothing during
// the pass has m_gathered false and returns at once.
void TcpSocket::WriteGathered() {
    if (!m_gathered) return;
    // Not ready to write: the bytes leave with the rest of the queue once it is (the connect, the
    // TLS handshake).
    if (ReadyToWrite()) DrainOutput();
}

bool TcpSocket::ReadyToWrite() const {
    return GetSocket() != -1 && !Lost() && IsConnected() && !Connecting() && !Socks4() && !IsSSLNegotiate();
}

// Sets no-SIGPIPE, address reuse and keepalive, whatever the arguments.
void TcpSocket::OnOptions(int, int, int, int) {
    SetSoNosigpipe(true);
    SetSoReuseaddr(true);
    SetSoKeepalive(true);
}

// A proxy time-out goes to the SOCKS4 fallback. Otherwise a retry is counted, and OnConnectRetry
// either accepts it, marking the socket for a client reconnect, or refuses it, which closes the
// socket with OnConnectFailed.
void TcpSocket::OnConnectTimeout() {
    Handler().LogError(this, "connect", -1, "connect timeout", LOG_LEVEL_FATAL);
    const bool retry = !Socks4() && ConnectionRetriesLeft();
    // Not connecting any more before the callbacks run, so one that throws leaves no stale state.
    SetConnecting(false);
    if (Socks4()) {
        OnSocks4ConnectFailed();
    } else if (retry) {
        IncreaseConnectionRetries();
        if (OnConnectRetry()) {
            SetRetryClientConnect();
        } else {
            SetCloseAndDelete();
            OnConnectFailed();
        }
    } else {
        SetCloseAndDelete();
        OnConnectFailed();
    }
}

// The order matters: gathered bytes leave first, then the TLS goodbye, then the TCP write side is
// shut, and only then is the session freed, since freeing it earlier would lose the goodbye.
int TcpSocket::Close() {
    if (GetSocket() == -1) return Socket::Close();
    SetNonblocking(true);
    // Closed inside the pass that gathered them, the bytes still leave, as they would have had
    // they been written at once; only what the kernel will not take is dropped with the queue.
    if (m_gathered && ReadyToWrite() && !(GetShutdown() & 1)) WriteQueued();
    m_gathered = false;
    if (!Lost() && IsConnected() && !(GetShutdown() & 1)) {
        // TLS says goodbye before the TCP write side goes.
        if (m_ssl) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
        }
        if (shutdown(GetSocket(), SHUT_WR) == -1)
            Handler().LogError(this, "shutdown", errno, strerror(errno), LOG_LEVEL_ERROR);
    }
    // A single read of up to 1000 bytes, only to report data the peer still sent; those bytes are
    // discarded.
    if (!Lost()) {
        char tmp[1000];
        const ssize_t n = recv(GetSocket(), tmp, sizeof(tmp), MSG_NOSIGNAL);
        if (n > 0)
            Handler().LogError(this, "read() after shutdown", static_cast<int>(n), "bytes read",
                               LOG_LEVEL_WARNING);
    }
    // SSL_free also frees the BIO handed over by SSL_set_bio, so m_sbio is cleared with it.
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
        m_sbio = nullptr;
    }
    return Socket::Close();
}

// Returns false, leaving the write side open, when the TLS goodbye cannot be written yet; returns
// true once the TCP write side is shut and recorded in bit 1 of the shutdown state.
bool TcpSocket::ShutdownWrite() {
    if (m_ssl) {
        ERR_clear_error();
        const int r = SSL_shutdown(m_ssl);
        // The goodbye must leave before the write side closes behind it.
        if (r < 0 && SSL_get_error(m_ssl, r) == SSL_ERROR_WANT_WRITE) return false;
    }
    if (shutdown(GetSocket(), SHUT_WR) == -1)
        Handler().LogError(this, "graceful shutdown", errno, strerror(errno), LOG_LEVEL_ERROR);
    SetShutdown(GetShutdown() | 1);
    return true;
}

// Discards up to kDrainReads reads of input. True when the peer has closed or the read failed,
// after marking the socket lost; false when nothing more is waiting or the read limit is reached,
// so one busy peer cannot hold the loop.
bool TcpSocket::DrainInput() {
    for (size_t i = 0; i < kDrainReads; ++i) {
        const ssize_t n = recv(GetSocket(), m_buf.get(), kReadSize, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == -1 && WouldBlock(errno)) return false;
        SetLost();
        return true;
    }
    return false;
}

// Undoes what Disconnected set, restoring the flush flag saved before it was forced off.
void TcpSocket::ResetForReconnect() {
    SetLost(false);
    SetShutdown(0);
    if (m_flush_before_disconnect) SetFlushBeforeClose(*m_flush_before_disconnect);
    m_flush_before_disconnect.reset();
}

// This counter and the two below return the value as it was before clearing, when clear is true.
uint64_t TcpSocket::GetBytesSent(bool clear) {
    const uint64_t n = m_bytes_sent;
    if (clear) m_bytes_sent = 0;
    return n;
}

uint64_t TcpSocket::GetBytesReceived(bool clear) {
    const uint64_t n = m_bytes_received;
    if (clear) m_bytes_received = 0;
    return n;
}

uint64_t TcpSocket::GetWriteCount(bool clear) {
    const uint64_t n = m_writes;
    if (clear) m_writes = 0;
    return n;
}

// Always returns false, and logs that the option is not available.
bool TcpSocket::SetTcpNodelay(bool) {
    Handler().LogError(this, "socket option not available", 0, "TCP_NODELAY", LOG_LEVEL_INFO);
    return false;
}

// --- SOCKS4 -------------------------------------------------------------------------------------

void TcpSocket::OnSocks4Connect() {
    // Builds the SOCKS4 connect request for the destination saved by Open: version 4, command 1,
    // the port and IPv4 address in network order, then the user id and a NUL.
    const std::string& userid = GetSocks4Userid();
    // A user id that leaves no room for the nine header bytes fails the connection.
    if (userid.size() > kSocks4RequestSize - kSocks4Header) {
        Handler().LogError(this, "OnSocks4Connect", static_cast<int>(userid.size()), "socks4 userid too long",
                           LOG_LEVEL_FATAL);
        SetSocks4(false);
        SetCloseAndDelete();
        OnConnectFailed();
        return;
    }
    char request[kSocks4RequestSize] = {};
    request[0] = 4;
    request[1] = 1;
    std::unique_ptr<SocketAddress> ad = GetClientRemoteAddress();
    // Without an IPv4 destination, the port and address fields stay zero.
    if (ad && ad->GetFamily() == AF_INET) {
        const auto* sa = reinterpret_cast<const struct sockaddr_in*>(static_cast<struct sockaddr*>(*ad));
        memcpy(request + 2, &sa->sin_port, 2);
        memcpy(request + 4, &sa->sin_addr, 4);
    }
    memcpy(request + 8, userid.data(), userid.size());
    request[8 + userid.size()] = 0;
    m_socks4_state = 0;
    // The request goes ahead of anything queued for the destination, which waits for the grant.
    m_socks4_request.assign(request, userid.size() + kSocks4Header);
    WriteSocks4Request();
}

// Sends what is left of the request, with write interest on while bytes remain; the Lost check
// stops here when a failed write has already disconnected the socket.
void TcpSocket::WriteSocks4Request() {
    if (!m_socks4_request.empty()) {
        const int n = TryWrite(m_socks4_request.data(), m_socks4_request.size());
        if (n > 0) m_socks4_request.erase(0, static_cast<size_t>(n));
        if (Lost()) return;
    }
    bool br = false, bw = false, bx = false;
    Handler().Get(GetSocket(), br, bw, bx);
    Set(br, !m_socks4_request.empty(), true);
}

// With try-direct on, the socket is marked for a client connection retry; otherwise connecting
// ends and the socket closes with OnConnectFailed.
void TcpSocket::OnSocks4ConnectFailed() {
    Handler().LogError(this, "OnSocks4ConnectFailed", 0,
                       "connection to socks4 server failed, trying direct connection", LOG_LEVEL_WARNING);
    if (Handler().Socks4TryDirect()) {
        SetRetryClientConnect();
        return;
    }
    SetConnecting(false);
    SetCloseAndDelete();
    OnConnectFailed();
}

// Returns true while the reply is incomplete, which makes OnReadData stop; returns false once it
// is handled, which ends the proxy phase whatever the outcome.
bool TcpSocket::OnSocks4Read() {
    if (m_socks4_state < static_cast<int>(sizeof(m_socks4_reply))) return true;
    SetSocks4(false);
    const unsigned char code = m_socks4_reply[1];
    switch (code) {
        case kSocks4Granted:
            Handler().LogError(this, "OnSocks4Read", 0, "Connection established", LOG_LEVEL_INFO);
            // What was sent before the grant goes first, as on a direct connect.
            if (GetOutputLength() > 0) OnWrite();
            OnConnect();
            break;
        case 91:
        case 92:
        case 93:
            Handler().LogError(this, "OnSocks4Read", code, "socks4 server reports connect failed",
                               LOG_LEVEL_FATAL);
            SetConnecting(false);
            // No connection to the destination: nothing queued can be delivered.
            SetFlushBeforeClose(false);
            SetCloseAndDelete();
            OnConnectFailed();
            break;
        default:
            Handler().LogError(this, "OnSocks4Read", code, "socks4 server unrecognized response",
                               LOG_LEVEL_FATAL);
            SetFlushBeforeClose(false);
            SetCloseAndDelete();
            break;
    }
    return false;
}

// --- TLS ----------------------------------------------------------------------------------------

namespace {

// Contexts allow partial writes from moving buffers (queued output is retried from its block, not
// from the caller's buffer) and never retry inside a call, so a TLS socket never blocks the loop.
void PrepareContext(SSL_CTX* ctx) {
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_clear_mode(ctx, SSL_MODE_AUTO_RETRY);
    // A peer that closes without a TLS goodbye has closed all the same.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
}

}  // namespace

// A function-local static: the OpenSSL initializer is built on the first call from any socket and
// lives until exit.
SSLInitializer& TcpSocket::SSLInit() {
    static SSLInitializer init;
    return init;
}

// Every client socket that does not choose a context shares the one named by the empty string.
void TcpSocket::InitSSLClient() {
    SMutexLock lock(sSSLMutex);
    InitializeContext("", TLS_method());
}

void TcpSocket::InitSSLServer() {
    Handler().LogError(this, "InitSSLServer", 0, "You MUST implement your own InitSSLServer method",
                       LOG_LEVEL_FATAL);
    SetCloseAndDelete();
}

// Client contexts are shared by name: the first socket creates and prepares one, later sockets
// reuse it, and the method then plays no part. A failed creation leaves m_ssl_ctx null, which
// OnSSLConnect turns into a failed socket.
void TcpSocket::InitializeContext(const std::string& context, const SSL_METHOD* method) {
    SSLInit();
    static Mutex client_mutex;
    Lock lock(client_mutex);
    auto it = m_client_contexts.find(context);
    if (it != m_client_contexts.end()) {
        m_ssl_ctx = it->second;
        return;
    }
    m_ssl_ctx = SSL_CTX_new(method ? method : TLS_method());
    if (!m_ssl_ctx) return;
    PrepareContext(m_ssl_ctx);
    m_client_contexts[context] = m_ssl_ctx;
}

// The caller holds m_server_ssl_mutex. The session id context is the name, or a fixed text for the
// empty name, cut to SSL_MAX_SID_CTX_LENGTH bytes.
SSL_CTX* TcpSocket::ServerContext(const std::string& context, const SSL_METHOD* method) {
    auto it = m_server_contexts.find(context);
    if (it != m_server_contexts.end()) return it->second;
    SSL_CTX* ctx = SSL_CTX_new(method ? method : TLS_method());
    if (!ctx) return nullptr;
    PrepareContext(ctx);
    const std::string id = context.empty() ? "--empty--" : context;
    SSL_CTX_set_session_id_context(
        ctx, reinterpret_cast<const unsigned char*>(id.data()),
        static_cast<unsigned int>(std::min<size_t>(id.size(), SSL_MAX_SID_CTX_LENGTH)));
    m_server_contexts[context] = ctx;
    return ctx;
}

// Loads the certificate and key into the shared context; failures are only logged, and the context
// stays in use. The password callback reads this socket's m_password through the user data, which
// is set only while the key loads.
void TcpSocket::LoadServerFiles(const std::string& certfile, const std::string& keyfile,
                                const std::string& password) {
    if (SSL_CTX_use_certificate_file(m_ssl_ctx, certfile.c_str(), SSL_FILETYPE_PEM) != 1)
        Handler().LogError(this, "TcpSocket InitializeContext", 0,
                           "Couldn't read certificate file " + certfile, LOG_LEVEL_FATAL);
    m_password = password;
    SSL_CTX_set_default_passwd_cb(m_ssl_ctx, SSL_password_cb);
    SSL_CTX_set_default_passwd_cb_userdata(m_ssl_ctx, static_cast<Socket*>(this));
    if (SSL_CTX_use_PrivateKey_file(m_ssl_ctx, keyfile.c_str(), SSL_FILETYPE_PEM) != 1)
        Handler().LogError(this, "TcpSocket InitializeContext", 0,
                           "Couldn't read private key file " + keyfile, LOG_LEVEL_FATAL);
    // The shared context must not keep pointing at this socket once it is gone.
    SSL_CTX_set_default_passwd_cb_userdata(m_ssl_ctx, nullptr);
    ERR_clear_error();
}

// One file holds both the certificate and the key.
void TcpSocket::InitializeContext(const std::string& context, const std::string& keyfile,
                                  const std::string& password, const SSL_METHOD* method) {
    InitializeContext(context, keyfile, keyfile, password, method);
}

// The lock covers both the lookup and the file loading, so two sockets never load files into the
// same context at once.
void TcpSocket::InitializeContext(const std::string& context, const std::string& certfile,
                                  const std::string& keyfile, const std::string& password,
                                  const SSL_METHOD* method) {
    SSLInit();
    Lock lock(m_server_ssl_mutex);
    m_ssl_ctx = ServerContext(context, method);
    if (!m_ssl_ctx) return;
    LoadServerFiles(certfile, keyfile, password);
}

// Copies the socket's password, with its NUL, into OpenSSL's buffer and returns its length;
// returns 0, which OpenSSL takes as failure, when size is too small. Example: size 8 fits a
// 7-character password but not an 8-character one. Without a socket in the user data, the password
// is empty.
int TcpSocket::SSL_password_cb(char* buf, int size, int, void* userdata) {
    auto* p = userdata ? dynamic_cast<TcpSocket*>(static_cast<Socket*>(userdata)) : nullptr;
    const std::string password = p ? p->GetPassword() : "";
    if (size < static_cast<int>(password.size()) + 1) return 0;
    memcpy(buf, password.c_str(), password.size() + 1);
    return static_cast<int>(password.size());
}

// Logs a warning when no context has been set up, then returns it unchanged.
SSL_CTX* TcpSocket::GetSslContext() {
    if (!m_ssl_ctx)
        Handler().LogError(this, "GetSslContext", 0, "SSL Context is NULL; check InitSSLServer/InitSSLClient",
                           LOG_LEVEL_WARNING);
    return m_ssl_ctx;
}

SSL* TcpSocket::GetSsl() {
    if (!m_ssl)
        Handler().LogError(this, "GetSsl", 0, "SSL is NULL; check InitSSLServer/InitSSLClient",
                           LOG_LEVEL_WARNING);
    return m_ssl;
}

void TcpSocket::FailTls() {
    // Without a TLS session nothing queued may leave: it would go in the clear.
    SetFlushBeforeClose(false);
    SetCloseAndDelete();
}

// A handshake that does not finish at once sets the negotiate flag, so the socket counts as
// negotiating until SSLNegotiate completes it.
void TcpSocket::OnSSLConnect() {
    SetNonblocking(true);
    // A reconnecting socket keeps the context it had; only its connection object is new.
    if (!m_ssl_ctx) InitSSLClient();
    if (!m_ssl_ctx) {
        FailTls();
        return;
    }
    if (!StartTlsSession()) return;
    if (!SSLNegotiate() && !CloseAndDelete()) SetSSLNegotiate();
}

// A socket that already has a context fails. Unless InitSSLServer sets m_ssl_ctx, the socket is
// left to close without flushing. For a server, the handshake itself begins only in SSLNegotiate.
void TcpSocket::OnSSLAccept() {
    SetNonblocking(true);
    if (m_ssl_ctx) {
        FailTls();
        return;
    }
    InitSSLServer();
    SetSSLServer();
    if (!m_ssl_ctx) {
        SetFlushBeforeClose(false);
        return;
    }
    if (!StartTlsSession()) return;
    SetSSLNegotiate();
}

// Replaces any earlier session. BIO_NOCLOSE leaves the descriptor to the socket, and SSL_set_bio
// gives the BIO to the session, which frees it in SSL_free.
bool TcpSocket::StartTlsSession() {
    if (m_ssl) SSL_free(m_ssl);
    m_ssl = SSL_new(m_ssl_ctx);
    if (!m_ssl) {
        FailTls();
        return false;
    }
    m_sbio = BIO_new_socket(GetSocket(), BIO_NOCLOSE);
    if (!m_sbio) {
        FailTls();
        return false;
    }
    SSL_set_bio(m_ssl, m_sbio, m_sbio);
    return true;
}

// One handshake step, repeated while negotiating. Want-read waits for read readiness only, and
// want-write for both; any other failure, including r of 0, closes the socket without flushing and
// calls the failed callback, logging code 0 or -1.
bool TcpSocket::SSLNegotiate() {
    if (!m_ssl) return false;
    const bool server = IsSSLServer();
    const char* text = server ? "SSLNegotiate/SSL_accept" : "SSLNegotiate/SSL_connect";
    ERR_clear_error();
    const int r = server ? SSL_accept(m_ssl) : SSL_connect(m_ssl);
    if (r > 0) {
        // The descriptor stays non-blocking: a peer that stops inside a record must not freeze
        // the loop; reads and writes retry on want-read and want-write instead.
        SetSSLNegotiate(false);
        SetConnected();
        Set(!IsDisableRead(), m_obuf_top != nullptr, true);
        Handler().LogError(this, text, 0, "Connection established", LOG_LEVEL_INFO);
        // Output queued during the handshake goes ahead of the connect or accept callback.
        if (m_obuf_top) OnWrite();
        if (server)
            OnAccept();
        else if (IsReconnect())
            OnReconnect();
        else
            OnConnect();
        return true;
    }
    int code = 0;
    if (r < 0) {
        const int err = SSL_get_error(m_ssl, r);
        if (err == SSL_ERROR_WANT_READ) {
            Set(true, false, true);
            return false;
        }
        if (err == SSL_ERROR_WANT_WRITE) {
            Set(true, true, true);
            return false;
        }
        code = -1;
    }
    Handler().LogError(this, text, code, "Connection failed", LOG_LEVEL_INFO);
    SetSSLNegotiate(false);
    FailTls();
    if (server)
        OnSSLAcceptFailed();
    else
        OnSSLConnectFailed();
    return false;
}
