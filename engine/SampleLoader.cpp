#include "engine/SampleLoader.h"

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
    : formats (formatsToUse),
      target (targetToUse)
{
}

SampleLoader::~SampleLoader()
{
    // The decode checks between blocks of about a second of audio, which take milliseconds.
    stopping = true;

    {
        const std::lock_guard<std::mutex> held (workersLock);

        if (workers != nullptr)
            workers->leave (*this);
    }

    cancelPendingUpdate();
}

void SampleLoader::wakeWorkers()
{
    const std::lock_guard<std::mutex> held (workersLock);

    // Joined with the first load: an instrument that never loads in the background keeps no
    // thread waiting for work.
    if (workers == nullptr)
        workers = SharedWorkers::join (SharedWorkers::Kind::loading, *this);
    else
        workers->notify();
}

namespace
{
    // How often the thread tells the target how far a sample's first channel has come: enough for a
    // view to fill in smoothly, few enough to cost its thread nothing.
    constexpr juce::uint32 growthNoticeMs = 200;

    // The sound takes its first ten seconds from the decoded audio, so it plays what the view
    // shows, and no header can make it ask for more than was decoded.
    SampleLoader::Sample sampleOf (const juce::File& file, DecodedSample& decoded)
    {
        juce::BigInteger allNotes;
        allNotes.setRange (0, 128, true);

        SampleLoader::Sample sample;
        sample.file = file;
        sample.sound = new SampleSound (decoded, allNotes, SampleLoader::rootNote, SampleLoader::maxSampleLengthSeconds);
        sample.firstChannel = decoded.firstChannel;
        return sample;
    }
}

