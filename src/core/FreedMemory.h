#pragma once

namespace kt9 {

// Hands the heap's free pages back to the system. Starting a window frees
// much of what it allocated (fonts, the style, the first frame) in places the
// allocator keeps for later; a long-running program that is idle from then
// on never needs them. Linux: glibc's malloc_trim. Windows: the C runtime's
// _heapmin.
void returnFreedMemory();

} // namespace kt9
