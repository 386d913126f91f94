#include "FreedMemory.h"

#include <malloc.h>

namespace kt9 {

void returnFreedMemory() {
    // The free chunks in the middle of the heap too, not only at its top.
    ::malloc_trim(0);
}

} // namespace kt9
