/*
 * Gives a test a scratch directory for the lifetime of one object, with a helper that writes bytes
 * into it and returns the path to hand on.
 */
#pragma once
// A folder of its own under the system's temporary folder, removed with everything in it.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class CTempFolder {
public:
    CTempFolder() {
        static std::atomic<int> serial{0};
        // The process id keeps test programs that run at the same time apart, and the counter
        // keeps several folders within one process apart.
        path_ = std::filesystem::temp_directory_path() /
                ("vemorin-pe-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~CTempFolder() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
