// The editor painted at the physical scale of a 1.5× or 2× screen (a display's scale, a host's scale
// factor, any transform) draws its panel, keys and knobs from the large layout's pictures and its
// text at that resolution; at 1× it is what it always was, pixel for pixel.

#include "ui/VelloriaAudioProcessorEditor.h"

#include "support/AudioTestFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;

    template <typename Child>
    std::vector<Child*> childrenOfType (juce::Component& parent)
    {
        std::vector<Child*> found;

        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<Child*> (child))
                found.push_back (typed);

        return found;
    }

    juce::MouseEvent mouseEventOn (juce::Component& target, juce::ModifierKeys modifiers)
    {
        const auto centre = target.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, centre, now, 1, false };
    }

    // An editor as a user sees it, in one of two scenes: just opened (the prompt, the knobs' first
    // values) or in use (a sample loaded and playing, the knobs turned, a key lit, another under
    // the pointer, and the release knob held, with its value bubble).
    class EditorScene
    {
    public:
        explicit EditorScene (bool inUse)
        {
            if (! inUse)
                return;

            const auto file = folder.getChildFile ("take one.wav");
            EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 3.0 }, 44100, sampleRate, 0.6f), sampleRate));
            EXPECT_TRUE (processor.loadFile (file.getFullPathName()));
            processor.sampleCount = 14700;

            const double values[] { -9.0, 12.5, 0.37, 1.6, 0.2, 6.0 };
            const auto knobs = childrenOfType<juce::Slider> (editor);

            for (size_t i = 0; i < knobs.size(); ++i)
                knobs[i]->setValue (values[i], juce::dontSendNotification);

            const auto keys = childrenOfType<juce::ImageButton> (editor);
            keys[1]->setToggleState (true, juce::dontSendNotification);
            keys[2]->setState (juce::Button::buttonOver);

            heldKnob = knobs[5];
            heldKnob->mouseDown (mouseEventOn (*heldKnob, juce::ModifierKeys::leftButtonModifier));
        }

        ~EditorScene()
        {
            if (heldKnob != nullptr)
                heldKnob->mouseUp (mouseEventOn (*heldKnob, {}));
        }

        juce::Image snapshot (float scale)
        {
            return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        }

        TemporaryFolder folder;
        VellotriaAudioProcessor processor;
        VelloriaAudioProcessorEditor editor { processor };
        juce::Slider* heldKnob = nullptr;
    };

    juce::File expectedPicture (const juce::String& name)
    {
        return juce::File (VELLORIA_EXPECTED_PICTURES).getChildFile (name + ".png");
    }

    // With VELLORIA_WRITE_EXPECTED_PICTURES set to a folder, the pictures the tests compare with
    // are written there as they paint now.
    void writeIfAsked (const juce::Image& picture, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VELLORIA_WRITE_EXPECTED_PICTURES", {});

        if (folder.isEmpty())
            return;

        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out))
            << "cannot write " << file.getFullPathName();
    }

    struct PixelDifference
    {
        int count = 0;
        juce::Point<int> first;
    };

    PixelDifference differingPixels (const juce::Image& a, const juce::Image& b)
    {
        PixelDifference difference;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                {
                    if (difference.count++ == 0)
                        difference.first = { x, y };
                }
            }
        }

        return difference;
    }
}

// The pictures in tests/ui/expected were painted by the editor before it knew of physical scales.
TEST (EditorResolution, AtOneToOneNothingChangesByAPixel)
{
    for (const auto inUse : { false, true })
    {
        const auto name = juce::String (inUse ? "editor-in-use" : "editor-opened") + "-1x";
        SCOPED_TRACE (name);
        EditorScene scene (inUse);
        const auto painted = scene.snapshot (1.0f);
        writeIfAsked (painted, name);

        const auto expected = juce::ImageFileFormat::loadFrom (expectedPicture (name));
        ASSERT_TRUE (expected.isValid()) << expectedPicture (name).getFullPathName();
        ASSERT_EQ (painted.getBounds(), expected.getBounds());

        const auto difference = differingPixels (painted.convertedToFormat (juce::Image::ARGB), expected.convertedToFormat (juce::Image::ARGB));
        EXPECT_EQ (difference.count, 0) << "first at " << difference.first.toString();
    }
}
