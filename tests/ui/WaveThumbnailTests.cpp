#include "ui/WaveThumbnail.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"
#include "ui/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    constexpr int viewWidth = 424;
    constexpr int viewHeight = 248;

    // What the view's translucent fills make of the grey the tests paint beneath it.
    constexpr int grey = 128;
    constexpr int washed = 138;     // white at alpha 0x14 over the grey
    constexpr int darkened = 110;   // then black at alpha 0x33
    constexpr int brightAbove = 190;

    // A one-channel sample of numSamples values: +0.5 before splitAt, −0.5 from there on.
    juce::AudioBuffer<float> makeStep (int numSamples, int splitAt)
    {
        juce::AudioBuffer<float> audio (1, numSamples);

        for (int i = 0; i < numSamples; ++i)
            audio.setSample (0, i, i < splitAt ? 0.5f : -0.5f);

        return audio;
    }

    class WaveThumbnailPaint : public testing::Test
    {
    protected:
        WaveThumbnailPaint() { view.setSize (viewWidth, viewHeight); }

        // Writes the sample to a WAV file named after name and drops that file on the view.
        void dropSample (const juce::AudioBuffer<float>& audio, const juce::String& name = "sample")
        {
            const auto file = folder.getChildFile (name + ".wav");
            ASSERT_TRUE (AudioTestFiles::write (file, audio, 44100.0));
            view.filesDropped ({ file.getFullPathName() }, 0, 0);
            waitForLoads();
            ASSERT_EQ (processor.waveForm.getNumSamples(), audio.getNumSamples());
        }

        // Drops and restored states load in the background.
        void waitForLoads()
        {
            ASSERT_TRUE (MessagePump::runUntil ([this] { return ! processor.isLoading(); }, 10000));
        }

        juce::Image paint()
        {
            juce::Image image (juce::Image::RGB, viewWidth, viewHeight, false);
            paintOver (image, juce::Rectangle<int> (viewWidth, viewHeight));
            return image;
        }

        // Paints the view over the grey only inside the areas, as a window repaints them.
        void paintOver (juce::Image& image, const juce::RectangleList<int>& areas)
        {
            juce::Graphics g (image);

            if (g.reduceClipRegion (areas))
            {
                g.fillAll (juce::Colour::greyLevel ((float) grey / 255.0f));
                view.paintEntireComponent (g, false);
            }
        }

        static int level (const juce::Image& image, int x, int y)
        {
            return image.getPixelAt (x, y).getGreen();
        }

        static std::set<int> brightColumns (const juce::Image& image, int row)
        {
            std::set<int> columns;

            for (int x = 0; x < image.getWidth(); ++x)
                if (level (image, x, row) > brightAbove)
                    columns.insert (x);

            return columns;
        }

        static int countBright (const juce::Image& image, juce::Rectangle<int> area)
        {
            int count = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (level (image, x, y) > brightAbove)
                        ++count;

            return count;
        }

        // What the view looks like where it shows text alone: the wash with the text in white.
        static juce::Image textAlone (const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
        {
            juce::Image image (juce::Image::RGB, viewWidth, viewHeight, false);
            juce::Graphics g (image);
            g.fillAll (juce::Colour::greyLevel ((float) grey / 255.0f));
            g.fillAll (juce::Colour (0x14ffffff));
            g.setColour (juce::Colours::white);
            g.setFont (15.0f);
            g.drawFittedText (text, area, justification, 1);
            return image;
        }

        // Pixels of the area that differ between two paints by more than rounding.
        static int differences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
        {
            int count = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (std::abs (level (a, x, y) - level (b, x, y)) > 3)
                        ++count;

            return count;
        }

        // The state another instance saves after loading a file named name (a 848-sample step).
        juce::MemoryBlock stateNaming (const juce::String& name)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (AudioTestFiles::write (file, makeStep (848, 424), 44100.0));
            VellotriaAudioProcessor other;
            EXPECT_TRUE (other.loadFile (file.getFullPathName()));
            juce::MemoryBlock state;
            other.getStateInformation (state);
            return state;
        }

        void restore (const juce::MemoryBlock& state)
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            waitForLoads();
        }

        TemporaryFolder folder;
        VellotriaAudioProcessor processor;
        WaveThumbnail view { processor };
    };

    juce::Rectangle<int> insetArea() { return juce::Rectangle<int> (viewWidth, viewHeight).reduced (10); }

    const juce::Rectangle<int> nameBand (2, 8, viewWidth - 2, 22);
    const juce::Rectangle<int> missingBand (2, viewHeight - 32, viewWidth - 2, 24);
}

