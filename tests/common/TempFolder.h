#pragma once
// A folder of its own under the system's temporary folder, removed with everything in it when
// the object goes: folders a test left without permissions and paths beyond PATH_MAX too, and
// never what a link inside points to. Its path holds no link, so that tests can compare it with
// paths the code resolved.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTempFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // The folder's path, without a trailing "/".
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    // Writes the file, creating its folders; returns its path.
    std::string Write(const std::string& relative, std::string_view bytes) const;
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    // Creates the folder and its parents; returns its path.
    std::string MakeDirectory(const std::string& relative) const;

private:
    std::string root_;
};
