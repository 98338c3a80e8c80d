#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "engine/SharedWorkers.h"
#include "engine/decoding/DecodedSample.h"
#include "engine/decoding/SampleDecoder.h"
#include "engine/state/KeptSound.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Between decoding and playing: turns a file into a sound ready to play, either at once on the
// caller's thread (prepare) or in the background (load), on the threads that decode for every
// instance in the process (SharedWorkers), one at a time for this loader, whose results it hands
// to its target on the message thread.
//
// Loads are ordered by tickets, taken when they start; the newest load that succeeds wins, and a
// file that is refused changes nothing, so older requests still count until a newer one is
// installed: the files of every request since the last install form one list, and the last file
// in it that loads is the sound. The thread decodes the newest file first and gives up a decode
// (between blocks) as soon as a newer file is asked for or a newer sound was installed.
//
// The sound comes first: as soon as the thread has decoded the part of a file the sound plays, it
// hands the sample over, and then goes on decoding the rest of its first channel into the same
// storage, telling the target a few times a second how far it has come. A newer request pauses that
// (it goes on if the newer file is refused), and so does another instance's work, so a long fill
// never holds up another instance's load; a newer sound installed ends it.
class SampleLoader : private SharedWorkers::Client,
                     private juce::AsyncUpdater
{
public:
    using Ticket = juce::uint64;

    // A file decoded and made into a sound: what an install puts in place.
    struct Sample
    {
        juce::File file;
        // The whole first channel, or as much of it as has decoded when the thread goes on with
        // the rest (it publishes what it adds, and marks the channel complete at the end).
        std::shared_ptr<GrowingChannel> firstChannel;
        juce::SynthesiserSound::Ptr sound;   // the first ten seconds, over every note
        std::shared_ptr<const KeptSound> keptSound; // set when it is a saved state's kept copy of the file
    };

    // Where the thread's results go, on the message thread.
    struct Target
    {
        virtual ~Target() = default;

        // A file the thread decoded; claim the ticket before putting it in place. restored says a
        // saved state named it. What it leaves in sample.firstChannel (the storage it replaced) is
        // freed on the thread.
        virtual void sampleDecoded (Sample& sample, Ticket ticket, bool restored) = 0;

        // More of the first channel of the sample handed over with this ticket has been published,
        // or all of it (the channel is then complete).
        virtual void sampleGrew (Ticket ticket) = 0;

        // A file the thread could not make a sound of; restored says a saved state named it.
        virtual void sampleRefused (const juce::File& file, bool restored) = 0;
    };

    // The sound: the file's first ten seconds, with this note at the file's own pitch.
    static constexpr double maxSampleLengthSeconds = 10.0;
    static constexpr int rootNote = 60;

    // The formats must outlive the loader and not change once loads start.
    SampleLoader (juce::AudioFormatManager& formats, Target& target);

    // Message thread. Gives up the decode under way and waits until the thread does nothing of
    // this loader's; results not yet handed over are dropped.
    ~SampleLoader() override;

    // Any thread. Decodes the whole file and makes its sound: nothing when it holds no audio that
    // can be decoded, when memory runs out or when carryOn said to stop.
    static std::optional<Sample> prepare (juce::AudioFormatManager& formats, const juce::File& file,
                                          const DecodedSample::CarryOn& carryOn = {});

    // Any thread. The same from a saved state's kept copy of file: nothing when it does not decode
    // or check.
    static std::optional<Sample> prepare (const std::shared_ptr<const KeptSound>& keptSound, const juce::File& file,
                                          const DecodedSample::CarryOn& carryOn = {});

    // Any thread. A ticket for a load that starts now.
    Ticket takeTicket() noexcept { return ++lastTicket; }

    // Any thread. The newest ticket taken so far: every load that starts later has a newer one.
    Ticket getNewestTicket() const noexcept { return lastTicket.load(); }

    // Any thread. Starts loading the files on the thread, the last of them first; returns at
    // once. restored says a saved state names them; keptSound, when given, is the state's copy of
    // the last one, which plays when that file cannot be loaded.
    void load (const juce::StringArray& paths, bool restored, std::shared_ptr<const KeptSound> keptSound = {});

    // Message thread, before an install. True when ticket is newer than the last sound installed:
    // then every older request is dropped, and so is a decode under way for one.
    bool claim (Ticket ticket);

    // What the thread is decoding, and how far it has come.
    struct Progress
    {
        juce::File file;
        double fraction = 0.0;
        juce::uint32 startedMs = 0; // juce::Time::getMillisecondCounter() when this file's decode began
    };

    // Any thread. The decode under way, if any.
    std::optional<Progress> getProgress() const;

    // Any thread. True from a load until its result has been handed over or given up, and its
    // first channel is whole (or the decode of it was ended by a newer sound).
    bool isBusy() const;

    // The audio thread of an offline render, which has no deadline: returns once no file a saved
    // state named is still to be decoded or handed over. On the message thread it hands the
    // results over itself; elsewhere it leaves that to the message thread.
    void waitForRestoredSamples();

private:
    struct Request
    {
        juce::File file;
        Ticket ticket = 0;
        bool restored = false;
        std::shared_ptr<const KeptSound> keptSound;
    };

    struct Decoded
    {
        Sample sample;
        Ticket ticket = 0;
        bool restored = false;
    };

    // A sample handed over whose first channel is still decoding.
    struct Filling
    {
        std::unique_ptr<SampleDecoder> decoder;
        Request request;
        juce::uint32 startedMs = 0;
    };

    // A sample with its opening decoded and its sound made, and, when the file is longer than
    // that, the decoder to go on with.
    struct Opened
    {
        Sample sample;
        std::unique_ptr<SampleDecoder> decoder;
    };

    static std::optional<Opened> open (juce::AudioFormatManager& formats, const juce::File& file,
                                       const DecodedSample::CarryOn& carryOn);

    bool hasWork() override;
    void work (SharedWorkers& sharedWorkers) override;
    void wakeWorkers();
    void loadRequest (const Request& request);
    void fill (SharedWorkers& sharedWorkers);
    bool isFillingWanted() const;
    void noteGrowth();
    void handleAsyncUpdate() override;
    bool isWanted (const Request& request) const;
    void noteRequestsChanged();

    juce::AudioFormatManager& formats;
    Target& target;

    std::atomic<Ticket> lastTicket { 0 };
    std::atomic<Ticket> claimedTicket { 0 };
    std::atomic<Ticket> newestRequestTicket { 0 };
    std::atomic<int> restoresPending { 0 };
    std::atomic<double> fractionDecoded { 0.0 };
    // The ticket of the sample being filled; 0 when none is.
    std::atomic<Ticket> fillingTicket { 0 };

    std::atomic<bool> stopping { false };

    // Set with the first load; their threads run the rest of this loader's work.
    std::mutex workersLock;
    std::shared_ptr<SharedWorkers> workers;

    // The workers' threads' alone (one at a time).
    std::optional<Filling> filling;

    // Guards everything below it; the thread holds it only between decodes.
    juce::CriticalSection lock;
    std::vector<Request> requests; // oldest first
    std::optional<Request> decoding;
    juce::uint32 decodeStartedMs = 0;
    std::optional<Decoded> decoded;
    std::vector<Request> refused;
    std::optional<Ticket> grown;
    bool handingOver = false, handingOverRestore = false;
    std::vector<std::shared_ptr<GrowingChannel>> toFree; // freed on a worker's thread

    // Signalled whenever a result is ready or handed over, for waitForRestoredSamples.
    juce::WaitableEvent resultsChanged;

    JUCE_DECLARE_NON_COPYABLE (SampleLoader)
};