TEST_F (WaveThumbnailPaint, WithNothingLoadedShowsOnlyTheCentredPrompt)
{
    const auto image = paint();

    const juce::Rectangle<int> promptBand (0, viewHeight / 2 - 12, viewWidth, 24);
    EXPECT_GT (countBright (image, promptBand.withTrimmedLeft (120).withTrimmedRight (120)), 50);
    EXPECT_EQ (countBright (image, promptBand.withWidth (60)), 0) << "prompt not centred";
    EXPECT_EQ (countBright (image, { 0, 0, viewWidth, promptBand.getY() }), 0);
    EXPECT_EQ (countBright (image, { 0, promptBand.getBottom(), viewWidth, viewHeight - promptBand.getBottom() }), 0);
    EXPECT_NEAR (level (image, 5, 5), washed, 2);
}

TEST_F (WaveThumbnailPaint, DrawsTheSampleAsAWhiteLineOnePointPerColumn)
{
    // +0.5 lies a quarter down the view (rows 61 and 62 under the 2-pixel line), −0.5 three
    // quarters down (rows 185 and 186).
    struct Case { int numSamples, splitAt, column, lineRow, quietRow; };

    for (const auto& c : { Case { 848, 424, 100, 61, 185 },    // step 2: column 100 is sample 200
                           Case { 848, 424, 300, 185, 61 },    // column 300 is sample 600
                           Case { 600, 400, 300, 61, 185 },    // step 1: column 300 is sample 300
                           Case { 600, 400, 410, 185, 61 } })
    {
        SCOPED_TRACE (testing::Message() << c.numSamples << " samples, column " << c.column);
        dropSample (makeStep (c.numSamples, c.splitAt));
        const auto image = paint();

        EXPECT_GT (level (image, c.column, c.lineRow), 240);
        EXPECT_GT (level (image, c.column, c.lineRow + 1), 240);
        EXPECT_NEAR (level (image, c.column, c.lineRow - 3), washed, 2);
        EXPECT_NEAR (level (image, c.column, c.lineRow + 4), washed, 2);
        EXPECT_NEAR (level (image, c.column, c.quietRow), washed, 2);
    }
}

// Through a 2x scale the line is stroked at the screen's resolution: as wide as at 1x, with edges
// one screen pixel sharp, not a 1x line stretched.
TEST_F (WaveThumbnailPaint, AtTwiceTheLineIsDrawnAtTheScreensResolution)
{
    dropSample (makeStep (848, 848));

    for (const auto round : { "first", "again, from the line already drawn" })
    {
        SCOPED_TRACE (round);
        juce::Image image (juce::Image::RGB, 2 * viewWidth, 2 * viewHeight, false);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (juce::Colour::greyLevel ((float) grey / 255.0f));
        view.paintEntireComponent (g, false);

        // +0.5 lies on rows 61 and 62 at 1x: rows 122 to 125 at 2x, and none of the rows beside them.
        for (const auto column : { 100, 401, 700 })
        {
            for (int row = 122; row <= 125; ++row)
                EXPECT_GT (level (image, column, row), 240) << "column " << column << ", row " << row;

            EXPECT_NEAR (level (image, column, 121), washed, 2) << "column " << column;
            EXPECT_NEAR (level (image, column, 126), washed, 2) << "column " << column;
        }
    }

    EXPECT_GT (level (paint(), 100, 61), 240) << "the 1x line after the 2x one";
}

