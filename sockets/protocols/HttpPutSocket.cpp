/*
 * Sends one file as the body of an HTTP PUT: SetFile measures it before the connection, OnConnect
 * queues it and sends the head, and OnTransferLimit pumps each further piece of the same queue.
 */
#include "sockets/protocols/HttpPutSocket.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

void HttpPutSocket::SetFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == -1) {
        Handler().LogError(this, "SetFile", errno, strerror(errno), LOG_LEVEL_FATAL);
        SetCloseAndDelete();
        return;
    }
    put_file = path;
    put_length = static_cast<uint64_t>(st.st_size);
}

void HttpPutSocket::OnConnect() {
    // AddFile measures the opened file again into put_length, so the Content-length header matches
    // the bytes actually queued even if the file changed after SetFile.
    if (!m_upload.AddFile(put_file, put_length))
        return Abort("OnConnect", errno, strerror(errno), LOG_LEVEL_FATAL);
    SetMethod("PUT");
    SetHttpVersion("HTTP/1.1");
    AddResponseHeader("Host", HostHeader());
    AddResponseHeader("Content-type", put_content_type);
    AddResponseHeader("Content-length", std::to_string(put_length));
    AddResponseHeader("User-agent", MyUseragent());
    SendRequest();
    OnTransferLimit();
}

void HttpPutSocket::OnTransferLimit() {
    SendUpload(m_upload);
}
