// Writers for the framework components that clips animate besides transforms. Kept apart from
// the player so the animation module itself depends on no other module.
#include "framework/anim/animation.h"

namespace fw {

void registerStandardPropertyWriters(PropertyWriters& writers) {
    (void)writers;
}

}  // namespace fw
