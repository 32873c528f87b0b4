#include "davud/anchored/descriptor.h"

#include <unistd.h>

namespace davud_anchored {

void Descriptor::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace davud_anchored