std::optional<SampleLoader::Opened> SampleLoader::open (juce::AudioFormatManager& formatsToUse, const juce::File& file,
                                                        const DecodedSample::CarryOn& carryOn)
{
    // A pipe or a device, named by a state or dropped, could block the read or never end.
    if (! isRegularFile (file))
        return {};

    try
    {
        auto decoder = SampleDecoder::open (formatsToUse, file, maxSampleLengthSeconds);

        if (decoder == nullptr || ! decoder->decodeOpening (carryOn))
            return {};

        auto sample = sampleOf (file, decoder->getDecoded());
        decoder->releaseOpening();
        return Opened { std::move (sample), std::move (decoder) };
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::optional<SampleLoader::Sample> SampleLoader::prepare (juce::AudioFormatManager& formatsToUse, const juce::File& file,
                                                           const DecodedSample::CarryOn& carryOn)
{
    auto opened = open (formatsToUse, file, carryOn);

    if (! opened.has_value() || ! opened->decoder->decodeRest (carryOn))
        return {};

    return std::move (opened->sample);
}

std::optional<SampleLoader::Sample> SampleLoader::prepare (const std::shared_ptr<const KeptSound>& keptSound, const juce::File& file,
                                                           const DecodedSample::CarryOn& carryOn)
{
    if (keptSound == nullptr)
        return {};

    try
    {
        auto decoded = keptSound->decode (carryOn);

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
    }

    wakeWorkers();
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
    return ! requests.empty() || decoded.has_value() || ! refused.empty() || grown.has_value() || handingOver
        || isFillingWanted();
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
    return ! stopping.load()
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

bool SampleLoader::isFillingWanted() const
{
    // Until a newer sound is installed; before its own, it is the newest one handed over.
    const auto ticket = fillingTicket.load();
    return ticket != 0 && claimedTicket.load() <= ticket;
}

bool SampleLoader::hasWork()
{
    const juce::ScopedLock sl (lock);
    return ! requests.empty() || ! toFree.empty() || filling.has_value();
}

void SampleLoader::work (SharedWorkers& sharedWorkers)
{
    std::optional<Request> request;
    std::vector<std::shared_ptr<GrowingChannel>> freedHere;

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
        else if (filling.has_value() && isFillingWanted())
        {
            decoding = filling->request;
            decodeStartedMs = filling->startedMs;
        }
    }

    // A sample replaced by a newer one is not filled any further; its decoder goes here.
    if (filling.has_value() && ! isFillingWanted())
    {
        filling.reset();
        fillingTicket = 0;
    }

    freedHere.clear();

    if (request.has_value())
        loadRequest (*request);
    else if (filling.has_value())
        fill (sharedWorkers);
}

void SampleLoader::loadRequest (const Request& request)
{
    const auto carryOn = [this, &request] (double fraction)
    {
        fractionDecoded = fraction;
        return isWanted (request);
    };

    auto opened = open (formats, request.file, carryOn);

    if (! opened.has_value() && isWanted (request))
        if (auto kept = prepare (request.keptSound, request.file, carryOn))
            opened = Opened { std::move (*kept), nullptr };

    // A result nobody will take, or a sample this one replaces, is freed here, on this thread,
    // outside the lock.
    std::optional<Decoded> superseded;
    std::optional<Filling> replacedFilling;

    {
        const juce::ScopedLock sl (lock);
        decoding.reset();

        // Given up for a newer file, or for the thread's end.
        if (! isWanted (request))
            return;

        const auto ticket = request.ticket;

        if (opened.has_value())
        {
            requests.erase (std::remove_if (requests.begin(), requests.end(),
                                            [ticket] (const Request& r) { return r.ticket <= ticket; }),
                            requests.end());
            std::swap (superseded, decoded);
            decoded = Decoded { std::move (opened->sample), ticket, request.restored };

            std::swap (replacedFilling, filling);
            fillingTicket = 0;

            if (opened->decoder != nullptr && ! opened->decoder->isComplete())
            {
                filling = Filling { std::move (opened->decoder), request, decodeStartedMs };
                fillingTicket = ticket;
            }
        }
        else
        {
            requests.erase (std::remove_if (requests.begin(), requests.end(),
                                            [ticket] (const Request& r) { return r.ticket == ticket; }),
                            requests.end());
            refused.push_back (request);
        }

        noteRequestsChanged();
    }

    triggerAsyncUpdate();
    resultsChanged.signal();
}

void SampleLoader::fill (SharedWorkers& sharedWorkers)
{
    const auto ticket = filling->request.ticket;
    auto lastNoticeMs = juce::Time::getMillisecondCounter();

    // Paused for a newer request (taken up again if it is refused) and for another instance's work,
    // ended by a newer sound.
    const auto carryOn = [this, ticket, &lastNoticeMs, &sharedWorkers] (double fraction)
    {
        fractionDecoded = fraction;

        if (const auto now = juce::Time::getMillisecondCounter(); now - lastNoticeMs >= growthNoticeMs)
        {
            lastNoticeMs = now;
            noteGrowth();
        }

        return ! stopping.load() && newestRequestTicket.load() == 0 && claimedTicket.load() <= ticket
            && ! sharedWorkers.othersHaveWork (*this);
    };

    const auto whole = filling->decoder->decodeRest (carryOn);

    {
        const juce::ScopedLock sl (lock);
        decoding.reset();
    }

    if (whole)
    {
        // Noted before the filling ends, so the loader stays busy until the target has heard.
        noteGrowth();
        filling.reset();
        fillingTicket = 0;
    }
}

void SampleLoader::noteGrowth()
{
    {
        const juce::ScopedLock sl (lock);
        grown = fillingTicket.load();
    }

    triggerAsyncUpdate();
}

void SampleLoader::handleAsyncUpdate()
{
    std::optional<Decoded> result;
    std::vector<Request> refusedNow;
    std::optional<Ticket> grownNow;

    {
        const juce::ScopedLock sl (lock);
        std::swap (result, decoded);
        std::swap (refusedNow, refused);
        std::swap (grownNow, grown);

        // Still counted as pending until handed over, for an offline render waiting on it.
        handingOver = true;
        handingOverRestore = result.has_value() && result->restored;
    }

    for (const auto& request : refusedNow)
        target.sampleRefused (request.file, request.restored);

    if (result.has_value())
        target.sampleDecoded (result->sample, result->ticket, result->restored);

    if (grownNow.has_value())
        target.sampleGrew (*grownNow);

    {
        const juce::ScopedLock sl (lock);
        handingOver = handingOverRestore = false;
        noteRequestsChanged();

        // What the install let go of (the replaced waveform, or the unused decode) can be a long
        // recording, whose pages take the system tens of milliseconds to take back: not here.
        if (result.has_value() && result->sample.firstChannel != nullptr)
            toFree.push_back (std::move (result->sample.firstChannel));
    }

    wakeWorkers();
    resultsChanged.signal();
}
