#pragma once

#include <mutex>

// Held around every libsndfile call that can write the library's process-wide state.
//
// When an open fails, libsndfile copies its parse log and its last error into static buffers
// shared by the whole process (what sf_strerror (nullptr) reports), so two opens at once, in two
// instances or in a drop beside a restore, write the same bytes. Its maintainers document opening
// as not thread-safe for this reason. Reading and writing open files touch only their own handle,
// so decoding goes on in parallel: only the open is serialised.
class SndfileOpenLock
{
public:
    SndfileOpenLock();
    ~SndfileOpenLock();

private:
    std::lock_guard<std::mutex> held;

    SndfileOpenLock (const SndfileOpenLock&) = delete;
    SndfileOpenLock& operator= (const SndfileOpenLock&) = delete;
};
