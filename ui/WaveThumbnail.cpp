#include "ui/WaveThumbnail.h"

#include <cstdint>

namespace
{
    // Every extension the processor's basic formats read.
    const juce::StringArray& readableExtensions()
    {
        static const juce::StringArray extensions { ".wav", ".bwf", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };
        return extensions;
    }

    bool hasReadableExtension (const juce::String& path)
    {
        // Only the extension matters here, so a path the File class would reject is no error.
        const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
        return readableExtensions().contains (extension, true);
    }

    // The horizontal play position, formed in 64 bits: the counter grows without bound while a
    // note is held. Anything past the right edge is held just outside the view.
    int playPosition (int sampleCount, int width, int numSamples)
    {
        const auto position = (std::int64_t) sampleCount * width / numSamples;
        return (int) juce::jlimit<std::int64_t> (0, width + 1, position);
    }
}

WaveThumbnail::WaveThumbnail (VellotriaAudioProcessor& processor)
    : audioProcessor (processor)
{
}

WaveThumbnail::~WaveThumbnail() = default;

void WaveThumbnail::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x14ffffff));

    const auto width = getWidth();
    const auto height = getHeight();
    const auto& waveForm = audioProcessor.waveForm;
    const auto numSamples = waveForm.getNumChannels() > 0 ? waveForm.getNumSamples() : 0;

    if (width <= 0 || height <= 0)
        return;

    g.setColour (juce::Colours::white);
    g.setFont (15.0f);

    const auto missingPath = audioProcessor.getMissingSamplePath();
    const auto missingText = missingPath.isEmpty()
                               ? juce::String()
                               : "Missing: " + juce::File::createFileWithoutCheckingPath (missingPath).getFileName();

    if (numSamples <= 0)
    {
        g.drawFittedText (missingText.isNotEmpty() ? missingText : juce::String ("Drop an Audio File to Load"),
                          getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    // One point per pixel column, read in place: a paint costs the same for any sample length.
    const auto step = juce::jmax (1, numSamples / width);
    const auto* samples = waveForm.getReadPointer (0);

    audioPoints.clear();

    for (int i = 0; i < numSamples; i += step)
        audioPoints.push_back (samples[i]);

    const auto h = (float) height;
    juce::Path wave;
    wave.preallocateSpace (3 * ((int) audioPoints.size() + 1));
    wave.startNewSubPath (0.0f, (float) (height / 2));

    for (size_t j = 0; j < audioPoints.size(); ++j)
        wave.lineTo ((float) j, juce::jmap (audioPoints[j], -1.0f, 1.0f, h, 0.0f));

    g.strokePath (wave, juce::PathStrokeType (2.0f));

    const auto x = playPosition (audioProcessor.sampleCount.load(), width, numSamples);
    g.drawLine ((float) x, 0.0f, (float) x, h, 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRect (0, 0, x, height);

    g.setColour (juce::Colours::white);
    g.drawFittedText (audioProcessor.getSampleName(), getLocalBounds().reduced (10), juce::Justification::topRight, 1);

    // The sound of before still plays; say what the restored state wanted instead.
    if (missingText.isNotEmpty())
        g.drawFittedText (missingText, getLocalBounds().reduced (10), juce::Justification::bottomLeft, 1);
}

void WaveThumbnail::resized()
{
}

bool WaveThumbnail::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (hasReadableExtension (path))
            return true;

    forgetRefusedDrag (files);
    return false;
}

void WaveThumbnail::forgetRefusedDrag (const juce::StringArray& files)
{
    // The window's peer asks this test only when the component under a drag changes, and after a
    // refused drop it keeps remembering this view, so the next drag here would never be asked
    // about and its drop would be lost. A drag exit makes the peer forget; it is posted because
    // the peer is still inside its own drag handling. The refused list goes with it so the exit
    // is treated as a file drag.
    if (files.isEmpty())
        return;

    juce::ComponentPeer::DragInfo exit;
    exit.files = files;
    exit.position = { -1, -1 };

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<WaveThumbnail> (this), exit]
    {
        if (safeThis != nullptr)
            if (auto* peer = safeThis->getPeer())
                peer->handleDragExit (exit);
    });
}

void WaveThumbnail::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
        audioProcessor.loadFile (path);

    repaint();
}
