/*
 * Binds a file stream the image owns to the base parser, closing any earlier file first.
 */
#include "engine/pe/PeFileImage.h"

CPeFileImage::CPeFileImage() = default;

CPeFileImage::~CPeFileImage()
{
    file_.Close();
}

bool CPeFileImage::OpenFile(const std::string& path)
{
    file_.Close();
    path_.clear();
    if (!file_.SetPath(path) || !file_.Open())
        return false;
    path_ = path;
    SetStream(&file_);
    return Parse();
}
