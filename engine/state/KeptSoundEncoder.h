#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/SharedWorkers.h"
#include "engine/state/KeptSound.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// Keeps the instrument's sound encoded for the saved state, so a save only copies bytes: each sound
// installed is encoded once, on the thread that encodes for every instance in the process
// (SharedWorkers), never on the audio thread and never while a host waits for its state.
//
// Threads: keep and keepEncoded run on the message thread, where sounds are installed; getKept on
// any thread a host saves on.
class KeptSoundEncoder : private SharedWorkers::Client
{
public:
    KeptSoundEncoder() = default;

    // Waits for an encode under way (tens of milliseconds at most) and drops one not yet begun.
    ~KeptSoundEncoder() override;

    // Each keep is numbered, so a save can ask for what was kept for the sound it names.
    using Generation = juce::uint64;

    // The sound now installed, made from the file named fileName: encoded on the thread, replacing
    // whatever was kept. A sound that cannot be kept (too long, too high a rate) leaves none.
    Generation keep (juce::SynthesiserSound::Ptr sound, const juce::String& fileName);

    // A sound restored from a state's kept audio: those bytes are kept as they are.
    Generation keepEncoded (std::shared_ptr<const KeptSound> kept);

    // What was kept for the given keep, once its encode (if one is under way) is done; null when
    // nothing could be kept or a later keep has replaced it.
    std::shared_ptr<const KeptSound> getKept (Generation keptFor) const;

private:
    struct Job
    {
        juce::SynthesiserSound::Ptr sound;
        juce::String fileName;
    };

    bool hasWork() override;
    void work (SharedWorkers& sharedWorkers) override;

    // Set with the first keep.
    std::mutex workersLock;
    std::shared_ptr<SharedWorkers> workers;

    mutable std::mutex lock;
    mutable std::condition_variable encodeEnded;
    std::optional<Job> pending;
    bool encoding = false;
    // Goes up with every keep, so an encode that was overtaken leaves no result.
    Generation generation = 0;
    std::shared_ptr<const KeptSound> kept;

    JUCE_DECLARE_NON_COPYABLE (KeptSoundEncoder)
};
