/*
 * Turns AJP13 packets from a web server into an HttpRequest for OnRequest, and sends the
 * HttpResponse given to Respond back as AJP13 packets. OnHeader vets each packet's id and length.
 * OnPacket then routes each packet by its type, except while m_in_body is set, when every packet
 * goes to ReceiveBody until the body is complete. Execute sets m_responding and calls OnRequest.
 * Respond sends the headers packet, and OnTransferLimit then streams the response file as body
 * chunks and ends with an end-response packet. Faults go through Abort or Refuse, and both close
 * the connection.
 */
#include "sockets/protocols/Ajp13Socket.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>

#include "sockets/IFile.h"
#include "sockets/protocols/HTTPSocket.h"

namespace {

// Message type codes: the first payload byte of incoming typed packets, and the first byte written
// in outgoing ones.
constexpr int kForwardRequest = 2;
constexpr int kSendBodyChunk = 3;
constexpr int kSendHeaders = 4;
constexpr int kEndResponse = 5;
constexpr int kGetBodyChunk = 6;
constexpr int kCPong = 9;
constexpr int kCPing = 10;
constexpr int kIgnoredTypes[] = {7, 8};  // shutdown, ping: no reply
// A header name whose first byte is kCodedName is read as a two-byte code looked up in
// Tables().Header; any other first byte starts a string name.
constexpr int kCodedName = 0xA0;
// kAttributeName introduces an attribute with a string name; any other code is looked up in
// Tables().Attribute, and kAttributesEnd stops the list.
constexpr int kAttributeName = 10;
constexpr int kAttributesEnd = 0xFF;
// Written in place of a header name for each cookie in Respond.
constexpr int kSetCookie = 0xA007;

}  // namespace

Ajp13Socket::Ajp13Socket(ISocketHandler& handler) : AjpBaseSocket(handler), m_res("HTTP/1.0") {}

void Ajp13Socket::Abort(const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    // vsnprintf cuts the message to 255 characters plus the terminator instead of overrunning
    // text.
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::string reason = text;
    // The formats end in a newline, which would leave a blank at the end of the log entry, so it
    // is dropped.
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    Handler().LogError(this, "Ajp13Socket", 0, reason, LOG_LEVEL_ERROR);
    SetCloseAndDelete();
}

// Sends a complete response without a body: a headers packet and an end-response packet.
void Ajp13Socket::Refuse(int status, const char* text) {
    PacketWriter head;
    head.put_byte(kSendHeaders);
    head.put_integer(status);
    head.put_string(text);
    // One header follows, Content-Length: 0, given by its table code.
    head.put_integer(1);
    head.put_integer(Tables().ResponseHeader.at("content-length"));
    head.put_string("0");
    SendPacket(head);
    // Not to be reused: the rest of the body may still be on its way.
    PacketWriter end;
    end.put_byte(kEndResponse);
    end.put_boolean(false);
    SendPacket(end);
    // Cleared so that no packet arriving before the close is taken as body data.
    m_in_body = false;
    SetCloseAndDelete();
}

// The casts read both shorts as unsigned, so a length such as 0x9000 compares as 36864 rather than
// as a negative number that would pass the check.
void Ajp13Socket::OnHeader(short id, short length) {
    if (static_cast<unsigned short>(id) != 0x1234)
        return Abort("ABORT: bad packet id: %x\n", static_cast<unsigned short>(id));
    if (static_cast<unsigned short>(length) > kMaxPayload)
        return Abort("ABORT: packet length %d does not fit the buffer\n",
                     static_cast<unsigned short>(length));
}

void Ajp13Socket::SendPacket(PacketWriter& out) {
    size_t n;
    // Finish sets n to the size of the bytes it returns, and SendBuf queues them as they are.
    const char* p = out.Finish(n);
    SendBuf(p, n);
}

void Ajp13Socket::OnPacket(const char* buf, size_t length) {
    // Body packets carry no type byte, only a length, so the flag decides their route and not
    // buf[0].
    if (m_in_body) return ReceiveBody(buf, length);
    // An empty body packet after the body has ended answers an ask that crossed a packet the web
    // server sent unasked; it carries nothing.
    if (length == 0 || (length == 2 && buf[0] == 0 && buf[1] == 0)) return;
    // The byte is read unsigned, so values above 127 print as 0x80 to 0xff in the abort message.
    const int type = static_cast<unsigned char>(buf[0]);
    if (type == kForwardRequest) return ReceiveForwardRequest(buf, length);
    if (type == kCPing) {
        PacketWriter out;
        out.put_byte(kCPong);
        return SendPacket(out);
    }
    // The listed types are dropped without a reply; any other unknown type aborts.
    for (int ignored : kIgnoredTypes)
        if (type == ignored) return;
    Abort("Unknown packet type: 0x%02x\n", type);
}

