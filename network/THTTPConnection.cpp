/*
 * Runs HTTP/1.0 requests over the inherited TConnection. DoHTTPMethod connects,
 * SendHTTPCommandWithReply sends the request line, the message and a closing CRLF, and
 * WaitResponse reads the status line before ReceiveMessage gathers the rest of the reply into the
 * response's return message. Every request ends in DisconnectQuietly, whether it returned or
 * threw, so the next request always connects again. CheckVersion and SendMessage both go through
 * DoHTTPMethod, and they share fReceiveTimeout: CheckVersion shortens it and leaves it short, and
 * SendMessage sets it back.
 */
#include "network/THTTPConnection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/CTextEncoder.h"
#include "core/UStringFunctions.h"
#include "core/streams/TTemporaryFileStream.h"
#include "network/NetworkErrors.h"
#include "network/THTTPSocket.h"
#include "network/THeaderField.h"
#include "network/TTCPBuffer.h"
#include "network/UInternet.h"
#include "network/UThreadUIUpdate.h"
#include "platform/Carbon/FileReference.h"

namespace {

// Transport codes after which one fresh connection is tried.
constexpr bool IsRetryConnectErr(int code) {
    return code >= -3200 && code <= -3100;
}

// The enum value indexes the table directly; a value outside 0 to 3 gives nullptr, which
// DoHTTPMethod turns into kAssertionErr.
const char* MethodName(EHTTPMethod method) {
    static constexpr const char* kNames[] = {"GET", "HEAD", "POST", "PUT"};
    const auto index = static_cast<int>(method);
    return index >= 0 && index < 4 ? kNames[index] : nullptr;
}

}  // namespace

THTTPConnection::THTTPConnection(TJobThread* thread) : TConnection(thread) {
    fReceiveTimeout = kHTTPReceiveTimeout;
}

TSocket* THTTPConnection::CreateSocket() {
    return new THTTPSocket(*this, this, this);
}

int THTTPConnection::Connect(const std::string& host, UInt16 port) {
    // A connection that is already up is reused unless fReconnectNeeded is set, and that flag is
    // cleared as soon as this point is passed.
    if (fHTTPConnected == 1 && !fReconnectNeeded && fSocket && fSocket->IsConnected()) return 0;
    fReconnectNeeded = false;
    int result;
    try {
        result = TConnection::Connect(host, port);
    } catch (int code) {
        if (!IsRetryConnectErr(code)) throw;
        DropConnection();
        TConnection::Connect(host, port);
        throw code;
    }
    // A retry code returned rather than thrown gets one more attempt on a dropped connection, and
    // that attempt's result is what is returned.
    if (IsRetryConnectErr(result)) {
        DropConnection();
        result = TConnection::Connect(host, port);
    }
    if (result != 0) return result;
    // fHTTPConnected becomes 1 only after a connect that returned 0; DropConnection and Disconnect
    // set it back to 0.
    fHTTPConnected = 1;
    fConnected = true;
    return 0;
}

void THTTPConnection::DropConnection() {
    fHTTPConnected = 0;
    TConnection::DropConnection();
    fConnected = false;
}

void THTTPConnection::Disconnect() {
    // Only a connection this class saw succeed is closed gracefully; the drop below runs in every
    // case.
    if (fHTTPConnected) {
        fHTTPConnected = 0;
        try {
            TConnection::Disconnect();
        } catch (...) {
            // The connection is dropped just below whether or not this close went well.
        }
    }
    try {
        DropConnection();
    } catch (...) {
        // Dropping only forgets the connection; a failure here leaves it no less gone.
    }
}

void THTTPConnection::DisconnectQuietly() {
    try {
        Disconnect();
    } catch (...) {
        // Called on the way out of a request, whose own outcome is what the caller hears.
    }
}

void THTTPConnection::RequestResource(const std::string& host, const std::string& path, THTTPMessage& message,
                                      THTTPResponse& response, EHTTPMethod method, UInt16 port) {
    DoHTTPMethod(method, host, path, message, response, port);
}

void THTTPConnection::HGet(const std::string& host, const std::string& path, THTTPMessage& message,
                           THTTPResponse& response, UInt16 port) {
    DoHTTPMethod(EHTTPMethod::kGet, host, path, message, response, port);
}

void THTTPConnection::Head(const std::string& host, const std::string& path, THTTPMessage& message,
                           THTTPResponse& response, UInt16 port) {
    DoHTTPMethod(EHTTPMethod::kHead, host, path, message, response, port);
}

