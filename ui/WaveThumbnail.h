#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/VellotriaAudioProcessor.h"

#include <memory>
#include <optional>
#include <vector>

// Shows the loaded sample's first channel, the play position and the name of the file the
// processor's sound came from (dropped here or restored from a saved state), or a prompt while
// nothing is loaded; says which file is missing when a restored state named one that would not
// load. Takes audio files dropped from the desktop, or chosen in a file chooser that a click on it
// opens, and hands them to the processor, which loads them in the background; while a file takes
// long to decode, a strip along the bottom says which and how far, and a file that was refused is
// named there for a moment.
//
// Message thread only: the drag-and-drop callbacks, the chooser's result, paint and the
// processor's installs of what it loaded all run there, which is what lets paint read the
// processor's waveForm in place.
class WaveThumbnail : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
{
public:
    explicit WaveThumbnail (VellotriaAudioProcessor& processor);
    ~WaveThumbnail() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Accepts the list when any one is an absolute path with an extension the processor's formats
    // read.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    // Has the processor load the files in the background, in order; the last one it takes is the
    // sound.
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // A click opens the file chooser (without a modal loop, which hosts forbid): filtered to the
    // extensions the processor's formats read, in the folder of the current sample, else the home
    // folder. A chosen file loads as a dropped one would; cancelling changes nothing.
    void mouseUp (const juce::MouseEvent& event) override;

    // The name shown for the sound: the processor's, marked when the sound is the copy a restored
    // session kept because its file would not load.
    juce::String getFileName() const;

    // What marks the name of a kept copy.
    static constexpr const char* keptCopyMark = " (session copy)";

    // Called by the editor's timer: asks for a repaint of what changed since the last call (the
    // columns the play line and the darkened region moved across, the columns a long file's
    // waveform filled in as it decoded, or the whole view for a new sample or name) and of nothing
    // while nothing changed.
    void repaintChanges();

    // The strip along the bottom where loading and refused files are shown.
    juce::Rectangle<int> getStatusArea() const;

private:
    // What the strip says: nothing, a file loading (with how far, 0 to 1) or a file refused.
    struct Status
    {
        juce::String text;
        float fraction = -1.0f; // no bar when negative

        bool operator== (const Status& other) const noexcept;
    };

    Status currentStatus() const;
    bool isShowingRefusal() const;
    void drawStatus (juce::Graphics& g, const Status& status);
    void followLoading();
    void timerCallback() override;

    // Which sample the processor holds: a new load, even one into the same storage, changes it.
    // fullLength is the length it is drawn to: more than numSamples while it still decodes.
    struct SampleSource
    {
        int generation = 0, numSamples = 0, fullLength = 0;
        const float* samples = nullptr;

        bool operator== (const SampleSource& other) const noexcept;

        // Whether other is this sample with more of it decoded, drawn to the same length.
        bool grewInto (const SampleSource& other) const noexcept;

        // Samples a pixel column of a view this wide stands for, and the column of the last one.
        int samplesPerColumn (int width) const noexcept;
        int lastColumn (int width) const noexcept;
    };

    // What the screen shows of one thing the view draws from a changing source, in the area it is
    // drawn in. A paint that takes in the whole area shows its value there; one that reaches only
    // part of it with another value leaves the area mixed, which no value matches, so the next
    // check repaints it.
    template <typename Value>
    struct Shown
    {
        std::optional<Value> value { Value {} }; // nothing drawn yet

        void notePaint (juce::Rectangle<int> clip, juce::Rectangle<int> area, const Value& drawn)
        {
            if (clip.contains (area))
                value = drawn;
            else if (clip.intersects (area) && ! shows (drawn))
                value.reset();
        }

        bool shows (const Value& other) const { return value.has_value() && *value == other; }
    };

    SampleSource currentSource() const;
    juce::String missingText() const;

    // The sample's line for a view of width × height, into a picture of the screen's pixels.
    void drawWaveform (const SampleSource& source, int width, int height, int imageWidth, int imageHeight);
    void forgetRefusedDrag (const juce::StringArray& files);
    void openChooser();

    // Where a drop and the chooser meet: each absolute path to loadFile, in order; anything else
    // (a URI of another machine's file, handed on by the framework as it came) is passed over.
    void loadPaths (const juce::StringArray& paths);

    std::vector<float> audioPoints;
    VellotriaAudioProcessor& audioProcessor;

    // The sample's line, stroked once per sample, size and physical scale rather than on every
    // paint, and extended by the new columns alone while a long file decodes.
    juce::Image waveform;
    SampleSource waveformSource;

    // The sample the screen shows, up to the columns repaintChanges has asked for since; what the
    // screen shows of the name and the missing file; and the range of play positions the screen
    // may still show somewhere since the last repaintChanges: the columns between them may be
    // stale.
    SampleSource paintedSource;
    Shown<juce::String> shownName, shownMissing;

    int shownPlayLow = 0, shownPlayHigh = 0;

    // What the strip says: what it had to say at its timer's last look, when it asked to be
    // repainted with it.
    Status statusShown;
    int refusalsSeen = 0;
    std::optional<juce::uint32> refusalNoticedMs;

    // The last chooser a click opened; a click while it is open opens no other.
    std::unique_ptr<juce::FileChooser> chooser;
    bool chooserOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveThumbnail)
};