void Ajp13Socket::ReceiveForwardRequest(const char* buf, size_t length) {
    // m_req and m_res still belong to the response in progress, so a new request now would
    // overwrite them.
    if (m_responding) return Abort("Forward request while a response is being sent\n");
    const Initializer& tables = Tables();
    // Each forward request starts from nothing.
    m_req.Reset();
    PacketReader in(buf, length);
    // Skips the type byte. A method code missing from the table becomes its decimal text, e.g. 99
    // becomes "99".
    in.get_byte();
    const int method = in.get_byte();
    auto it = tables.Method.find(method);
    m_req.SetHttpMethod(it != tables.Method.end() ? it->second : std::to_string(method));
    // The fields are packed in this fixed order; reading one out of turn would shift every field
    // after it.
    m_req.SetHttpVersion(in.get_string());
    m_req.SetUri(in.get_string());
    m_req.SetRemoteAddr(in.get_string());
    m_req.SetRemoteHost(in.get_string());
    m_req.SetServerName(in.get_string());
    m_req.SetServerPort(in.get_integer());
    m_req.SetIsSsl(in.get_boolean());
    const int headers = in.get_integer();
    // Stopping on Overrun keeps a header count larger than the packet can hold from reading past
    // it; the overrun is reported after the attributes.
    for (int i = 0; i < headers && !in.Overrun(); ++i) {
        std::string name;
        if (in.peek_byte() == kCodedName) {
            const int code = in.get_integer();
            auto h = tables.Header.find(code);
            if (h != tables.Header.end())
                name = h->second;
            else
                Abort("Unknown header key value: %x\n", code);
        } else {
            name = in.get_string();
        }
        const std::string value = in.get_string();
        // Cookie and Cookie2 are matched case-insensitively and go to AddCookie; an empty name,
        // left by an unknown code, is dropped.
        if (strcasecmp(name.c_str(), "cookie") == 0 || strcasecmp(name.c_str(), "cookie2") == 0)
            m_req.AddCookie(value);
        else if (!name.empty())
            m_req.SetHeader(name, value);
    }
    for (int code = in.get_byte(); code != kAttributesEnd && !in.Overrun(); code = in.get_byte()) {
        std::string name;
        if (code == kAttributeName) {
            name = in.get_string();
        } else {
            auto a = tables.Attribute.find(code);
            if (a != tables.Attribute.end())
                name = a->second;
            else
                Abort("Unknown attribute key: 0x%02x\n", code);
        }
        const std::string value = in.get_string();
        if (!name.empty()) m_req.SetAttribute(name, value);
    }
    if (in.Overrun())
        return Abort("Forward request runs past its packet of %d bytes\n", static_cast<int>(length));
    // The Abort calls inside the loops do not return from this method, so a socket already closing
    // is caught here before the body or Execute.
    if (CloseAndDelete()) return;
    uint64_t body = 0;
    const std::string& text = m_req.Header("content-length");
    // An absent content-length leaves body at 0. A value with a non-digit, or one above 64 bits,
    // aborts.
    if (!text.empty() && !HTTPSocket::ParseContentLength(text, body))
        return Abort("Bad content-length in forward request\n");
    // The 413 goes out before any byte of the body is read.
    if (body > m_max_body) return RefuseBody();
    m_body_size_left = body;
    if (m_body_size_left) {
        // The web server sends the first body packet unasked.
        m_in_body = true;
        m_body_length_known = true;
        m_req.InitBody(static_cast<size_t>(body));
        return;
    }
    // Taken only when Content-Length is absent and Transfer-Encoding has any value; the value
    // itself is not examined.
    if (text.empty() && !m_req.Header("transfer-encoding").empty()) {
        // A chunked request: the web server waits to be asked for each packet of its body.
        m_in_body = true;
        m_body_length_known = false;
        m_req.InitBody(0);
        return AskForBody();
    }
    Execute();
}

void Ajp13Socket::RefuseBody() {
    Handler().LogError(this, "Ajp13Socket", 413,
                       "request body of more than " + std::to_string(m_max_body) + " bytes",
                       LOG_LEVEL_WARNING);
    Refuse(413, "Payload Too Large");
}

// Sends a get-body-chunk packet. ReceiveBody sends one after each chunk that does not end the
// body.
void Ajp13Socket::AskForBody() {
    PacketWriter out;
    out.put_byte(kGetBodyChunk);
    out.put_integer(1000);
    SendPacket(out);
}

