#include "ui/WaveThumbnail.h"

#include <cstdint>

namespace
{
    // A local file's absolute path with an extension the formats read. What a drop names that is
    // no local file (an http URI, which the framework hands on as it came) is never a path here.
    bool isReadablePath (const juce::String& path, const juce::StringArray& readableExtensions)
    {
        if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
            return false;

        const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
        return readableExtensions.contains (extension, true);
    }

    // The horizontal play position, formed in 64 bits: the counter grows without bound while a
    // note is held. Anything past the right edge is held just outside the view.
    int playPosition (int sampleCount, int width, int numSamples)
    {
        const auto position = (std::int64_t) sampleCount * width / numSamples;
        return (int) juce::jlimit<std::int64_t> (0, width + 1, position);
    }

    // A decode shorter than this shows nothing: most samples are in place before it has passed.
    constexpr juce::uint32 showLoadingAfterMs = 150;
    constexpr juce::uint32 showRefusalForMs = 2500;
    // How often the strip is brought up to date while it shows something.
    constexpr int statusIntervalMs = 200;
    constexpr int statusHeight = 26;
    constexpr int barHeight = 4;
}

WaveThumbnail::WaveThumbnail (VellotriaAudioProcessor& processor)
    : audioProcessor (processor),
      refusalsSeen (processor.getLastRefusal().count)
{
    followLoading();
}

WaveThumbnail::~WaveThumbnail()
{
    stopTimer();
}

void WaveThumbnail::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x14ffffff));

    const auto width = getWidth();
    const auto height = getHeight();
    const auto source = currentSource();
    const auto numSamples = source.numSamples;
    const auto name = getFileName();
    const auto missing = missingText();

    // What this paint shows, where it draws it: a paint of only part of the view (the strip, the
    // columns the play line crossed, an area a window over it uncovered) leaves the rest as it was,
    // which repaintChanges must still see.
    const auto clip = g.getClipBounds();
    shownName.notePaint (clip, getLocalBounds(), name);
    shownMissing.notePaint (clip, getLocalBounds(), missing);

    if (clip.contains (getLocalBounds()))
        paintedSource = source;

    if (width <= 0 || height <= 0)
        return;

    g.setColour (juce::Colours::white);
    g.setFont (15.0f);

    if (numSamples <= 0)
    {
        g.drawFittedText (missing.isNotEmpty() ? missing : juce::String ("Drop an Audio File to Load"),
                          getLocalBounds(), juce::Justification::centred, 1);
        drawStatus (g, statusShown);
        return;
    }

    // The line is drawn at the screen's own resolution, whatever scale the paint comes through.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto lineWidth = juce::roundToInt ((float) width * scale);
    const auto lineHeight = juce::roundToInt ((float) height * scale);

    if (! (waveformSource == source) || waveform.getWidth() != lineWidth || waveform.getHeight() != lineHeight)
        drawWaveform (source, width, height, lineWidth, lineHeight);

    if (lineWidth == width && lineHeight == height)
        g.drawImageAt (waveform, 0, 0);
    else
        g.drawImageTransformed (waveform, juce::AffineTransform::scale ((float) width / (float) lineWidth,
                                                                        (float) height / (float) lineHeight));

    const auto x = playPosition (audioProcessor.sampleCount.load(), width, source.fullLength);
    shownPlayLow = juce::jmin (shownPlayLow, x);
    shownPlayHigh = juce::jmax (shownPlayHigh, x);

    g.drawLine ((float) x, 0.0f, (float) x, (float) height, 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRect (0, 0, x, height);

    g.setColour (juce::Colours::white);
    g.drawFittedText (name, getLocalBounds().reduced (10), juce::Justification::topRight, 1);

    // The sound of before still plays; say what the restored state wanted instead.
    if (missing.isNotEmpty())
        g.drawFittedText (missing, getLocalBounds().reduced (10), juce::Justification::bottomLeft, 1);

    drawStatus (g, statusShown);
}

void WaveThumbnail::drawStatus (juce::Graphics& g, const Status& status)
{
    if (status.text.isEmpty())
        return;

    // Drawn over whatever the view shows beneath it, so that part is read at a glance.
    auto area = getStatusArea();
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (area);

    if (status.fraction >= 0.0f)
    {
        auto bar = area.removeFromBottom (barHeight);
        g.setColour (juce::Colours::white);
        g.fillRect (bar.withWidth (juce::roundToInt ((float) bar.getWidth() * juce::jlimit (0.0f, 1.0f, status.fraction))));
    }

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawFittedText (status.text, area.reduced (8, 0), juce::Justification::centredLeft, 1);
}

juce::Rectangle<int> WaveThumbnail::getStatusArea() const
{
    return getLocalBounds().removeFromBottom (statusHeight);
}