TEST_F (WaveThumbnailPaint, PlayLineAndDarkenedRegionFollowTheCounter)
{
    // Row 5 is clear of the waveform and the name: only the play line is bright there. Its left
    // column lies inside the darkened region, so it is less bright, but still above the threshold.
    struct Case { int numSamples, sampleCount; std::set<int> lineColumns; int lastDarkened; };

    for (const auto& c : { Case { 848, 0, { 0 }, -1 },                   // only the line's right half shows
                           Case { 848, 424, { 211, 212 }, 210 },         // x = 424 × 424 / 848
                           Case { 848, 848, { 423 }, 422 },
                           Case { 848, 10000, {}, viewWidth - 1 },       // past the end: all darkened
                           Case { 848, 10000000, {}, viewWidth - 1 },    // count × width needs 64 bits
                           Case { 600, 300, { 211, 212 }, 210 },
                           Case { 600, 599, { 422, 423 }, 421 },
                           Case { 600, 600, { 423 }, 422 } })
    {
        SCOPED_TRACE (testing::Message() << c.numSamples << " samples, count " << c.sampleCount);
        dropSample (makeStep (c.numSamples, c.numSamples));
        processor.sampleCount = c.sampleCount;
        const auto image = paint();

        EXPECT_EQ (brightColumns (image, 5), c.lineColumns);

        for (int x = 0; x < viewWidth; ++x)
        {
            if (c.lineColumns.count (x) != 0)
                continue;

            const auto expected = x <= c.lastDarkened ? darkened : washed;
            ASSERT_NEAR (level (image, x, 5), expected, 2) << "column " << x;
        }
    }
}

TEST_F (WaveThumbnailPaint, ShowsTheFileNameAtTheTopRight)
{
    dropSample (makeStep (848, 848), "kick");
    const auto image = paint();

    const juce::Rectangle<int> topRight (viewWidth - 70, 10, 60, 16);
    EXPECT_GT (countBright (image, topRight), 20);
    EXPECT_EQ (countBright (image, { viewWidth - 9, 0, 9, 40 }), 0) << "inside the 10-pixel margin";
    EXPECT_EQ (countBright (image, { 1, 0, viewWidth - 1, 9 }), 0) << "inside the 10-pixel margin (column 0 is the play line)";
    EXPECT_EQ (countBright (image, { 10, 10, topRight.getX() - 10, 16 }), 0);
}

TEST_F (WaveThumbnailPaint, ASampleShorterThanTheViewIsDrawnOnceAcrossItsLength)
{
    dropSample (makeStep (100, 100));
    processor.sampleCount = 50;
    const auto image = paint();

    // Both columns lie in the darkened region, left of the play line.
    EXPECT_GT (level (image, 60, 61), brightAbove);
    EXPECT_NEAR (level (image, 200, 61), darkened, 2) << "the waveform runs past its last sample";
    EXPECT_EQ (brightColumns (image, 5), (std::set<int> { 211, 212 }));
}

TEST_F (WaveThumbnailPaint, AHeldNoteMovesThePlayLineAndItsReleaseBringsItBack)
{
    constexpr int blockSize = 512;
    dropSample (makeStep (44100, 44100));
    processor.prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 100);

    for (int i = 0; i < 40; ++i)
    {
        processor.processBlock (block, midi);
        loudest = juce::jmax (loudest, block.getMagnitude (0, 0, blockSize));
        midi.clear();
    }

    EXPECT_GT (loudest, 0.2f) << "the held note plays the sample";

    // 40 blocks of 512 samples across a 44100-sample view of 424 columns: x = 196.
    EXPECT_EQ (brightColumns (paint(), 5), (std::set<int> { 195, 196 }));

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    processor.processBlock (block, midi);

    EXPECT_EQ (brightColumns (paint(), 5), (std::set<int> { 0 }));
}

