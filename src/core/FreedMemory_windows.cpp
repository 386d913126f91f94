/*
 * Windows side of returnFreedMemory; the result of _heapmin is ignored.
 */
#include "FreedMemory.h"

#include <malloc.h>

namespace kt9 {

void returnFreedMemory() {
    ::_heapmin();
}

} // namespace kt9
