/*
 * Reports the allocator's own count of bytes in use, from the sanitizer runtime or glibc, as
 * chosen at compile time.
 */
#include "HeapInUse.h"

#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define VELLORIA_SANITIZER_HEAP 1
 #endif
#endif

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VELLORIA_SANITIZER_HEAP 1
#endif

#if VELLORIA_SANITIZER_HEAP
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

std::size_t heapBytesInUse()
{
   #if VELLORIA_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = mallinfo2();
    // uordblks leaves out blocks mapped on their own; hblkhd adds them.
    return info.uordblks + info.hblkhd;
   #endif
}
