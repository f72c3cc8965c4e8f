#include "support/Descriptor.h"

#include <unistd.h>

void CDescriptor::Reset(int fd) noexcept
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}
