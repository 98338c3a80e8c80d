#pragma once

#include <cstddef>

// The bytes of heap blocks handed out and not yet freed in the whole process, small blocks and
// large ones (which the C library maps alone) alike, from the C library's allocator or, in
// sanitizer builds, from the sanitizer's.
std::size_t heapBytesInUse();
