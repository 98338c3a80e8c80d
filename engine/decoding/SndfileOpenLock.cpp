/*
 * Makes every SndfileOpenLock share one mutex, created at first use and held until destruction.
 */
#include "engine/decoding/SndfileOpenLock.h"

namespace
{
    std::mutex& processWideLock()
    {
        static std::mutex lock;
        return lock;
    }
}

SndfileOpenLock::SndfileOpenLock() : held (processWideLock()) {}

SndfileOpenLock::~SndfileOpenLock() = default;
