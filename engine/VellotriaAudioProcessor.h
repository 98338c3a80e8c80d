#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/SampleLoader.h"
#include "engine/decoding/DecodedSample.h"
#include "engine/playing/SamplerSynthesiser.h"
#include "engine/playing/SoundReleasePool.h"
#include "engine/state/KeptSoundEncoder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The instrument: one sample over all 128 notes, ten voices, an ADSR envelope from four parameters.
//
// Threads: the host's audio thread runs processBlock (and updateADSR from it); the message thread
// runs construction, loadFile, the installs of what the loader's thread decoded, the parameter
// tree's listener and everything the editor reads. Hosts may save and restore the state on other
// threads (see setStateInformation).
//
// As a change broadcaster it tells its listeners, on the message thread, whenever what a view
// shows of the sample may have changed: a file was loaded, started loading or was refused, or a
// restored state named one that would not load.
class VellotriaAudioProcessor : public juce::AudioProcessor,
                                public juce::ChangeBroadcaster,
                                public juce::ValueTree::Listener,
                                public juce::AudioProcessorValueTreeState::Listener,
                                private SampleLoader::Target
{
public:
    VellotriaAudioProcessor();
    ~VellotriaAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Any thread. The parameter tree, with the path of the sample as an attribute of its root, and
    // the sound itself, kept beside it (see SavedState). The sound was encoded when it was installed;
    // only when a save comes within moments of an install does it wait for that encode to end.
    void getStateInformation (juce::MemoryBlock& destData) override;

    // Any thread. Restores the parameters whose values parse; a state naming a sample starts
    // loading it in the background and returns (an offline render waits for it, see processBlock).
    // When the file cannot be loaded, the sound the state kept plays instead; when there is none
    // (or it is damaged), nothing else changes but the path is remembered, so the view can say it
    // is missing and a later save still names it. The host is not told of a change: opening a
    // session does not modify it.
    //
    // Restores and saves on several threads at once each see one state whole: the last restore to
    // start wins, and one that started before it changes nothing once it has been applied.
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // Whichever thread set the parameter: the host's automation may set it on the audio thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameters();

    // Copies the envelope parameters into adsrParams and every sampler sound. Safe from the audio
    // thread and the message thread: both the walk and the writes happen under the synthesiser's
    // lock, which rendering already takes every block.
    void updateADSR();

    // Message thread. Decodes the file at path and makes it the instrument's only sound (its
    // first ten seconds) and its whole first channel the waveForm, both of the length the file's
    // data really has. A file with no audio in it, or that no registered format reads, is refused: the
    // previous sound and waveForm stay exactly as they were and the result is false. A load
    // started before it in the background and still running is given up once this one is taken.
    bool loadFile (const juce::String& path);

    // Any thread. Loads the files as loadFile does, in list order, but decodes on the loader's
    // thread and returns at once; the last of them that loads becomes the sound, installed on the
    // message thread, and the previous sound plays until then. A newer load wins over an older
    // one still decoding; a refused file changes nothing and is noted (getLastRefusal).
    void loadInBackground (const juce::StringArray& paths);

    // Any thread. The file the loader's thread decodes, and how far it has come; nothing while
    // it decodes none.
    std::optional<SampleLoader::Progress> getLoadProgress() const { return loader.getProgress(); }

    // Any thread. True from a background load (or a state restore naming a file) until its result
    // has been installed or refused.
    bool isLoading() const { return loader.isBusy(); }

    // Message thread. The last file a background load refused, and how many it has refused.
    struct Refusal
    {
        juce::File file;
        int count = 0;
    };

    const Refusal& getLastRefusal() const noexcept { return lastRefusal; }

    // The absolute path and the name (without extension) of the file the sound came from, whoever
    // loaded it; empty while nothing is loaded. Any thread.
    juce::String getSamplePath() const;
    juce::String getSampleName() const;

    // True while the sound is the copy a restored state kept, because its file would not load.
    // Any thread.
    bool isPlayingKeptCopy() const;

    // The path a restored state named that could not be loaded (or is still waiting for the message
    // thread); empty when there is none. Cleared by the next file that loads. Any thread.
    juce::String getMissingSamplePath() const;

    // Message thread. Goes up with every file loadFile takes, so a view can tell a new sample from
    // the one it drew, even one of the same length that reuses waveForm's storage.
    int getSampleGeneration() const noexcept { return sampleGeneration; }

    // Message thread. The length waveForm comes to once its file has decoded to the end: while a
    // long file's first channel is still decoding in the background (waveForm then holds what has
    // decoded, and grows a few times a second), the length it is expected to have; once it is
    // whole, its own length.
    int getFullWaveFormLength() const noexcept { return fullWaveFormLength; }

    // Every file extension (".wav", ...) the registered formats read, in lower case.
    juce::StringArray getReadableExtensions() const;

    const juce::ADSR::Parameters& getADSRParams() const noexcept { return adsrParams; }
    SamplerSynthesiser& getSampler() noexcept { return sampler; }
    // The formats loadFile tries, in order. Formats may be added on the message thread before
    // the first load, never after.
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    const juce::AudioFormatManager& getFormatManager() const noexcept { return formatManager; }

private:
    void sampleDecoded (SampleLoader::Sample& sample, SampleLoader::Ticket ticket, bool restored) override;
    void sampleGrew (SampleLoader::Ticket ticket) override;
    void sampleRefused (const juce::File& file, bool restored) override;
    bool install (SampleLoader::Sample& sample, SampleLoader::Ticket ticket, bool restored);
    void showDecodedWaveForm();

    // The parameter tree's root, which a state's root must match.
    static constexpr const char* stateTag = "PARAMETERS";

    // Taken by the destructor and held until every other member is gone (see there).
    std::optional<juce::MessageManagerLock> messageThreadHeld;

    SamplerSynthesiser sampler;
    const int numVoices { 10 };

public:
    // The loaded file's whole first channel (or, while a long file still decodes, as much of it
    // as has decoded); written by loadFile and the installs of background loads, and read by the
    // waveform view, all on the message thread. It refers to waveFormStorage.
    juce::AudioBuffer<float> waveForm;

private:
    std::shared_ptr<GrowingChannel> waveFormStorage;
    SampleLoader::Ticket waveFormTicket = 0;
    int fullWaveFormLength = 0;
    juce::AudioFormatManager formatManager;
    juce::ADSR::Parameters adsrParams;
    int sampleGeneration = 0;
    Refusal lastRefusal;

    // Sounds replaced by a load while a voice may still hold them; released on the message thread.
    SoundReleasePool retiredSounds;

    // The block's channel messages, which are all the synthesiser acts on; storage reserved up front.
    juce::MidiBuffer synthMidi;

    // Written on the message thread (loadFile) and by a state restore on any thread; read by state
    // saves on any thread. Never touched by the audio thread.
    juce::CriticalSection samplePathLock;
    juce::String loadedSamplePath, loadedSampleName;
    bool playingKeptCopy = false;
    KeptSoundEncoder::Generation keptForLoadedSample = 0;
    juce::String missingSamplePath;
    // The sound a restored state kept for the missing file, saved again with its path.
    std::shared_ptr<const KeptSound> keptForMissingSample;
    // The newest load ticket taken before the restore that named the missing file: a load that was
    // under way as that restore came, installed after it, leaves the file named missing.
    SampleLoader::Ticket missingSince = 0;

    // Held by each restore while it applies, and by each save while it reads, so either sees one
    // state whole. Restores are numbered as they start; one older than the last applied is dropped.
    std::mutex stateLock;
    std::atomic<juce::uint64> restoresStarted { 0 };
    juce::uint64 newestRestoreApplied = 0;

public:
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<bool> shouldUpdate { false };
    std::atomic<bool> isNotePlayed { false };
    // Output samples counted while a note is held: the waveform view's play position.
    std::atomic<int> sampleCount { 0 };

private:
    // Its thread may hold a sound while it encodes: it ends before the sounds and their pool go.
    KeptSoundEncoder keptSoundEncoder;

    // Declared last: destroyed first, so its thread has ended before anything it uses goes.
    SampleLoader loader { formatManager, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellotriaAudioProcessor)
};