WaveThumbnail::Status WaveThumbnail::currentStatus() const
{
    const auto now = juce::Time::getMillisecondCounter();

    if (const auto progress = audioProcessor.getLoadProgress();
        progress.has_value() && now - progress->startedMs >= showLoadingAfterMs)
    {
        const auto percent = juce::jlimit (0, 99, (int) (progress->fraction * 100.0));
        return { "Loading " + progress->file.getFileName() + "  " + juce::String (percent) + "%",
                 (float) percent / 100.0f };
    }

    if (isShowingRefusal())
        return { "Cannot load " + audioProcessor.getLastRefusal().file.getFileName() };

    return {};
}

bool WaveThumbnail::isShowingRefusal() const
{
    return refusalNoticedMs.has_value() && juce::Time::getMillisecondCounter() - *refusalNoticedMs < showRefusalForMs;
}

bool WaveThumbnail::Status::operator== (const Status& other) const noexcept
{
    return text == other.text && fraction == other.fraction;
}

void WaveThumbnail::followLoading()
{
    if (const auto refusals = audioProcessor.getLastRefusal().count; refusals != refusalsSeen)
    {
        refusalsSeen = refusals;
        refusalNoticedMs = juce::Time::getMillisecondCounter();
    }

    const auto showing = audioProcessor.isLoading() || isShowingRefusal() || ! (statusShown == Status {});

    if (showing && ! isTimerRunning())
        startTimer (statusIntervalMs);
}

void WaveThumbnail::timerCallback()
{
    followLoading();

    // Every paint of the strip, whole or in part, draws what it says from here on, so none can
    // leave part of it saying something else.
    if (const auto status = currentStatus(); ! (status == statusShown))
    {
        statusShown = status;
        repaint (getStatusArea());
    }
    else if (status == Status {} && ! audioProcessor.isLoading())
    {
        stopTimer();
    }
}

void WaveThumbnail::drawWaveform (const SampleSource& source, int width, int height, int imageWidth, int imageHeight)
{
    const auto sameSize = waveform.getWidth() == imageWidth && waveform.getHeight() == imageHeight;
    const auto extending = sameSize && waveformSource.grewInto (source);

    if (! extending)
    {
        if (sameSize)
            waveform.clear (waveform.getBounds());
        else
            waveform = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);

        audioPoints.clear();
    }

    waveformSource = source;

    // One point per pixel column, read in place: drawing costs the same for any sample length.
    const auto step = source.samplesPerColumn (width);
    const auto firstNew = audioPoints.size();

    for (auto i = (juce::int64) firstNew * step; i < source.numSamples; i += step)
        audioPoints.push_back (source.samples[i]);

    const auto h = (float) height;
    const auto rowOf = [h] (float sample) { return juce::jmap (sample, -1.0f, 1.0f, h, 0.0f); };

    // From the middle of the left edge, or on from the last point already drawn.
    juce::Path wave;
    wave.preallocateSpace (3 * ((int) (audioPoints.size() - firstNew) + 1));

    if (firstNew == 0)
        wave.startNewSubPath (0.0f, (float) (height / 2));
    else
        wave.startNewSubPath ((float) (firstNew - 1), rowOf (audioPoints[firstNew - 1]));

    for (auto j = firstNew; j < audioPoints.size(); ++j)
        wave.lineTo ((float) j, rowOf (audioPoints[j]));

    juce::Graphics g (waveform);

    if (imageWidth != width || imageHeight != height)
        g.addTransform (juce::AffineTransform::scale ((float) imageWidth / (float) width, (float) imageHeight / (float) height));

    g.setColour (juce::Colours::white);
    g.strokePath (wave, juce::PathStrokeType (2.0f));
}

juce::String WaveThumbnail::getFileName() const
{
    return audioProcessor.getSampleName() + (audioProcessor.isPlayingKeptCopy() ? keptCopyMark : "");
}

juce::String WaveThumbnail::missingText() const
{
    // Not missing while it may still arrive: a restored file is named missing until it loads.
    const auto missingPath = audioProcessor.isLoading() ? juce::String() : audioProcessor.getMissingSamplePath();
    return missingPath.isEmpty() ? juce::String()
                                 : "Missing: " + juce::File::createFileWithoutCheckingPath (missingPath).getFileName();
}

