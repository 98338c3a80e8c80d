// While a dropped file decodes in the background the view's bottom strip says which file and how
// far, repainting that strip alone; a refused file is named there for a moment. The decode is
// held halfway at a frame the test picks, so what the view shows meanwhile is certain.

#include "engine/SharedWorkers.h"
#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/WaveThumbnail.h"

#include "support/AudioTestFiles.h"
#include "support/HeldAudioFormat.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "ui/RepaintRecorder.h"
#include "ui/Sharpness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
    constexpr int viewWidth = 424;
    constexpr int viewHeight = 248;
    constexpr int waitMs = 30000;
    constexpr double sampleRate = 44100.0;
    // A row of the bar along the strip's bottom edge.
    constexpr int barRow = viewHeight - 2;

    // The processor's state as a view made now paints it whole, without touching what the tested
    // view knows of its own screen.
    juce::Image paintedAfresh (VellotriaAudioProcessor& processor)
    {
        WaveThumbnail fresh { processor };
        fresh.setSize (viewWidth, viewHeight);
        juce::Image image (juce::Image::RGB, viewWidth, viewHeight, false);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::grey);
        fresh.paintEntireComponent (g, false);
        return image;
    }

    class LoadingProgress : public testing::Test
    {
    protected:
        LoadingProgress()
        {
            view.setSize (viewWidth, viewHeight);
            view.setVisible (true);
            recorder.takeAreas();
            gate->givenUp = SharedWorkers::currentWorkIsGivenUp;
            processor.getFormatManager().registerFormat (new HeldAudioFormat (gate), false);
        }

        // seconds of +0.5 then −0.5 (the waveform's line keeps clear of the strip), as a file the
        // held decoder reads.
        juce::File writeHeld (const juce::String& name, double seconds, double rate = sampleRate)
        {
            const auto numSamples = juce::roundToInt (seconds * rate);
            juce::AudioBuffer<float> audio (1, numSamples);

            for (int i = 0; i < numSamples; ++i)
                audio.setSample (0, i, i < numSamples / 2 ? 0.5f : -0.5f);

            const auto wav = folder.getChildFile (name + ".wav");
            const auto held = folder.getChildFile (name + ".held");
            EXPECT_TRUE (AudioTestFiles::write (wav, audio, rate));
            EXPECT_TRUE (wav.moveFileTo (held));
            return held;
        }

        juce::Image paint()
        {
            juce::Image image (juce::Image::RGB, viewWidth, viewHeight, false);
            paintOver (image, view.getLocalBounds());
            return image;
        }

        // Paints the view over the grey only inside the areas, as a window repaints them.
        void paintOver (juce::Image& image, const juce::RectangleList<int>& areas)
        {
            juce::Graphics g (image);

            if (g.reduceClipRegion (areas))
            {
                g.fillAll (juce::Colours::grey);
                view.paintEntireComponent (g, false);
            }
        }

        static int countWhite (const juce::Image& image, juce::Rectangle<int> area)
        {
            int count = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getGreen() > 240)
                        ++count;

            return count;
        }

        // Runs the message thread until the view has asked for the strip to be repainted; every
        // area it asked for meanwhile goes into asked.
        bool waitForStripRepaint (juce::RectangleList<int>& asked)
        {
            return MessagePump::runUntil ([&]
            {
                asked.add (recorder.takeAreas());
                return asked.intersects (view.getStatusArea());
            }, waitMs);
        }

        TemporaryFolder folder;
        std::shared_ptr<HeldAudioFormat::Gate> gate = std::make_shared<HeldAudioFormat::Gate> ((juce::int64) (5.0 * sampleRate));
        VellotriaAudioProcessor processor;
        WaveThumbnail view { processor };
        RepaintRecorder& recorder = RepaintRecorder::installOn (view);
    };
}

TEST_F (LoadingProgress, ShowsWhichFileLoadsAndHowFarRepaintingOnlyItsStrip)
{
    const auto file = writeHeld ("field recording", 10.0);
    const auto strip = view.getStatusArea();
    ASSERT_EQ (strip, juce::Rectangle<int> (0, viewHeight - strip.getHeight(), viewWidth, strip.getHeight()));

    view.filesDropped ({ file.getFullPathName() }, 0, 0);
    ASSERT_TRUE (gate->reached.wait (waitMs));

    juce::RectangleList<int> asked;
    ASSERT_TRUE (waitForStripRepaint (asked));

    for (const auto& area : asked)
        EXPECT_TRUE (strip.contains (area)) << area.toString() << " is outside the strip";

    const auto progress = processor.getLoadProgress();
    ASSERT_TRUE (progress.has_value());
    const auto image = paint();
    const auto barWidth = countWhite (image, strip.withY (barRow).withHeight (1));
    EXPECT_NEAR (barWidth, (int) (progress->fraction * 100.0) / 100.0 * viewWidth, 2.0);
    EXPECT_GT (barWidth, viewWidth / 4);
    EXPECT_LT (barWidth, viewWidth * 3 / 4);
    EXPECT_GT (countWhite (image, strip.withTrimmedBottom (6)), 60) << "the file's name and the percentage";

    gate->released.signal();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));
    asked.clear();
    ASSERT_TRUE (waitForStripRepaint (asked));

    const auto loaded = paint();
    // Clear of the play line at the left edge.
    EXPECT_EQ (countWhite (loaded, strip.withY (barRow).withHeight (1).withTrimmedLeft (4)), 0) << "the bar stays after the load";
    EXPECT_EQ (processor.getSampleName(), "field recording");
}