TEST_F (WaveThumbnailPaint, TheLineIsDrawnAgainForEveryNewSampleAndSize)
{
    // +0.5 lies on rows 61 and 62 of the 248-row view, -0.5 on rows 185 and 186, and on rows 92
    // and 93 once the view is 124 rows high. The second sample has the first one's length, so only
    // its samples tell it apart.
    struct Case { int splitAt, height, lineRow, oldLineRow; };

    for (const auto& c : { Case { 848, viewHeight, 61, 185 },
                           Case { 0, viewHeight, 185, 61 },
                           Case { -1, viewHeight / 2, 92, 185 } })  // no new sample, only a new size
    {
        SCOPED_TRACE (testing::Message() << "split at " << c.splitAt << ", height " << c.height);

        if (c.splitAt >= 0)
            dropSample (makeStep (848, c.splitAt));

        view.setSize (viewWidth, c.height);
        const auto image = paint();

        EXPECT_GT (level (image, 100, c.lineRow), 240);
        EXPECT_GT (level (image, 100, c.lineRow + 1), 240);
        EXPECT_LT (level (image, 100, c.oldLineRow), brightAbove) << "the previous line still shows";
    }
}

// Also when part of the view was painted before the check: a window over it that went away (a
// drag's icon) has the window paint that part alone.
TEST_F (WaveThumbnailPaint, ASampleLoadedElsewhereIsShownAtTheNextCheck)
{
    dropSample (makeStep (848, 848));
    view.setVisible (true);
    auto& recorder = RepaintRecorder::installOn (view);
    paint();

    view.repaintChanges();
    EXPECT_TRUE (recorder.takeAreas().isEmpty()) << "nothing changed";

    const auto file = folder.getChildFile ("restored.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, makeStep (848, 0), 44100.0));
    ASSERT_TRUE (processor.loadFile (file.getFullPathName()));

    juce::Image uncovered (juce::Image::RGB, viewWidth, viewHeight, false);
    paintOver (uncovered, juce::Rectangle<int> (40, 40, 60, 60));

    view.repaintChanges();
    EXPECT_EQ (recorder.takeAreas().getBounds(), view.getLocalBounds());
    EXPECT_GT (level (paint(), 100, 185), 240) << "the new sample's line";
}

TEST_F (WaveThumbnailPaint, RepaintsOnlyWhatThePlayLineMovedAcrossAndNothingWhileItStands)
{
    // Each step sets the counter, lets the view ask for repaints as the editor's timer does, then
    // paints the areas asked for (or the whole view, as when the window is uncovered) into a
    // lasting picture of the screen, with the counter at its value at paint time. The audio thread
    // may move the counter between the two: a later step must mend whatever that left behind.
    // With 848 samples, x = count / 2.
    struct Step { const char* what; int countAtCheck, countAtPaint, widestArea; bool paintsWhole, screenIsCurrent; };

    const Step steps[] {
        { "idle", 0, 0, 0, false, true },
        { "held note moves the line", 424, 424, 216, false, true },
        { "the counter stands still", 424, 424, 0, false, true },
        { "the counter moves on before the paint", 440, 500, 16, false, false },
        { "the note is released", 0, 0, 256, false, true },
        { "another note", 600, 600, 306, false, true },
        { "uncovered while the counter moves on", 620, 700, 16, true, true },
        { "released again", 0, 0, 356, false, true },
        { "past the end", 2000, 2000, viewWidth, false, true },
        { "released past the end", 0, 0, viewWidth, false, true },
        { "idle again", 0, 0, 0, false, true },
    };

    dropSample (makeStep (848, 424));
    view.setVisible (true);
    auto& recorder = RepaintRecorder::installOn (view);
    auto screen = paint();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        processor.sampleCount = step.countAtCheck;
        view.repaintChanges();
        const auto areas = recorder.takeAreas();

        if (step.widestArea == 0)
            EXPECT_TRUE (areas.isEmpty()) << "asked for a repaint of " << areas.getBounds().toString();
        else
            EXPECT_TRUE (! areas.isEmpty() && areas.getBounds().getWidth() <= step.widestArea)
                << "asked for " << areas.getBounds().toString();

        processor.sampleCount = step.countAtPaint;
        paintOver (screen, step.paintsWhole ? juce::RectangleList<int> (view.getLocalBounds()) : areas);

        if (step.screenIsCurrent)
        {
            const auto current = paint();
            int stale = 0;

            for (int y = 0; y < viewHeight; ++y)
                for (int x = 0; x < viewWidth; ++x)
                    stale += screen.getPixelAt (x, y) == current.getPixelAt (x, y) ? 0 : 1;

            EXPECT_EQ (stale, 0) << "pixels of the screen that differ from a whole paint";
        }
    }
}

