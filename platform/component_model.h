// The platform's component object model as far as the hardware record touches it: interfaces
// that are given back by releasing them, and the per-thread use of the model that is ended
// once it was begun. Nothing on Linux begins it; the stand-in only keeps the shape.
#pragma once

#include <cstdint>

namespace vek::platform {

class ComponentInterface {
 public:
  // Gives back one reference; the interface may be gone afterwards.
  virtual uint32_t Release() = 0;

 protected:
  ~ComponentInterface() = default;
};

// Ends the calling thread's use of the component model.
void EndComponentModelUse();

}  // namespace vek::platform