// On a 2x screen the strip's text is drawn at the screen's resolution, at its 1x size, far sharper
// than the 1x strip stretched.
TEST_F (LoadingProgress, AtTwiceTheStripsTextIsDrawnAtTheScreensResolution)
{
    view.filesDropped ({ writeHeld ("field recording", 10.0).getFullPathName() }, 0, 0);
    ASSERT_TRUE (gate->reached.wait (waitMs));
    juce::RectangleList<int> asked;
    ASSERT_TRUE (waitForStripRepaint (asked));

    const auto atOne = paint();
    juce::Image atTwice (juce::Image::RGB, 2 * viewWidth, 2 * viewHeight, false);
    {
        juce::Graphics g (atTwice);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (juce::Colours::grey);
        view.paintEntireComponent (g, false);
    }

    // The text, above the bar, ends as far right at both scales.
    const auto text = view.getStatusArea().withTrimmedBottom (6);
    const auto rightEnd = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int x = area.getRight() - 1; x >= area.getX(); --x)
            if (countWhite (image, area.withX (x).withWidth (1)) > 0)
                return x;

        return -1;
    };

    ASSERT_GT (countWhite (atOne, text), 60);
    EXPECT_NEAR (rightEnd (atTwice, text * 2), 2 * rightEnd (atOne, text), 4);
    EXPECT_GT (sharpness (atTwice, text * 2), 1.5 * sharpness (stretchedTwice (atOne), text * 2));
    gate->released.signal();
}

TEST_F (LoadingProgress, NamesARefusedFileForAMoment)
{
    const auto notes = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));
    const auto strip = view.getStatusArea();

    view.filesDropped ({ notes.getFullPathName() }, 0, 0);
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));

    juce::RectangleList<int> asked;
    ASSERT_TRUE (waitForStripRepaint (asked));
    auto image = paint();
    EXPECT_GT (countWhite (image, strip), 60) << "the refused file's name";
    EXPECT_EQ (countWhite (image, strip.withY (barRow).withHeight (1)), 0) << "no bar";

    // Then it goes: the strip is repainted, without it.
    asked.clear();
    ASSERT_TRUE (waitForStripRepaint (asked));
    EXPECT_EQ (countWhite (paint(), strip), 0);
}

TEST_F (LoadingProgress, ClosingTheEditorDoesNotStopALoad)
{
    const auto file = writeHeld ("dropped", 10.0);

    {
        VelloriaAudioProcessorEditor editor (processor);
        WaveThumbnail* editorView = nullptr;

        for (auto* child : editor.getChildren())
            if (auto* thumbnail = dynamic_cast<WaveThumbnail*> (child))
                editorView = thumbnail;

        ASSERT_NE (editorView, nullptr);
        editorView->filesDropped ({ file.getFullPathName() }, 0, 0);
        ASSERT_TRUE (gate->reached.wait (waitMs));
    }

    gate->released.signal();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));
    EXPECT_EQ (processor.getSampleName(), "dropped");
    EXPECT_EQ (processor.waveForm.getNumSamples(), (int) (10.0 * sampleRate));
}

// Under the thread sanitizer: the decode on the loader's thread, blocks rendered on an audio
// thread with notes starting all along, and the view painted on the message thread, all at once.
TEST_F (LoadingProgress, ALoadRunsBesideTheAudioThreadAndThePaints)
{
    const auto first = folder.getChildFile ("first.wav");
    ASSERT_TRUE (AudioTestFiles::write (first, AudioTestFiles::makeSines ({ 441.0 }, 44100, sampleRate, 0.5f), sampleRate));
    ASSERT_TRUE (processor.loadFile (first.getFullPathName()));
    processor.prepareToPlay (sampleRate, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (! stop)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + blocks % 24, 1.0f), 0);
            processor.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::yield();
        }
    });

    view.filesDropped ({ writeHeld ("long", 10.0).getFullPathName() }, 0, 0);

    const auto paintUntil = [&] (const std::function<bool()>& done)
    {
        return MessagePump::runUntil ([&] { paint(); return done(); }, waitMs);
    };

    EXPECT_TRUE (paintUntil ([&] { return gate->reached.wait (0); }));
    gate->released.signal();
    EXPECT_TRUE (paintUntil ([&] { return ! processor.isLoading(); }));
    const auto blocksAtInstall = blocks.load();
    EXPECT_TRUE (paintUntil ([&] { return blocks > blocksAtInstall + 10; }));

    stop = true;
    audio.join();
    EXPECT_EQ (processor.getSampleName(), "long");
}

