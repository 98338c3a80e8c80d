#include "engine/VellotriaAudioProcessor.h"

#include "engine/BufferAudioFormatReader.h"
#include "engine/SampleSound.h"
#include "engine/SampleVoice.h"
#include "ui/VelloriaAudioProcessorEditor.h"

#include <cmath>
#include <new>

namespace
{
    constexpr double maxSampleLengthSeconds = 10.0;
    constexpr int rootNote = 60;
    // Room for about two thousand channel messages a block before the buffer would have to grow.
    constexpr int synthMidiBytes = 16384;

    const juce::Identifier samplePathAttribute { "samplePath" };

    bool isFiniteNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.isNotEmpty()
            && trimmed.containsOnly ("0123456789+-.eE")
            && std::isfinite (trimmed.getDoubleValue());
    }

    // The saved tree with only the parameters of ours whose values are numbers; every other
    // parameter keeps its current value (left out of the tree, it would go back to its default,
    // and a value that is no number would read as 0).
    juce::ValueTree parametersThatParse (const juce::XmlElement& saved, juce::AudioProcessorValueTreeState& apvts)
    {
        const auto current = apvts.copyState();
        juce::ValueTree tree (current.getType());

        for (const auto& currentParameter : current)
        {
            const auto id = currentParameter.getProperty ("id").toString();
            auto restored = currentParameter.createCopy();

            for (const auto* child : saved.getChildIterator())
                if (child->hasTagName (currentParameter.getType().toString())
                    && child->getStringAttribute ("id") == id
                    && isFiniteNumber (child->getStringAttribute ("value")))
                    restored.setProperty ("value", child->getDoubleAttribute ("value"), nullptr);

            tree.appendChild (restored, nullptr);
        }

        return tree;
    }
}

VellotriaAudioProcessor::VellotriaAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameters())
{
    synthMidi.ensureSize (synthMidiBytes);
    DecodedSample::registerFormats (formatManager);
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

    cancelPendingUpdate();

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

    sampler.renderNextBlock (buffer, synthMidi, 0, numSamples);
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
    // The parameter tree is the state: an empty block would make the host's "Save current state..."
    // delete the chosen file.
    const auto xml = apvts.copyState().createXml();

    if (xml == nullptr)
        return;

    const auto samplePath = getStoredSamplePath();

    if (samplePath.isNotEmpty())
        xml->setAttribute (samplePathAttribute, samplePath);

    copyXmlToBinary (*xml, destData);
}

void VellotriaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    apvts.replaceState (parametersThatParse (*xml, apvts));
    shouldUpdate = true;

    const auto samplePath = xml->getStringAttribute (samplePathAttribute);

    if (! juce::File::isAbsolutePath (samplePath))
        return;

    {
        const juce::ScopedLock lock (samplePathLock);
        missingSamplePath = samplePath;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void VellotriaAudioProcessor::handleAsyncUpdate()
{
    // A drop made meanwhile has already cleared the restored path: the user's file stays.
    if (const auto path = getMissingSamplePath(); path.isNotEmpty())
        loadFile (path);

    // Loaded or missing, the view has something new to say.
    sendChangeMessage();
}

juce::String VellotriaAudioProcessor::getSamplePath() const
{
    const juce::ScopedLock lock (samplePathLock);
    return loadedSamplePath;
}

juce::String VellotriaAudioProcessor::getSampleName() const
{
    return juce::File::createFileWithoutCheckingPath (getSamplePath()).getFileNameWithoutExtension();
}

juce::String VellotriaAudioProcessor::getMissingSamplePath() const
{
    const juce::ScopedLock lock (samplePathLock);
    return missingSamplePath;
}

juce::String VellotriaAudioProcessor::getStoredSamplePath() const
{
    const juce::ScopedLock lock (samplePathLock);
    return missingSamplePath.isNotEmpty() ? missingSamplePath : loadedSamplePath;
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
    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    std::optional<DecodedSample> decoded;
    juce::SynthesiserSound::Ptr sound;

    try
    {
        decoded = DecodedSample::fromFile (formatManager, file, maxSampleLengthSeconds);

        if (! decoded.has_value())
            return false;

        juce::BigInteger allNotes;
        allNotes.setRange (0, 128, true);

        // The sound takes its first ten seconds from the decoded audio, so it plays what the view
        // shows, and no header can make it ask for more than was decoded.
        const auto opening = decoded->getOpening();
        BufferAudioFormatReader decodedReader (opening, decoded->sampleRate);
        sound = new SampleSound ("Sample", decodedReader, allNotes, rootNote, maxSampleLengthSeconds);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // An equal length is copied into waveForm's storage in place; a new one takes the decoded
    // channel over as it is, so a long file is never held twice.
    if (waveForm.getNumChannels() == 1 && waveForm.getNumSamples() == decoded->numFrames)
    {
        juce::FloatVectorOperations::copy (waveForm.getWritePointer (0), decoded->firstChannel.get(), decoded->numFrames);
    }
    else
    {
        float* const channels[] { decoded->firstChannel.get() };
        waveForm.setDataToReferTo (channels, 1, decoded->numFrames);
        waveFormStorage = std::move (decoded->firstChannel);
    }

    decoded.reset();

    // The list of sounds changes only on this thread, so it can be read here without the lock.
    for (int i = 0; i < sampler.getNumSounds(); ++i)
        retiredSounds.retire (sampler.getSound (i));

    {
        // Swap the sounds in one step so a block sees the old sound or the new one, never none.
        const juce::ScopedLock lock (sampler.getLock());
        sampler.clearSounds();
        sampler.addSound (sound);
    }

    {
        const juce::ScopedLock lock (samplePathLock);
        loadedSamplePath = file.getFullPathName();
        missingSamplePath.clear();
    }

    ++sampleGeneration;
    updateADSR();
    retiredSounds.releaseUnused();
    sendChangeMessage();
    return true;
}
