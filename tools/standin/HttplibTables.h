#pragma once

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace standin {

// cpp-httplib fills some tables the first time it parses a request (the
// methods it knows, the pattern of a Range header), behind a guard it checks
// with its own atomic load. Filled by one worker thread and read by another,
// they look unordered to ThreadSanitizer, which cannot see that load. One
// request parsed here, before a server starts its workers, fills them on
// this thread instead.
inline void fillHttplibTables() {
    class OneRequest : public httplib::Stream {
    public:
        bool is_readable() const override { return true; }
        bool is_writable() const override { return true; }
        ssize_t read(char* ptr, size_t size) override {
            const size_t count = std::min(size, request_.size() - offset_);
            std::memcpy(ptr, request_.data() + offset_, count);
            offset_ += count;
            return static_cast<ssize_t>(count);
        }
        ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
        void get_remote_ip_and_port(std::string& ip, int& port) const override {
            ip = "127.0.0.1";
            port = 0;
        }
        void get_local_ip_and_port(std::string& ip, int& port) const override {
            get_remote_ip_and_port(ip, port);
        }
        socket_t socket() const override { return INVALID_SOCKET; }

    private:
        const std::string request_ = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-0\r\n\r\n";
        size_t offset_ = 0;
    };
    struct Parser : httplib::Server {
        void parse(httplib::Stream& stream) {
            bool closed = false;
            process_request(stream, true, closed, nullptr);
        }
    };
    OneRequest request;
    Parser().parse(request);
}

}  // namespace standin
