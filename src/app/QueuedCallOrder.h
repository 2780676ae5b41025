#pragma once

// Qt runs a queued call only after it was posted, and a blocking queued call
// returns to its poster only after it ran; it orders them with its own locks.
// Qt is not built with ThreadSanitizer, which cannot see those locks: these
// marks tell it of that order. They do nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

inline void MarkHandOver(void* token)
{
    __tsan_release(token);
}

inline void MarkTakeOver(void* token)
{
    __tsan_acquire(token);
}
#else
inline void MarkHandOver(void*) {}
inline void MarkTakeOver(void*) {}
#endif
