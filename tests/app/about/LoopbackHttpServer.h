#pragma once
// A real HTTP server on 127.0.0.1 for the update check's tests: it accepts connections on a
// port of its own, reads each request up to its blank line, remembers it, and answers with the
// bytes it was given (status line, headers and body, exactly as they go on the wire), then
// closes the connection. Silent, it reads the request and never answers, until it is stopped.
// Streamed, it makes a long or endless answer while sending it, never holding more than one
// piece of it, at the pace it is given; it stops when the client goes away, when it is
// stopped, or at its own bounds (kStreamBytesBound bytes, kStreamSecondsBound seconds).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLoopbackHttpServer {
public:
    static constexpr uint64_t kEndless = UINT64_MAX;
    static constexpr uint64_t kStreamBytesBound = uint64_t(64) << 30;
    static constexpr int kStreamSecondsBound = 120;

    // An answer made while it is sent: the status line and headers, then `start` and filler
    // bytes up to bodyBytes (kEndless: until the client or a bound ends it), in pieces of
    // `piece` bytes with `pause` after each.
    struct Stream {
        std::string head;
        std::string start;
        uint64_t bodyBytes = kEndless;
        std::size_t piece = 65536;
        std::chrono::milliseconds pause{0};
    };
    // A 200 answer whose body of bodyBytes begins with start: announced with its length, or
    // (for kEndless) ended by closing the connection.
    static Stream StreamedBody(std::string start, uint64_t bodyBytes, std::size_t piece = 65536,
                               std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        if (bodyBytes != kEndless)
            head += "Content-Length: " + std::to_string(bodyBytes) + "\r\n";
        return {head + "\r\n", std::move(start), bodyBytes, piece, pause};
    }

    // answer: the whole response; silent: never answer.
    explicit CLoopbackHttpServer(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent)
    {
        Listen();
    }
    explicit CLoopbackHttpServer(Stream stream) : silent_(false), stream_(std::move(stream)), streamed_(true)
    {
        Listen();
    }
    ~CLoopbackHttpServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
    CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

    // The body bytes a streamed answer has sent so far, over every connection.
    uint64_t BodyBytesSent() const { return bodySent_; }

private:
    void Listen()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

public:
    bool IsListening() const { return port_ != 0; }
    // "http://127.0.0.1:<port>"
    std::string Host() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

    // A port on which nobody listens: one that was just bound and released again.
    static std::string RefusingHost()
    {
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        close(probe);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

    // A response with the body, announcing its length or not, or sent in chunks of `chunk` bytes.
    enum class Framing { ContentLength, ConnectionClose, Chunked };
    static std::string Response(int status, const std::string& body, Framing framing = Framing::ContentLength,
                                std::size_t chunk = 7)
    {
        std::string response = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                               "\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        if (framing == Framing::ContentLength)
            return response + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (framing == Framing::ConnectionClose)
            return response + "\r\n" + body;
        response += "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += chunk) {
            const std::string piece = body.substr(at, chunk);
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            response += size + piece + "\r\n";
        }
        return response + "0\r\n\r\n";
    }

private:
    bool Wait(int descriptor)
    {
        pollfd entry{descriptor, POLLIN, 0};
        while (!stop_) {
            if (poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }

    // Gives up when the client stops reading (it may hold the connection open without a read)
    // until the server is stopped or the streaming bound has passed.
    bool SendAll(int connection, const char* data, std::size_t size,
                 std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max())
    {
        for (std::size_t done = 0; done < size;) {
            pollfd entry{connection, POLLOUT, 0};
            if (poll(&entry, 1, 20) <= 0) {
                if (stop_ || std::chrono::steady_clock::now() >= end)
                    return false;
                continue;
            }
            const ssize_t wrote = send(connection, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote <= 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (wrote > 0)
                done += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    void SendStream(int connection)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStreamSecondsBound);
        if (!SendAll(connection, stream_.head.data(), stream_.head.size(), end))
            return;
        const uint64_t total = std::min(stream_.bodyBytes, kStreamBytesBound);
        std::string piece;
        for (uint64_t at = 0; at < total && !stop_ && std::chrono::steady_clock::now() < end;) {
            const std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(stream_.piece, total - at));
            piece.assign(size, 'x');
            if (at < stream_.start.size())
                piece.replace(0, std::min<std::size_t>(size, stream_.start.size() - at),
                              stream_.start.substr(static_cast<std::size_t>(at), size));
            if (!SendAll(connection, piece.data(), piece.size(), end))
                return;
            at += size;
            bodySent_ += size;
            if (stream_.pause.count() > 0)
                std::this_thread::sleep_for(stream_.pause);
        }
    }

    void Serve()
    {
        while (Wait(listener_)) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos && Wait(connection)) {
                const ssize_t got = read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(request);
            }
            if (silent_) {
                while (!stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else if (streamed_) {
                SendStream(connection);
            } else {
                SendAll(connection, answer_.data(), answer_.size());
            }
            close(connection);
        }
    }

    const std::string answer_;
    const bool silent_;
    const Stream stream_;
    const bool streamed_ = false;
    std::atomic<uint64_t> bodySent_{0};
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
};
