#pragma once
// A real HTTP server on 127.0.0.1 for the update check's tests: it accepts connections on a
// port of its own, reads each request up to its blank line, remembers it, and answers with the
// bytes it was given (status line, headers and body, exactly as they go on the wire), then
// closes the connection. Silent, it reads the request and never answers, until it is stopped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLoopbackHttpServer {
public:
    // answer: the whole response; silent: never answer.
    explicit CLoopbackHttpServer(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent)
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
            } else {
                for (std::size_t done = 0; done < answer_.size();) {
                    const ssize_t wrote = send(connection, answer_.data() + done, answer_.size() - done, MSG_NOSIGNAL);
                    if (wrote <= 0)
                        break;
                    done += static_cast<std::size_t>(wrote);
                }
            }
            close(connection);
        }
    }

    const std::string answer_;
    const bool silent_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
};
