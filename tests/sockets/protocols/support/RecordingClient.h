// An HTTP client socket of any kind that writes down how its exchange ended: each OnContent, the
// outcome and the head then, every body byte that passed through OnData, and what the socket's own
// buffer held at the end.
#pragma once

#include <cstdint>
#include <string>

struct Outcome {
    int contents = 0;
    bool failed = false;
    size_t pos = 0;
    size_t length = 0;  // the Content-Length the head named
    std::string body;
    std::string kept;     // what the socket's buffer holds when it reports
    size_t capacity = 0;  // the memory that buffer holds then
    std::string head;
    uint64_t writes = 0;  // the socket's writes when its answer had come
};

template <class Base>
class Recording : public Base {
public:
    template <class... Args>
    explicit Recording(Outcome* out, Args&&... args) : Base(args...), m_out(out) {}
    void OnContent() override {
        ++m_out->contents;
        m_out->failed = this->Failed();
        m_out->pos = this->GetPos();
        m_out->length = this->GetContentLength();
        m_out->head = this->GetContent();
        m_out->writes = this->GetWriteCount();
        m_out->capacity = this->BufferCapacityForTests();
        if (const unsigned char* data = this->GetDataPtr())
            m_out->kept.assign(reinterpret_cast<const char*>(data), this->GetPos());
    }
    void OnData(const char* buf, size_t len) override {
        Base::OnData(buf, len);
        m_out->body.append(buf, len);
    }

protected:
    Outcome* m_out;
};