void THTTPConnection::Post(const std::string& host, const std::string& path, THTTPMessage& message,
                           THTTPResponse& response, UInt16 port) {
    DoHTTPMethod(EHTTPMethod::kPost, host, path, message, response, port);
}

void THTTPConnection::Put(const std::string& host, const std::string& path, THTTPMessage& message,
                          THTTPResponse& response, UInt16 port) {
    DoHTTPMethod(EHTTPMethod::kPut, host, path, message, response, port);
}

void THTTPConnection::DoHTTPMethod(EHTTPMethod method, const std::string& host, const std::string& path,
                                   THTTPMessage& message, THTTPResponse& response, UInt16 port) {
    const char* name = MethodName(method);
    // A path must be given, since it becomes the request target between the method name and the
    // version.
    if (!name || path.empty()) throw kAssertionErr;
    if (int error = Connect(host, port)) throw error;
    // For a GET of "/a.html" this gives "GET /a.html HTTP/1.0\r\n".
    const std::string requestLine = std::string(name) + " " + path + " HTTP/1.0\r\n";
    try {
        SendHTTPCommandWithReply(requestLine, message, response);
        const SInt32 status = response.GetStatus();
        // For example, a 404 reply throws a copy of the response, and the catch below still
        // disconnects before rethrowing it.
        if (status < 200 || status > 299) throw THTTPResponse(response);
    } catch (...) {
        DisconnectQuietly();
        throw;
    }
    DisconnectQuietly();
}

void THTTPConnection::SendHTTPCommandWithReply(const std::string& requestLine, THTTPMessage& message,
                                               THTTPResponse& response) {
    response.Reset();
    // A reply to HEAD carries a header but no body, so ReceiveMessage must not wait for
    // Content-Length bytes after it.
    fReplyHasBody = !requestLine.starts_with("HEAD ");
    TDynamicBuffer buffer;
    message.GetMessage(buffer);
    if (!requestLine.empty())
        buffer.PrependBuffer(requestLine.data(), static_cast<SInt32>(requestLine.size()));
    // The trailing CRLF is appended after the message, so the request line comes first and the
    // CRLF last.
    buffer.ConcatenateBuffer("\r\n", 2);
    ResetBuffer();
    SendTDynamicBuffer(&buffer);
    WaitResponse(response);
}

void THTTPConnection::WaitResponse(TResponse& response) {
    auto& http = static_cast<THTTPResponse&>(response);
    try {
        const UInt32 start = Ticks();
        // One extra byte holds the NUL that is written at the returned length, even when the full
        // 513 bytes arrive.
        char line[kStatusLineLength + 1];
        SInt32 length = kStatusLineLength;
        fBuffer.ReceiveReplyLine(line, length, start, fReceiveTimeout);
        line[length] = '\0';
        http.SetResponse(line);
        http.GetReturnMessage().ResetMembers();
        // An empty status line leaves the return message reset and nothing more is read.
        if (length == 0) return;
        // A body is awaited only when the request was not HEAD and the status allows one.
        ReceiveMessage(http.GetReturnMessage(), start, fReplyHasBody && StatusHasBody(http.GetStatus()));
    } catch (int code) {
        // These two codes end the wait silently, and the response keeps whatever was read; every
        // other int code reaches the caller.
        if (code != kNetNoSocketErr && code != kNetReservedErr) throw;
    } catch (...) {
        // Whatever is not a network error code ends the wait; the caller judges what arrived.
    }
}

bool THTTPConnection::StatusHasBody(SInt32 status) {
    // Informational statuses, 204 and 304 have no body, and neither does a status of 0.
    return status >= 200 && status != 204 && status != 304;
}

size_t THTTPConnection::HeaderEnd(std::string_view reply) {
    // A reply that opens with an empty line has an empty header, and its body starts right after
    // that line.
    if (reply.starts_with("\r\n")) return 2;
    if (reply.starts_with("\n")) return 1;
    // Looks for an LF that is followed by an optional CR and then another LF. In "A: b\r\n\r\nXY"
    // the LF at 5 is followed by CR at 6 and LF at 7, so the result is 8, the index of 'X'. The
    // result never exceeds the reply's size.
    for (size_t lf = reply.find('\n'); lf != std::string_view::npos; lf = reply.find('\n', lf + 1)) {
        size_t next = lf + 1;
        if (next < reply.size() && reply[next] == '\r') ++next;
        if (next < reply.size() && reply[next] == '\n') return next + 1;
    }
    return std::string_view::npos;
}