void WaveThumbnail::repaintChanges()
{
    followLoading();

    const auto source = currentSource();

    if (! shownName.shows (getFileName()) || ! shownMissing.shows (missingText())
        || ! (source == paintedSource || paintedSource.grewInto (source)))
    {
        repaint();
        return;
    }

    // A long file decoding: only the columns it filled in since, and the line's width either side.
    if (! (source == paintedSource))
    {
        const auto from = paintedSource.numSamples > 0 ? paintedSource.lastColumn (getWidth()) : 0;
        repaint (from - 2, 0, source.lastColumn (getWidth()) - from + 4, getHeight());
        paintedSource = source;
    }

    if (source.numSamples <= 0)
        return;

    const auto x = playPosition (audioProcessor.sampleCount.load(), getWidth(), source.fullLength);
    const auto low = juce::jmin (shownPlayLow, x);
    const auto high = juce::jmax (shownPlayHigh, x);

    if (low == high)
        return;

    // The line covers the column either side of its position and the darkened region ends at it.
    repaint (low - 2, 0, high - low + 4, getHeight());
    shownPlayLow = shownPlayHigh = x;
}

WaveThumbnail::SampleSource WaveThumbnail::currentSource() const
{
    const auto& waveForm = audioProcessor.waveForm;

    if (waveForm.getNumChannels() <= 0 || waveForm.getNumSamples() <= 0)
        return { audioProcessor.getSampleGeneration(), 0, 0, nullptr };

    return { audioProcessor.getSampleGeneration(), waveForm.getNumSamples(),
             juce::jmax (waveForm.getNumSamples(), audioProcessor.getFullWaveFormLength()), waveForm.getReadPointer (0) };
}

bool WaveThumbnail::SampleSource::operator== (const SampleSource& other) const noexcept
{
    return generation == other.generation && numSamples == other.numSamples && fullLength == other.fullLength
        && samples == other.samples;
}

bool WaveThumbnail::SampleSource::grewInto (const SampleSource& other) const noexcept
{
    return generation == other.generation && samples == other.samples && fullLength == other.fullLength
        && numSamples > 0 && numSamples < other.numSamples;
}

int WaveThumbnail::SampleSource::samplesPerColumn (int width) const noexcept
{
    return juce::jmax (1, fullLength / juce::jmax (1, width));
}

int WaveThumbnail::SampleSource::lastColumn (int width) const noexcept
{
    return (numSamples - 1) / samplesPerColumn (width);
}

void WaveThumbnail::resized()
{
}

bool WaveThumbnail::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto readableExtensions = audioProcessor.getReadableExtensions();

    for (const auto& path : files)
        if (isReadablePath (path, readableExtensions))
            return true;

    forgetRefusedDrag (files);
    return false;
}

void WaveThumbnail::forgetRefusedDrag (const juce::StringArray& files)
{
    // The window's peer asks this test only when the component under a drag changes, and after a
    // refused drop it keeps remembering this view, so the next drag here would never be asked
    // about and its drop would be lost. A drag exit makes the peer forget. It is sent from inside
    // the peer's own drag handling, which has already noted this view and has no target to lose
    // (this view is the window's only file drop target); sent any later, it could arrive after
    // the next drag's drop. The refused list goes with it so the exit is treated as a file drag.
    if (files.isEmpty())
        return;

    if (auto* peer = getPeer())
    {
        juce::ComponentPeer::DragInfo exit;
        exit.files = files;
        exit.position = { -1, -1 };
        peer->handleDragExit (exit);
    }
}

void WaveThumbnail::filesDropped (const juce::StringArray& files, int, int)
{
    loadPaths (files);
}

void WaveThumbnail::loadPaths (const juce::StringArray& paths)
{
    juce::StringArray localFiles;

    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~'))
            localFiles.add (path);

    if (localFiles.isEmpty())
        return;

    // The processor says when the sound has changed, or a file was refused.
    audioProcessor.loadInBackground (localFiles);
    followLoading();
}

void WaveThumbnail::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && getLocalBounds().contains (event.getPosition()) && ! chooserOpen)
        openChooser();
}

void WaveThumbnail::openChooser()
{
    const auto sampleFolder = juce::File::createFileWithoutCheckingPath (audioProcessor.getSamplePath()).getParentDirectory();
    const auto startFolder = audioProcessor.getSamplePath().isNotEmpty() && sampleFolder.isDirectory()
                                 ? sampleFolder
                                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The framework matches these with the file system's case rules, which on Linux tell KICK.WAV
    // from kick.wav.
    juce::StringArray patterns;

    for (const auto& extension : audioProcessor.getReadableExtensions())
        patterns.addArray ({ "*" + extension, "*" + extension.toUpperCase() });

    // The framework's own dialog rather than zenity or kdialog: the same one in every host, whatever
    // the desktop has installed.
    chooser = std::make_unique<juce::FileChooser> ("Load a sample", startFolder, patterns.joinIntoString (";"), false);

    // The view owns the chooser, which never calls back once it is gone.
    chooserOpen = true;
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& closed)
                          {
                              chooserOpen = false;
                              juce::StringArray paths;

                              for (const auto& file : closed.getResults())
                                  paths.add (file.getFullPathName());

                              loadPaths (paths);
                          });
}
