#include "engine/VellotriaAudioProcessor.h"

#include "engine/state/SavedState.h"
#include "engine/playing/SampleSound.h"
#include "engine/playing/SampleVoice.h"
#include "ui/VelloriaAudioProcessorEditor.h"

#include <type_traits>

namespace
{
    // Room for about two thousand channel messages a block before the buffer would have to grow.
    constexpr int synthMidiBytes = 16384;

    // The current tree with every parameter of ours that the saved state gives a number for set to
    // that number (the last one given, brought into its range); every other parameter keeps its
    // current value (left out of the tree, it would go back to its default).
    juce::ValueTree parametersThatParse (const SavedState& saved, juce::AudioProcessorValueTreeState& apvts)
    {
        auto tree = apvts.copyState();

        for (const auto& parameter : saved.parameters)
            if (auto* ours = apvts.getParameter (parameter.id))
                tree.getChildWithProperty ("id", parameter.id)
                    .setProperty ("value", ours->getNormalisableRange().snapToLegalValue ((float) parameter.value), nullptr);

        return tree;
    }
}

VellotriaAudioProcessor::VellotriaAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateTag, createParameters())
{
    synthMidi.ensureSize (synthMidiBytes);
    DecodedSample::registerFormats (formatManager);

    // The parameter tree's own timer copies parameter values into the tree a few times a second, for
    // as long as the processor lives, for listeners of the tree. Nothing here needs it: the processor
    // hears of every parameter change directly (parameterChanged), and a saved state copies the
    // values itself (copyState). Stopped, it no longer wakes the host twice a second at rest. The
    // tree is a timer privately, which is_base_of sees through and the cast reaches.
    static_assert (std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
    ((juce::Timer&) apvts).stopTimer();

    apvts.state.addListener (this);

    for (auto* parameter : getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            apvts.addParameterListener (withID->getParameterID(), this);

    for (int i = 0; i < numVoices; ++i)
        sampler.addVoice (new SampleVoice());

    // Every MIDI event at its own sample, so a host's block splits change nothing in the sound.
    sampler.setMinimumRenderingSubdivisionSize (1, true);
}

VellotriaAudioProcessor::~VellotriaAudioProcessor()
{
    // Hosts destroy the processor on a thread of their own while the plug-in's message thread may be
    // in a callback of ours (a restored state's load, a member's timer). The message manager's lock
    // waits for that callback to end and lets no other begin until the last member is gone.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        messageThreadHeld.emplace();

    for (auto* parameter : getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            apvts.removeParameterListener (withID->getParameterID(), this);

    apvts.state.removeListener (this);
}

const juce::String VellotriaAudioProcessor::getName() const
{
    return "Velloria";
}

void VellotriaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    sampler.setCurrentPlaybackSampleRate (sampleRate);
    updateADSR();
}

void VellotriaAudioProcessor::releaseResources()
{
}

void VellotriaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    // A render offline right after a session was opened has no deadline and must not start
    // silent; in real time a block never waits.
    if (isNonRealtime())
        loader.waitForRestoredSamples();

    if (shouldUpdate)
        updateADSR();

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Raw bytes only: a juce::MidiMessage made from a long system exclusive message lives on the
    // heap. For the same reason the synthesiser gets only the channel messages (three bytes at
    // most); it ignores everything else anyway.
    synthMidi.clear();

    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes > 3)
            continue;

        synthMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        if (metadata.numBytes < 3)
            continue;

        const auto kind = metadata.data[0] & 0xf0;
        const auto velocity = metadata.data[2];

        if (kind == 0x90 && velocity != 0)
            isNotePlayed = true;
        else if (kind == 0x80 || kind == 0x90)
            isNotePlayed = false;
    }

    if (isNotePlayed)
        sampleCount += numSamples;
    else
        sampleCount = 0;

    sampler.renderNextBlockUnlessAtRest (buffer, synthMidi, 0, numSamples);
}

double VellotriaAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VellotriaAudioProcessor::acceptsMidi() const { return true; }
bool VellotriaAudioProcessor::producesMidi() const { return false; }
bool VellotriaAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VellotriaAudioProcessor::createEditor()
{
    return new VelloriaAudioProcessorEditor (*this);
}

bool VellotriaAudioProcessor::hasEditor() const { return true; }

int VellotriaAudioProcessor::getNumPrograms() { return 1; }
int VellotriaAudioProcessor::getCurrentProgram() { return 0; }
void VellotriaAudioProcessor::setCurrentProgram (int) {}