SInt64 THTTPConnection::ContentLength(const std::string& header) {
    THeaderField field;
    if (!UInternet::FindField("Content-Length", header, field)) return -1;
    std::string_view digits = field.GetBody();
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
    // Only 1 to 9 plain digits are accepted, so the largest value is 999,999,999 and no overflow
    // is possible. A sign, an inner blank or a letter gives -1.
    if (digits.empty() || digits.size() > 9) return -1;
    SInt64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The reply is collected both as a string, which is searched for the header end, and as a buffer
// that is handed to the message whole after every chunk.
void THTTPConnection::ReceiveMessage(THTTPMessage& message, UInt32 start, bool bodyExpected) {
    std::string reply;
    TDynamicBuffer pending;
    size_t bodyStart = std::string::npos;
    SInt64 contentLength = -1;
    // The reply is complete once the header end is found and either no body is due or the body
    // holds at least contentLength bytes. With the body starting at 20 and a length of 10, that
    // happens at 30 bytes. Without a length it is never complete, and only a close ends the loop.
    auto complete = [&] {
        if (bodyStart == std::string::npos) return false;
        if (!bodyExpected) return true;
        return contentLength >= 0 && static_cast<SInt64>(reply.size() - bodyStart) >= contentLength;
    };
    while (!complete()) {
        const char* data = nullptr;
        SInt32 count = 0;
        fBuffer.ReceiveReplyData(data, count, start, fReceiveTimeout);
        // A close before the header end, or one without a known length, is returned without error.
        if (count == 0) {
            // Closed: the end of a reply without a length, or one cut short of it.
            if (bodyStart != std::string::npos && contentLength >= 0 && bodyExpected) throw kNetBadReplyErr;
            return;
        }
        // The size is checked before any bytes are appended, so the reply never grows past
        // kDataLimit.
        if (reply.size() + static_cast<size_t>(count) > static_cast<size_t>(TResponse::kDataLimit))
            throw kNetBadReplyErr;
        reply.append(data, static_cast<size_t>(count));
        pending.ConcatenateBuffer(data, count);
        message.SetPartialMessage(pending);
        // The header is parsed once, when its end first appears, and its length is kept for every
        // later chunk.
        if (bodyStart == std::string::npos) {
            bodyStart = HeaderEnd(reply);
            if (bodyStart != std::string::npos) contentLength = ContentLength(reply.substr(0, bodyStart));
        }
    }
}

// Only kind 2 and kind 1 have their own pages; every other kind falls to the default, and
// VersionKey uses the same cases, so a path and its key always match.
const char* THTTPConnection::VersionPath(SInt16 pageKind) {
    switch (pageKind) {
        case kBeatwickVersionPage:
            return "/BEATWICKV.html";
        case 1:
            return "/VLXV.html";
        default:
            return "/PimV.html";
    }
}

const char* THTTPConnection::VersionKey(SInt16 pageKind) {
    switch (pageKind) {
        case kBeatwickVersionPage:
            return "BEATWICKVersion";
        case 1:
            return "VLXVersion";
        default:
            return "QKVersion";
    }
}

SInt16 THTTPConnection::ParseVersionPage(const char* text, const char* key) {
    if (!text || !key) return 0;
    const char* at = std::strstr(text, key);
    if (!at) return 0;
    at += std::strlen(key);
    // The closing quote and the blank after the key; a page that ends there has no number.
    for (int skip = 0; skip < 2; ++skip) {
        if (!*at) return 0;
        ++at;
    }
    // After the two skipped bytes, an optional blank and an optional quote may come before
    // "content=". For Key" content="123" this reads 123, and atoi stops at the closing quote. A
    // value that is not a number gives 0.
    if (*at == ' ') ++at;
    if (*at == '"') ++at;
    static constexpr char kContent[] = "content=";
    if (std::strncmp(at, kContent, sizeof kContent - 1) != 0) return 0;
    at += sizeof kContent - 1;
    if (*at == ' ') ++at;
    if (*at == '"') ++at;
    return static_cast<SInt16>(std::atoi(at));
}

void THTTPConnection::CheckVersion(bool userAsked, SInt16 pageKind) {
    fReceiveTimeout = kVersionReceiveTimeout;
    THTTPMessage message;
    THTTPResponse response;
    DoHTTPMethod(EHTTPMethod::kGet, fServer.host, fServer.Target(VersionPath(pageKind)), message, response,
                 fServer.port);

    // The buffer is one byte longer than the limit and zero-filled, so the text always ends in a
    // NUL; with no body it stays empty and parses as 0.
    char page[kVersionPageLimit + 1] = {};
    std::unique_ptr<TDynamicBuffer> body = response.GetReturnMessage().GetMessageBody();
    if (TStream* stream = body ? body->GetBufferStream() : nullptr) {
        stream->SetMarker(0, kStreamFromStart);
        const SInt32 got = stream->ReadData(page, static_cast<SInt32>(kVersionPageLimit));
        // A negative read count leaves the page empty.
        page[got > 0 ? got : 0] = '\0';
    }
    const SInt16 version = ParseVersionPage(page, VersionKey(pageKind));
    // An asked check always answers: a page without a usable number fails.
    if (version < 1 || version > 999) throw kNetBadReplyErr;
    if (version > kRunningVersion) {
        UIUpdateStruct update;
        UThreadUIUpdate::InitUIUpdateStruct(update);
        // Versions from 200 up are reported as major updates, and lower newer ones as plain newer
        // versions.
        update.SetCode(version >= 200 ? kUpdateMajorVersion : kUpdateNewerVersion);
        update.SetFlag(userAsked ? 1 : 0);
        UThreadUIUpdate::DoUIUpdate(update);
    } else if (userAsked) {
        UIAlertStruct alert;
        InitUIAlertStruct(alert);
        alert.alertNumber = kVersionIsCurrentAlert;
        alert.style = kUIAlertInformational;
        UThreadUIUpdate::DoUIAlert(alert);
    }
}

void THTTPConnection::SendMessage(const char* recipient, const char* subject, const char* text,
                                  SInt32 length) {
    // The version check leaves its short time-out behind.
    fReceiveTimeout = kHTTPReceiveTimeout;
    try {
        PostForm(recipient, subject, text, length);
    } catch (...) {
        // A form that could not go out leaves no idle connection behind.
        DisconnectQuietly();
        throw;
    }
}

void THTTPConnection::PostForm(const char* recipient, const char* subject, const char* text, SInt32 length) {
    // A null value becomes empty, and each value is cut to at most 255 characters.
    auto cString = [](const char* value) { return std::string(value ? value : "").substr(0, 255); };
    // The form's lines are separated by a bare CR.
    std::string form = "Referer: Mirthvane\rConnection: Keep-Alive\rHost: " + fServer.host + "\r";
    form += "&recipient=" + cString(recipient) + "\r&subject=" + cString(subject) + "\r";
    form += "&=";
    // A null text or a length of zero or less gives an empty body; otherwise exactly length bytes
    // are taken.
    const std::string body(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    // Every byte may become a three-byte escape: the block holds the longest text whole.
    const size_t escapedSize = std::max(kEscapedBodySize, 3 * body.size() + 1);
    auto escaped = std::make_unique<char[]>(escapedSize);
    URIEscapeStr(body.c_str(), escaped.get(), escapedSize, " #-@.;\\/:\r");
    form += escaped.get();

    std::string url;
    {
        // The temporary stream and the encoder live in this block until the post has returned or
        // thrown.
        TTemporaryFileStream stream;
        SInt32 count = static_cast<SInt32>(form.size());
        if (OSStatus error = stream.PutBytes(form.data(), count)) throw static_cast<int>(error);
        stream.CloseFile();
        FSRef file;
        char path[4096];
        if (stream.GetFile(file) &&
            FSRefMakePath(&file, reinterpret_cast<UInt8*>(path), sizeof path) == noErr)
            url = FileURLFromPath(path);
        // A file that cannot be turned into a path or URL throws before anything is encoded.
        if (url.empty()) throw kMissingObjectErr;

        CTextEncoder encoder(url);
        encoder.SetTextEncoding(0);
        encoder.PreEncode();
        const SInt32 size = encoder.GetEncodedSize();
        // The vector holds at least one byte, so data() has storage even when the encoded size is
        // 0.
        std::vector<char> encoded(static_cast<size_t>(std::max<SInt32>(size, 1)));
        SInt32 written = 0;
        // The loop stops when no bytes are left, when the buffer is full, or when Encode makes no
        // progress.
        while (encoder.GetBytesLeft() > 0 && written < size) {
            const SInt32 n = encoder.Encode(encoded.data() + written, size - written);
            if (n <= 0) break;
            written += n;
        }
        // A cut body is never posted as if it were the whole form.
        if (encoder.GetBytesLeft() > 0) throw kMissingObjectErr;
        encoder.PostEncode();

        // Only the written bytes are posted, and DoHTTPMethod throws on a non-2xx reply as it does
        // for every request.
        THTTPMessage message;
        message.SetMessageBody(encoded.data(), static_cast<size_t>(written));
        THTTPResponse response;
        DoHTTPMethod(EHTTPMethod::kPost, fServer.host, fServer.Target(kFormMailPath), message, response,
                     fServer.port);
    }
}