void Ajp13Socket::ReceiveBody(const char* buf, size_t length) {
    // An empty packet has either no payload or a data length of 0.
    if (length == 1) return Abort("Body packet of %d bytes\n", static_cast<int>(length));
    // The payload is a two-byte big-endian length followed by that many data bytes; e.g. payload
    // 00 05 plus five bytes gives declared 5 and length 7, which matches.
    const size_t declared = length == 0 ? 0
                                        : static_cast<size_t>(static_cast<unsigned char>(buf[0]) << 8 |
                                                              static_cast<unsigned char>(buf[1]));
    if (length > 0 && declared != length - 2)
        return Abort("Body chunk length %d differs from its packet\n", static_cast<int>(declared));
    if (declared == 0) {
        // Before the announced length it is a body cut short; without one it ends the body.
        if (m_body_length_known)
            return Abort("Body ended %d bytes early\n", static_cast<int>(m_body_size_left));
        m_in_body = false;
        m_req.CloseBody();
        return Execute();
    }
    // With a known length, a chunk beyond what is left aborts. Without one, the running total is
    // held to m_max_body: with the default 1048576, a chunk of 1000 bytes arriving at BodySize
    // 1048000 is refused.
    if (m_body_length_known && declared > m_body_size_left)
        return Abort("More body data received than expected\n");
    if (!m_body_length_known && m_req.BodySize() + declared > m_max_body) return RefuseBody();
    m_req.Write(buf + 2, declared);
    // Only a body of known length can end here. One of unknown length ends with an empty packet,
    // so after each chunk the next one is asked for.
    if (m_body_length_known) {
        m_body_size_left -= declared;
        if (m_body_size_left == 0) {
            m_in_body = false;
            m_req.CloseBody();
            return Execute();
        }
    }
    AskForBody();
}

void Ajp13Socket::Execute() {
    m_req.ParseBody();
    // Set before OnRequest, so a Respond call made from inside OnRequest is accepted.
    m_responding = true;
    OnRequest(m_req);
}

void Ajp13Socket::Respond(const HttpResponse& response) {
    // One response per request: a second one would overwrite the first mid-stream.
    if (!m_responding || m_response_started || CloseAndDelete()) return;
    m_response_started = true;
    m_res = response;
    // A content length of zero is taken as unset and replaced by the size of the file.
    if (m_res.ContentLength() == 0) m_res.SetContentLength(static_cast<long>(m_res.GetFile().size()));
    const Initializer& tables = Tables();
    PacketWriter out;
    out.put_byte(kSendHeaders);
    out.put_integer(m_res.HttpStatusCode());
    out.put_string(m_res.HttpStatusMsg());
    const std::list<std::string> cookies = m_res.CookieNames();
    // The count includes one header for each cookie, since each cookie goes out as its own
    // Set-Cookie entry.
    out.put_integer(static_cast<int>(m_res.Headers().size() + cookies.size()));
    for (const auto& [name, value] : m_res.Headers()) {
        // Names found in the table go as their code, and all others go as strings.
        auto it = tables.ResponseHeader.find(name);
        if (it != tables.ResponseHeader.end())
            out.put_integer(it->second);
        else
            out.put_string(name);
        out.put_string(value);
    }
    for (const std::string& name : cookies) {
        out.put_integer(kSetCookie);
        out.put_string(m_res.Cookie(name));
    }
    if (out.Overflow()) {
        // Nothing of it can go out: the front end gets a 500 of ours (without one it would answer
        // 503, as if the container were down), and the application and the log hear why.
        m_responding = false;
        m_response_started = false;
        const std::string reason = "response headers do not fit in a packet";
        Handler().LogError(this, "Ajp13Socket::Respond", m_res.HttpStatusCode(), reason, LOG_LEVEL_ERROR);
        Refuse(500, "Internal Server Error");
        OnResponseFailed(reason);
        return;
    }
    SendPacket(out);
    // Starts the body at once instead of waiting for the output queue to drain.
    OnTransferLimit();
}

// Reads the file in pieces of kBodyPiece bytes while under kTransferQueue bytes are queued. It
// leaves with SetTransferLimit(1) set, so a later call continues the file.
void Ajp13Socket::OnTransferLimit() {
    if (!m_responding) return;
    // Rearmed on each call, so a reader that keeps draining the queue is not timed out.
    ArmTimeout(kIdleTimeout);
    char buf[kBodyPiece];
    while (GetOutputLength() < kTransferQueue && !CloseAndDelete()) {
        const size_t got = m_res.GetFile().fread(buf, 1, sizeof(buf));
        // At end of file the flags are cleared so the next forward request is accepted, and the
        // transfer limit is dropped.
        if (got == 0) {
            PacketWriter out;
            out.put_byte(kEndResponse);
            out.put_boolean(false);
            SendPacket(out);
            m_res.GetFile().fclose();
            m_responding = false;
            m_response_started = false;
            SetTransferLimit(0);
            OnResponseComplete();
            return;
        }
        // The data ends in a zero byte, as a string does; web servers check it is there.
        PacketWriter out;
        out.put_byte(kSendBodyChunk);
        // The length counts only the data and not the closing zero byte; e.g. 8100 bytes go out as
        // length 8100 followed by 8101 bytes.
        out.put_integer(static_cast<int>(got));
        out.put_bytes(buf, got);
        out.put_byte(0);
        SendPacket(out);
    }
    SetTransferLimit(1);
}
