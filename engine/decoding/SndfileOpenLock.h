#pragma once

#include <mutex>

// Held around every libsndfile call that writes the library's process-wide state, and only for
// that call.
//
// libsndfile keeps its last error and parse log in globals (what sf_strerror and sf_command's
// SFC_GET_LOG_INFO report when given no handle): every open clears them first, and an open that
// fails copies its error and its whole parse log into them, so two opens at once, in two
// instances or in a drop beside a restore, write the same bytes. The AIFF IMA ADPCM decoder also
// counts the blocks it decodes in a static, so reads and seeks of such files are held too. Reads,
// seeks and closes of other open files touch only their own handle: they run in parallel.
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
