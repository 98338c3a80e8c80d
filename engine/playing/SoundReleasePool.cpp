#include "engine/playing/SoundReleasePool.h"

namespace
{
    // A voice lets go of its sound when its note ends; checking a few times a second is plenty.
    constexpr int releaseCheckIntervalMs = 250;
}

SoundReleasePool::~SoundReleasePool()
{
    stopTimer();
}

void SoundReleasePool::retire (juce::SynthesiserSound::Ptr sound)
{
    if (sound == nullptr)
        return;

    sounds.add (std::move (sound));

    if (releaseUnused() > 0 && ! isTimerRunning())
        startTimer (releaseCheckIntervalMs);
}

int SoundReleasePool::releaseUnused()
{
    // Once a sound is out of the synthesiser no voice can take a new reference to it, so a count
    // of one (ours) stays one.
    for (int i = sounds.size(); --i >= 0;)
        if (sounds.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            sounds.remove (i);

    return sounds.size();
}

void SoundReleasePool::timerCallback()
{
    if (releaseUnused() == 0)
        stopTimer();
}
