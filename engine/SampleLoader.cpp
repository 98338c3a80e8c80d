#include "engine/SampleLoader.h"

#include "engine/playing/BufferAudioFormatReader.h"
#include "engine/playing/SampleSound.h"

#include <algorithm>
#include <new>

#include <sys/stat.h>

namespace
{
    bool isRegularFile (const juce::File& file)
    {
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
}

SampleLoader::SampleLoader (juce::AudioFormatManager& formatsToUse, Target& targetToUse)
    : juce::Thread ("Sample loader"),
      formats (formatsToUse),
      target (targetToUse)
{
}

SampleLoader::~SampleLoader()
{
    // The decode checks between blocks of about a second of audio, which take milliseconds.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

namespace
{
    // The sound takes its first ten seconds from the decoded audio, so it plays what the view
    // shows, and no header can make it ask for more than was decoded.
    SampleLoader::Sample sampleOf (const juce::File& file, DecodedSample& decoded)
    {
        juce::BigInteger allNotes;
        allNotes.setRange (0, 128, true);

        const auto opening = decoded.getOpening();
        BufferAudioFormatReader decodedReader (opening, decoded.sampleRate);

        SampleLoader::Sample sample;
        sample.file = file;
        sample.sound = new SampleSound ("Sample", decodedReader, allNotes, SampleLoader::rootNote,
                                        SampleLoader::maxSampleLengthSeconds);
        sample.numFrames = decoded.numFrames;
        sample.firstChannel = std::move (decoded.firstChannel);
        return sample;
    }
}

std::optional<SampleLoader::Sample> SampleLoader::prepare (juce::AudioFormatManager& formatsToUse, const juce::File& file,
                                                           const DecodedSample::CarryOn& carryOn)
{
    // A pipe or a device, named by a state or dropped, could block the read or never end.
    if (! isRegularFile (file))
        return {};

    try
    {
        auto decoded = DecodedSample::fromFile (formatsToUse, file, maxSampleLengthSeconds, carryOn);

        if (! decoded.has_value())
            return {};

        return sampleOf (file, *decoded);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::optional<SampleLoader::Sample> SampleLoader::prepare (const std::shared_ptr<const KeptSound>& keptSound, const juce::File& file,
                                                           const DecodedSample::CarryOn& carryOn)
{
    if (keptSound == nullptr)
        return {};

    try
    {
        auto decoded = keptSound->decode (maxSampleLengthSeconds, carryOn);

        if (! decoded.has_value())
            return {};

        auto sample = sampleOf (file, *decoded);
        sample.keptSound = keptSound;
        return sample;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

void SampleLoader::load (const juce::StringArray& paths, bool restored, std::shared_ptr<const KeptSound> keptSound)
{
    if (paths.isEmpty())
        return;

    {
        const juce::ScopedLock sl (lock);

        for (const auto& path : paths)
            requests.push_back ({ juce::File (path), takeTicket(), restored, {} });

        requests.back().keptSound = std::move (keptSound);

        noteRequestsChanged();

        // Started with the first load: an instrument that never loads in the background has no
        // thread waiting for work.
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::low);
    }

    notify();
}

bool SampleLoader::claim (Ticket ticket)
{
    std::optional<Decoded> superseded;

    {
        const juce::ScopedLock sl (lock);

        if (ticket <= claimedTicket)
            return false;

        claimedTicket = ticket;
        requests.erase (std::remove_if (requests.begin(), requests.end(),
                                        [ticket] (const Request& r) { return r.ticket < ticket; }),
                        requests.end());

        if (decoded.has_value() && decoded->ticket < ticket)
            std::swap (superseded, decoded);

        noteRequestsChanged();
    }

    resultsChanged.signal();
    return true;
}

std::optional<SampleLoader::Progress> SampleLoader::getProgress() const
{
    const juce::ScopedLock sl (lock);

    if (! decoding.has_value())
        return {};

    return Progress { decoding->file, fractionDecoded.load(), decodeStartedMs };
}

bool SampleLoader::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return ! requests.empty() || decoded.has_value() || ! refused.empty() || handingOver;
}

void SampleLoader::waitForRestoredSamples()
{
    while (restoresPending.load() > 0)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            handleUpdateNowIfNeeded();

        if (restoresPending.load() == 0)
            return;

        // Woken by every result; the time-out only guards against a signal taken by another waiter.
        resultsChanged.wait (10);
    }
}

bool SampleLoader::isWanted (const Request& request) const
{
    return ! threadShouldExit()
        && newestRequestTicket.load() == request.ticket
        && claimedTicket.load() < request.ticket;
}

void SampleLoader::noteRequestsChanged()
{
    newestRequestTicket = requests.empty() ? 0 : requests.back().ticket;

    const auto restoredRequests = std::count_if (requests.begin(), requests.end(), [] (const Request& r) { return r.restored; });
    const auto restoredResults = std::count_if (refused.begin(), refused.end(), [] (const Request& r) { return r.restored; });

    restoresPending = (int) (restoredRequests + restoredResults)
                    + ((decoded.has_value() && decoded->restored) || handingOverRestore ? 1 : 0);
}

void SampleLoader::run()
{
    while (! threadShouldExit())
    {
        std::optional<Request> request;
        std::vector<DecodedSample::Samples> freedHere;

        {
            const juce::ScopedLock sl (lock);
            std::swap (freedHere, toFree);

            if (! requests.empty())
            {
                request = requests.back();
                decoding = request;
                decodeStartedMs = juce::Time::getMillisecondCounter();
                fractionDecoded = 0.0;
            }
        }

        freedHere.clear();

        if (! request.has_value())
        {
            wait (-1);
            continue;
        }

        const auto carryOn = [this, &request] (double fraction)
        {
            fractionDecoded = fraction;
            return isWanted (*request);
        };

        auto sample = prepare (formats, request->file, carryOn);

        if (! sample.has_value() && isWanted (*request))
            sample = prepare (request->keptSound, request->file, carryOn);

        // A result nobody will take is freed here, on this thread, outside the lock.
        std::optional<Decoded> superseded;

        {
            const juce::ScopedLock sl (lock);
            decoding.reset();

            // Given up for a newer file, or for the thread's end.
            if (! isWanted (*request))
                continue;

            const auto ticket = request->ticket;

            if (sample.has_value())
            {
                requests.erase (std::remove_if (requests.begin(), requests.end(),
                                                [ticket] (const Request& r) { return r.ticket <= ticket; }),
                                requests.end());
                std::swap (superseded, decoded);
                decoded = Decoded { std::move (*sample), ticket, request->restored };
            }
            else
            {
                requests.erase (std::remove_if (requests.begin(), requests.end(),
                                                [ticket] (const Request& r) { return r.ticket == ticket; }),
                                requests.end());
                refused.push_back (*request);
            }

            noteRequestsChanged();
        }

        triggerAsyncUpdate();
        resultsChanged.signal();
    }
}

void SampleLoader::handleAsyncUpdate()
{
    std::optional<Decoded> result;
    std::vector<Request> refusedNow;

    {
        const juce::ScopedLock sl (lock);
        std::swap (result, decoded);
        std::swap (refusedNow, refused);

        // Still counted as pending until handed over, for an offline render waiting on it.
        handingOver = true;
        handingOverRestore = result.has_value() && result->restored;
    }

    for (const auto& request : refusedNow)
        target.sampleRefused (request.file, request.restored);

    if (result.has_value())
        target.sampleDecoded (result->sample, result->ticket, result->restored);

    {
        const juce::ScopedLock sl (lock);
        handingOver = handingOverRestore = false;
        noteRequestsChanged();

        // What the install let go of (the replaced waveform, or the unused decode) can be a long
        // recording, whose pages take the system tens of milliseconds to take back: not here.
        if (result.has_value() && result->sample.firstChannel != nullptr)
            toFree.push_back (std::move (result->sample.firstChannel));
    }

    notify();
    resultsChanged.signal();
}
