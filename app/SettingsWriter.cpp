/*
 * A low-priority thread turns a processor's state into base64 text and saves property values to
 * disk. Callers leave work in two one-place slots under the lock and notify; the loop empties both
 * slots in one step, then works with the lock released. When one pass finds both, the capture runs
 * before the write.
 */
#include "app/SettingsWriter.h"

SettingsWriter::SettingsWriter (juce::PropertiesFile& s, const juce::PropertiesFile::Options& o, StateCaptured captured)
    : juce::Thread ("Settings writer"), settings (s), options (o), stateCaptured (std::move (captured))
{
    startThread (juce::Thread::Priority::low);
}

SettingsWriter::~SettingsWriter()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void SettingsWriter::captureState (juce::AudioProcessor& processor, juce::uint32 tag)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        // Overwrites a capture still waiting: tags 4 and 5 set before the thread looks give one
        // capture, tagged 5.
        pendingCapture = Capture { &processor, tag };
    }

    notify();
}

void SettingsWriter::forgetProcessor (const juce::AudioProcessor& processor)
{
    std::unique_lock<std::mutex> held (lock);

    if (pendingCapture.has_value() && pendingCapture->processor == &processor)
        pendingCapture.reset();

    // Waiting releases the lock, which the thread needs to clear capturing.
    captureEnded.wait (held, [this, &processor] { return capturing != &processor; });
}

void SettingsWriter::write (const juce::StringPairArray& values)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        pendingWrite = values;
    }

    notify();
}

void SettingsWriter::capture (const Capture& job)
{
    // Stored as the framework's stand-alone host stores it when it quits.
    juce::MemoryBlock data;
    job.processor->getStateInformation (data);
    const auto state = data.toBase64Encoding();

    if (state != settings.getValue ("filterState"))
        stateCaptured (state, job.tag);
}

void SettingsWriter::run()
{
    // Made on this thread, as it reads the file it will write.
    std::unique_ptr<juce::PropertiesFile> file;

    for (;;)
    {
        std::optional<Capture> job;
        std::optional<juce::StringPairArray> values;

        {
            const std::lock_guard<std::mutex> held (lock);
            std::swap (job, pendingCapture);
            std::swap (values, pendingWrite);
            // Set under the same lock that empties the slot, so forgetProcessor finds a job either
            // pending or under way.
            capturing = job.has_value() ? job->processor : nullptr;
        }

        if (job.has_value())
        {
            capture (*job);

            {
                const std::lock_guard<std::mutex> held (lock);
                // Cleared only after stateCaptured has returned, so forgetProcessor outwaits that
                // call too.
                capturing = nullptr;
            }

            captureEnded.notify_all();
        }

        if (values.has_value())
        {
            if (file == nullptr)
                file = std::make_unique<juce::PropertiesFile> (settings.getFile(), options);

            // Replaces the whole set, so keys absent from values leave the file.
            file->getAllProperties() = *values;

            if (! file->save())
                settings.setNeedsToBeSaved (true);
        }

        if (! job.has_value() && ! values.has_value())
        {
            // Checked only when both slots were empty, so pending work is done before the thread
            // ends.
            if (threadShouldExit())
                return;

            // A notify that came since the slots were emptied stays signalled, so this returns at
            // once.
            wait (-1);
        }
    }
}