// Whoever loads the sound, a drop or a restored state, the view shows its waveform and name.
TEST_F (WaveThumbnailPaint, TheNameFollowsTheSoundWhoeverLoadedIt)
{
    const auto snare = stateNaming ("snare.wav");

    restore (snare);
    ASSERT_EQ (processor.waveForm.getNumSamples(), 848);
    auto image = paint();
    EXPECT_EQ (differences (image, textAlone ("snare", insetArea(), juce::Justification::topRight), nameBand), 0);
    EXPECT_GT (level (image, 100, 61), 240) << "the waveform is drawn";

    dropSample (makeStep (848, 848), "kick");
    image = paint();
    EXPECT_EQ (differences (image, textAlone ("kick", insetArea(), juce::Justification::topRight), nameBand), 0);

    restore (snare);
    image = paint();
    EXPECT_EQ (differences (image, textAlone ("snare", insetArea(), juce::Justification::topRight), nameBand), 0);
    EXPECT_GT (differences (image, textAlone ("kick", insetArea(), juce::Justification::topRight), nameBand), 20);
}

TEST_F (WaveThumbnailPaint, SaysWhichFileIsMissing)
{
    const auto state = StateBlocks::withoutKeptSound (stateNaming ("gone.wav"));
    ASSERT_TRUE (folder.getChildFile ("gone.wav").deleteFile());

    // Nothing loaded: the message takes the prompt's place.
    restore (state);
    auto image = paint();
    EXPECT_EQ (differences (image, textAlone ("Missing: gone.wav", { 0, 0, viewWidth, viewHeight }, juce::Justification::centred),
                            { 0, 0, viewWidth, viewHeight }), 0);

    // A sample loaded before: it stays, with its name, and the message goes to the bottom.
    dropSample (makeStep (848, 848), "kick");
    restore (state);
    image = paint();
    EXPECT_EQ (differences (image, textAlone ("kick", insetArea(), juce::Justification::topRight), nameBand), 0);
    EXPECT_EQ (differences (image, textAlone ("Missing: gone.wav", insetArea(), juce::Justification::bottomLeft), missingBand), 0);
    EXPECT_GT (countBright (image, missingBand), 50);

    // Once the file loads, the message goes.
    dropSample (makeStep (848, 848), "kick");
    EXPECT_EQ (countBright (paint(), missingBand), 0);
}

// A session whose file is gone plays the sound it kept: the view draws that waveform under the
// file's name, marked as the session's copy, and names nothing missing.
TEST_F (WaveThumbnailPaint, ShowsTheSessionsCopyOfAMissingFileWithAMarkedName)
{
    const auto state = stateNaming ("gone.wav");
    ASSERT_TRUE (folder.getChildFile ("gone.wav").deleteFile());

    restore (state);
    ASSERT_TRUE (processor.isPlayingKeptCopy());
    const auto image = paint();

    EXPECT_EQ (view.getFileName(), "gone" + juce::String (WaveThumbnail::keptCopyMark));
    EXPECT_EQ (differences (image, textAlone (view.getFileName(), insetArea(), juce::Justification::topRight), nameBand), 0);
    EXPECT_GT (differences (image, textAlone ("gone", insetArea(), juce::Justification::topRight), nameBand), 20);
    EXPECT_GT (level (image, 100, 61), 240) << "the waveform is drawn";
    EXPECT_EQ (countBright (image, missingBand), 0) << "nothing is named missing";
}