// A long file's sound and the waveform decoded with it show at once, drawn to the length the file
// will have; the rest fills in, and only its own columns are repainted.
TEST_F (LoadingProgress, TheWaveformFillsInAsTheRestOfALongFileDecodes)
{
    // At 8 kHz the hold, at frame 220,500, comes 27.6 s into the file, long after its sound.
    const auto rate = 8000.0;
    const auto numFrames = juce::roundToInt (60.0 * rate);
    const auto file = writeHeld ("long take", 60.0, rate);
    const auto positiveRow = viewHeight / 4;    // +0.5
    const auto negativeRow = viewHeight * 3 / 4; // −0.5
    const auto samplesPerColumn = numFrames / viewWidth;

    view.filesDropped ({ file.getFullPathName() }, 0, 0);
    ASSERT_TRUE (MessagePump::runUntil ([this] { return processor.getSampleGeneration() == 1; }, waitMs));
    ASSERT_TRUE (gate->reached.wait (waitMs));

    const auto shown = processor.waveForm.getNumSamples();
    ASSERT_GE (shown, juce::roundToInt (10.0 * rate));
    ASSERT_LT (shown, numFrames / 2) << "it holds only +0.5 so far";
    EXPECT_EQ (processor.getFullWaveFormLength(), numFrames);
    const auto lastShownColumn = (shown - 1) / samplesPerColumn;

    const auto partial = paint();
    EXPECT_GT (countWhite (partial, { 0, positiveRow - 2, lastShownColumn - 2, 4 }), lastShownColumn - 8);
    EXPECT_EQ (countWhite (partial, { lastShownColumn + 3, 40, viewWidth - lastShownColumn - 3, view.getStatusArea().getY() - 40 }), 0)
        << "drawn beyond what has decoded, or to the wrong length";
    EXPECT_GT (countWhite (partial, { viewWidth / 2, 0, viewWidth / 2, 30 }), 20) << "the name";

    gate->released.signal();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, waitMs));
    EXPECT_EQ (processor.waveForm.getNumSamples(), numFrames);

    recorder.takeAreas();
    view.repaintChanges();
    const auto asked = recorder.takeAreas().getBounds();
    EXPECT_GE (asked.getX(), lastShownColumn - 4);
    EXPECT_LE (asked.getX(), lastShownColumn);
    EXPECT_EQ (asked.getRight(), viewWidth);

    // Drawn on from where it stopped, it looks as one drawn whole.
    const auto filled = paint();
    const auto whole = paintedAfresh (processor);

    int differing = 0;

    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x)
            if (std::abs (filled.getPixelAt (x, y).getGreen() - whole.getPixelAt (x, y).getGreen()) > 40)
                ++differing;

    EXPECT_LE (differing, 4);
    EXPECT_GT (countWhite (filled, { viewWidth / 2 + 4, negativeRow - 2, viewWidth / 2 - 8, 4 }), viewWidth / 2 - 16);
}

namespace
{
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;

        return count;
    }
}

// What the strip said while a file loaded, or while a refused one was named, goes from the screen
// when it has nothing more to say, though a window paints only the areas the view asks for: the
// strip alone, and the columns a long file's waveform fills in.
TEST_F (LoadingProgress, TheStripLeavesTheScreenWhenItHasNothingMoreToSay)
{
    const auto notes = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));

    // At 8 kHz the hold, at frame 220,500, comes 27.6 s into the file, long after its sound.
    const struct { const char* what; juce::File file; bool held; } cases[] {
        { "a refused file", notes, false },
        { "a long file filling in after its sound", writeHeld ("long take", 60.0, 8000.0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clear of the play line at the left edge.
        const auto strip = view.getStatusArea().withTrimmedLeft (4);
        auto screen = paint();
        recorder.takeAreas();

        // The message thread's turns, with the editor's 30 ms check of what changed, each followed
        // by the window painting what the view asked for.
        const auto runUntil = [&] (const std::function<bool()>& condition)
        {
            return MessagePump::runUntil ([&]
            {
                view.repaintChanges();
                paintOver (screen, recorder.takeAreas());
                return condition();
            }, waitMs);
        };

        view.filesDropped ({ c.file.getFullPathName() }, 0, 0);
        ASSERT_TRUE (runUntil ([&] { return countWhite (screen, strip) > 60; })) << "the strip never showed";

        if (c.held)
        {
            ASSERT_TRUE (gate->reached.wait (waitMs));
            gate->released.signal();
        }

        ASSERT_TRUE (runUntil ([&] { return ! processor.isLoading() && countWhite (paintedAfresh (processor), strip) == 0; }));
        EXPECT_TRUE (runUntil ([&] { return differingPixels (screen, paintedAfresh (processor)) == 0; }))
            << differingPixels (screen, paintedAfresh (processor)) << " pixels of the screen are stale, "
            << countWhite (screen, strip) << " of them white in the strip";
    }
}
