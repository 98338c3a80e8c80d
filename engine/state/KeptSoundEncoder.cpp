#include "engine/state/KeptSoundEncoder.h"

#include "engine/playing/SampleSound.h"

KeptSoundEncoder::~KeptSoundEncoder()
{
    {
        const std::lock_guard<std::mutex> held (workersLock);

        if (workers != nullptr)
            workers->leave (*this);
    }

    // Nobody waits for an encode that will not come.
    const std::lock_guard<std::mutex> held (lock);
    pending.reset();
    encoding = false;
    encodeEnded.notify_all();
}

KeptSoundEncoder::Generation KeptSoundEncoder::keep (juce::SynthesiserSound::Ptr sound, const juce::String& fileName)
{
    Generation thisKeep = 0;

    {
        const std::lock_guard<std::mutex> held (lock);
        thisKeep = ++generation;
        kept = nullptr;
        pending = Job { std::move (sound), fileName };
    }

    // Joined with the first sound: an instrument that never plays keeps no thread waiting.
    {
        const std::lock_guard<std::mutex> held (workersLock);

        if (workers == nullptr)
            workers = SharedWorkers::join (SharedWorkers::Kind::encoding, *this);
        else
            workers->notify();
    }

    return thisKeep;
}

KeptSoundEncoder::Generation KeptSoundEncoder::keepEncoded (std::shared_ptr<const KeptSound> keptSound)
{
    const std::lock_guard<std::mutex> held (lock);
    pending.reset();
    kept = std::move (keptSound);
    encodeEnded.notify_all();
    return ++generation;
}

std::shared_ptr<const KeptSound> KeptSoundEncoder::getKept (Generation keptFor) const
{
    std::unique_lock<std::mutex> held (lock);
    encodeEnded.wait (held, [this, keptFor] { return generation != keptFor || (! pending.has_value() && ! encoding); });
    return generation == keptFor ? kept : nullptr;
}

bool KeptSoundEncoder::hasWork()
{
    const std::lock_guard<std::mutex> held (lock);
    return pending.has_value();
}

void KeptSoundEncoder::work (SharedWorkers&)
{
    std::optional<Job> job;
    Generation jobGeneration = 0;

    {
        const std::lock_guard<std::mutex> held (lock);
        std::swap (job, pending);
        jobGeneration = generation;
        encoding = job.has_value();
    }

    if (! job.has_value())
        return;

    std::shared_ptr<const KeptSound> encoded;

    // The sound's audio never changes once it is made, so it is read here without a lock.
    if (auto* sound = dynamic_cast<SampleSound*> (job->sound.get()))
        encoded = KeptSound::encode (sound->getAudio(), sound->getSourceSampleRate(), job->fileName);

    // Let go of the sound here, outside the lock: the release pool frees it on the message thread
    // once nothing else holds it.
    job.reset();

    {
        const std::lock_guard<std::mutex> held (lock);
        encoding = false;

        if (generation == jobGeneration)
            kept = std::move (encoded);
    }

    encodeEnded.notify_all();
}