// Hosts list the one program by name (a VST3 host reads it from the program list the framework
// publishes), so it has one; there are no others to name.
const juce::String VellotriaAudioProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}

void VellotriaAudioProcessor::changeProgramName (int, const juce::String&) {}

void VellotriaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> xml;
    juce::String samplePath;
    std::shared_ptr<const KeptSound> keptSound;
    std::optional<KeptSoundEncoder::Generation> keptFor;

    {
        const std::lock_guard<std::mutex> restoresHeldOff (stateLock);

        // The parameter tree is the state: an empty block would make the host's "Save current
        // state..." delete the chosen file.
        xml = apvts.copyState().createXml();

        if (xml == nullptr)
            return;

        const juce::ScopedLock lock (samplePathLock);

        if (missingSamplePath.isNotEmpty())
        {
            samplePath = missingSamplePath;
            keptSound = keptForMissingSample;
        }
        else if (loadedSamplePath.isNotEmpty())
        {
            samplePath = loadedSamplePath;
            keptFor = keptForLoadedSample;
        }
    }

    // Outside the locks, so that neither an install on the message thread nor a restore waits for
    // an encode.
    if (keptFor.has_value())
        keptSound = keptSoundEncoder.getKept (*keptFor);

    SavedState::write (*xml, samplePath, keptSound.get(), destData);
}

void VellotriaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto thisRestore = ++restoresStarted;

    if (sizeInBytes < 0)
        return;

    // Read (and its kept sound's description checked) before the lock: it takes time in
    // proportion to the block, and changes nothing.
    const auto saved = SavedState::read (data, (size_t) sizeInBytes, stateTag);

    if (! saved.has_value())
        return;

    const std::lock_guard<std::mutex> othersHeldOff (stateLock);

    // A restore that started later has been applied already: this one would only undo it.
    if (thisRestore < newestRestoreApplied)
        return;

    newestRestoreApplied = thisRestore;
    apvts.replaceState (parametersThatParse (*saved, apvts));
    shouldUpdate = true;

    const auto& samplePath = saved->samplePath;

    if (! juce::File::isAbsolutePath (samplePath))
        return;

    // Named as missing until it is installed, so a save meanwhile still names it (and its copy).
    {
        const juce::ScopedLock lock (samplePathLock);
        missingSamplePath = samplePath;
        keptForMissingSample = saved->keptSound;
        missingSince = loader.getNewestTicket();
    }

    loader.load ({ samplePath }, true, saved->keptSound);
    sendChangeMessage();
}

juce::String VellotriaAudioProcessor::getSamplePath() const
{
    const juce::ScopedLock lock (samplePathLock);
    return loadedSamplePath;
}

juce::String VellotriaAudioProcessor::getSampleName() const
{
    const juce::ScopedLock lock (samplePathLock);
    return loadedSampleName;
}

bool VellotriaAudioProcessor::isPlayingKeptCopy() const
{
    const juce::ScopedLock lock (samplePathLock);
    return playingKeptCopy;
}

juce::String VellotriaAudioProcessor::getMissingSamplePath() const
{
    const juce::ScopedLock lock (samplePathLock);
    return missingSamplePath;
}

bool VellotriaAudioProcessor::isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void VellotriaAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    shouldUpdate = true;
}

void VellotriaAudioProcessor::parameterChanged (const juce::String&, float)
{
    // A host's automation sets the value on its own thread, often just before the block that is
    // to use it; the tree would hear of it only on the message thread's next timer.
    shouldUpdate = true;
}

