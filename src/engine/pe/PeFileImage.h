#pragma once
// A PE image read from a file of its own, opened by path.

#include <string>

#include "engine/FileStream.h"
#include "engine/pe/PeImage.h"

class CPeFileImage : public CPeImage {
public:
    CPeFileImage();
    ~CPeFileImage() override;

    // Opens the file and parses it; the file stays open until the next OpenFile or the end
    // of the image, so that resources can be read from it afterwards.
    bool OpenFile(const std::string& path);
    const std::string& GetPath() const { return path_; }
    CFileStream& GetFileStream() { return file_; }

private:
    CFileStream file_;
    std::string path_;
};
