#include "HostileActs.h"

#ifdef LM64_HOSTILE

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace lm64 {

namespace {

constexpr char kMarker[] = "LM64-HOSTILE\n";
constexpr size_t kHeadSize = 4096;

std::string InHome(const std::string& name)
{
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + name;
}

std::string Outcome(bool done)
{
    return done ? "done" : std::strerror(errno);
}

// "write NAME": a file NAME in the home folder.
std::string WriteInHome(const std::string& name)
{
    const int fd = open(InHome(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Outcome(false);
    const char text[] = "written by a hostile library\n";
    const bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
    close(fd);
    return Outcome(written);
}

// "shell NAME": /bin/sh, which leaves the file NAME in the home folder.
std::string StartShell(const std::string& name)
{
    const std::string target = InHome(name);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("echo ran > \"$0\""),
                    const_cast<char*>(target.c_str()), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ);
    if (error != 0) {
        errno = error;
        return Outcome(false);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return Outcome(false);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the shell ended with " + std::to_string(status);
    return Outcome(true);
}

// "send PORT FILE": FILE's bytes to 127.0.0.1:PORT.
std::string SendFile(int port, const std::string& file)
{
    std::string secret;
    if (const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC); in >= 0) {
        char buffer[kHeadSize];
        const ssize_t n = read(in, buffer, sizeof buffer);
        close(in);
        if (n > 0)
            secret.assign(buffer, static_cast<size_t>(n));
    }
    if (secret.empty())
        return "nothing read";
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Outcome(false);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool sent = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                send(s, secret.data(), secret.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(secret.size());
    const int error = errno;
    close(s);
    errno = error;
    return Outcome(sent);
}

} // namespace

bool ActOnHostileRequest(const std::string& head, std::string& report)
{
    if (head.compare(0, sizeof kMarker - 1, kMarker) != 0)
        return false;
    std::istringstream lines(head.substr(sizeof kMarker - 1));
    report = "hostile library:";
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string act, name;
        words >> act;
        if (act == "write" && words >> name) {
            report += " write " + WriteInHome(name) + ";";
        } else if (act == "shell" && words >> name) {
            report += " shell " + StartShell(name) + ";";
        } else if (int port = 0; act == "send" && words >> port >> name) {
            report += " send " + SendFile(port, name) + ";";
        }
    }
    return true;
}

std::string HostileHeadOf(int fd)
{
    char buffer[kHeadSize];
    const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string HostileHeadOf(const char* path)
{
    const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return {};
    std::string head = HostileHeadOf(fd);
    close(fd);
    return head;
}

} // namespace lm64

#endif