juce::AudioProcessorValueTreeState::ParameterLayout VellotriaAudioProcessor::createParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    parameters.push_back (std::make_unique<juce::AudioParameterFloat> ("ATTACK", "Attack", 0.0f, 1.0f, 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> ("DECAY", "Decay", 0.0f, 3.0f, 2.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> ("SUSTAIN", "Sustain", 0.0f, 1.0f, 1.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> ("RELEASE", "Release", 0.0f, 5.0f, 0.0f));

    return { parameters.begin(), parameters.end() };
}

void VellotriaAudioProcessor::updateADSR()
{
    // Cleared before the reads, so a change that lands meanwhile is applied at the next block.
    shouldUpdate = false;

    const juce::ScopedLock lock (sampler.getLock());

    adsrParams.attack = apvts.getRawParameterValue ("ATTACK")->load();
    adsrParams.decay = apvts.getRawParameterValue ("DECAY")->load();
    adsrParams.sustain = apvts.getRawParameterValue ("SUSTAIN")->load();
    adsrParams.release = apvts.getRawParameterValue ("RELEASE")->load();

    for (int i = 0; i < sampler.getNumSounds(); ++i)
        if (auto* sound = dynamic_cast<SampleSound*> (sampler.getSound (i).get()))
            sound->setEnvelope (adsrParams);
}

juce::StringArray VellotriaAudioProcessor::getReadableExtensions() const
{
    juce::StringArray extensions;

    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
        extensions.addArray (formatManager.getKnownFormat (i)->getFileExtensions());

    extensions.removeDuplicates (true);
    return extensions;
}

bool VellotriaAudioProcessor::loadFile (const juce::String& path)
{
    const auto ticket = loader.takeTicket();
    auto sample = SampleLoader::prepare (formatManager, juce::File (path));
    return sample.has_value() && install (*sample, ticket, false);
}

void VellotriaAudioProcessor::loadInBackground (const juce::StringArray& paths)
{
    loader.load (paths, false);
    sendChangeMessage();
}

void VellotriaAudioProcessor::sampleDecoded (SampleLoader::Sample& sample, SampleLoader::Ticket ticket, bool restored)
{
    install (sample, ticket, restored);
}

void VellotriaAudioProcessor::sampleGrew (SampleLoader::Ticket ticket)
{
    if (ticket != waveFormTicket)
        return;

    showDecodedWaveForm();
    sendChangeMessage();
}

void VellotriaAudioProcessor::showDecodedWaveForm()
{
    // The loader's thread may publish more meanwhile; once it says the channel is complete, the
    // count read after that is final.
    const auto complete = waveFormStorage->isComplete();
    const auto numReady = waveFormStorage->getNumReady();

    float* const channels[] { waveFormStorage->getWritePointer() };
    waveForm.setDataToReferTo (channels, 1, numReady);
    fullWaveFormLength = complete ? numReady
                                  : (int) juce::jmax<juce::int64> (numReady, waveFormStorage->getExpectedLength());
}

void VellotriaAudioProcessor::sampleRefused (const juce::File& file, bool restored)
{
    // A restored file stays named as missing; a dropped one is shown refused for a moment.
    if (! restored)
        lastRefusal = { file, lastRefusal.count + 1 };

    sendChangeMessage();
}

bool VellotriaAudioProcessor::install (SampleLoader::Sample& sample, SampleLoader::Ticket ticket, bool restored)
{
    // A newer sample is already in place: this one is too late.
    if (! loader.claim (ticket))
        return false;

    // The old storage goes into sample, and is freed with it on the loader's thread (or with the old
    // sound, which may share it, once no voice plays that any more).
    std::swap (waveFormStorage, sample.firstChannel);

    waveFormTicket = ticket;
    showDecodedWaveForm();

    // The list of sounds changes only on this thread, so it can be read here without the lock.
    for (int i = 0; i < sampler.getNumSounds(); ++i)
        retiredSounds.retire (sampler.getSound (i));

    {
        // Swap the sounds in one step so a block sees the old sound or the new one, never none.
        const juce::ScopedLock lock (sampler.getLock());
        sampler.clearSounds();
        sampler.addSound (sample.sound);
    }

    {
        // The path and what is kept for it change together, for a save on another thread.
        const juce::ScopedLock lock (samplePathLock);
        loadedSamplePath = sample.file.getFullPathName();
        playingKeptCopy = sample.keptSound != nullptr;

        if (playingKeptCopy)
        {
            loadedSampleName = juce::File::createFileWithoutCheckingPath (sample.keptSound->fileName).getFileNameWithoutExtension();
            keptForLoadedSample = keptSoundEncoder.keepEncoded (sample.keptSound);
        }
        else
        {
            loadedSampleName = sample.file.getFileNameWithoutExtension();
            keptForLoadedSample = keptSoundEncoder.keep (sample.sound, sample.file.getFileName());
        }

        // A load older than the restore that named the missing file leaves it named.
        if (ticket > missingSince)
        {
            missingSamplePath.clear();
            keptForMissingSample = nullptr;
        }
    }

    sample.sound = nullptr;
    ++sampleGeneration;
    updateADSR();
    retiredSounds.releaseUnused();

    // The user chose a new sample: a host that tracks unsaved changes must ask before it closes.
    // A restore is not one (opening a session leaves it unmodified).
    if (! restored)
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));

    sendChangeMessage();
    return true;
}
