// The editor embedded in windows of a host played by this test on a connection of its own, as a
// plug-in host embeds it: the proxies it sets on the host's windows, and drags whose messages reach
// it through them naming the host's top-level window, as a GTK source sends them.

#include "ui/VelloriaAudioProcessorEditor.h"
#include "ui/x11/EmbeddedWindowXdndProxy.h"

#include "BeforeFrameworkSelectsInput.h"
#include "X11Session.h"
#include "XdndDragSource.h"

#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    constexpr int waitMs = 10000;

    // A host's window: a top-level marked XdndAware as GTK marks its own, and inside it, at an
    // offset, the window it gives a plug-in's editor.
    struct HostWindow
    {
        HostWindow (X11Session& x11, juce::Point<int> position)
            : display (x11.getDisplay())
        {
            topLevel = XCreateSimpleWindow (display, DefaultRootWindow (display), position.x, position.y, 700, 620, 0, 0, 0);
            const long version = 5;
            XChangeProperty (display, topLevel, XInternAtom (display, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&version), 1);
            socket = XCreateSimpleWindow (display, topLevel, editorOffset.x, editorOffset.y, 512, 512, 0, 0, 0);
            XMapWindow (display, socket);
            XMapWindow (display, topLevel);
            XSync (display, False);
        }

        ~HostWindow()
        {
            if (topLevel != 0)
                XDestroyWindow (display, topLevel);

            XSync (display, False);
        }

        void* handleForTheEditor() const { return reinterpret_cast<void*> (socket); }

        static constexpr juce::Point<int> editorOffset { 150, 60 };

        Display* display;
        Window topLevel = 0, socket = 0;
    };

    WaveThumbnail* viewOf (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* view = dynamic_cast<WaveThumbnail*> (child))
                return view;

        return nullptr;
    }

    class EmbeddedEditor : public testing::Test
    {
    protected:
        // The window an XdndProxy property names; 0 when there is none.
        long proxyOf (Window window) { return juce::jmax (0L, x11.readLongProperty (window, "XdndProxy")); }

        static Window windowOf (juce::Component& editor)
        {
            auto* peer = editor.getPeer();
            return peer != nullptr ? (Window) peer->getNativeHandle() : 0;
        }

        bool waitUntil (const std::function<bool()>& condition)
        {
            return MessagePump::runUntil (condition, waitMs);
        }

        void embed (juce::Component& editor, const HostWindow& host)
        {
            editor.addToDesktop (0, host.handleForTheEditor());
            editor.setVisible (true);
        }

        bool proxiesNameTheEditor (juce::Component& editor, const HostWindow& host)
        {
            const auto window = (long) windowOf (editor);
            return window != 0 && proxyOf ((Window) window) == window && proxyOf (host.socket) == window
                && proxyOf (host.topLevel) == window;
        }

        // Drags from a source on a thread of its own while this (the message) thread answers.
        XdndDragSource::Outcome drag (Window target, Window named, juce::Point<int> screenPosition, const juce::File& file)
        {
            // Its connection is made here and used only by its thread from then on.
            X11Session sourceSession;
            XdndDragSource dragSource (sourceSession);
            XdndDragSource::Outcome outcome;
            std::atomic<bool> done { false };

            std::thread source ([&]
            {
                outcome = dragSource.dropFiles (target, screenPosition, { file }, waitMs, named);
                done = true;
            });

            MessagePump::runUntil ([&] { return done.load(); }, 3 * waitMs);
            source.join();
            return outcome;
        }

        juce::Point<int> screenCentreOfView (juce::Component& editor)
        {
            return x11.getScreenBounds (windowOf (editor)).getPosition() + viewOf (editor)->getBounds().getCentre();
        }

        juce::File writeWav (const juce::String& name, int numSamples)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 440.0 }, numSamples, 44100.0, 0.5f), 44100.0));
            return file;
        }

        X11Session x11;
        TemporaryFolder folder;
    };
}

// Set while the editor is embedded and shown, on its window and every ancestor up to the host's
// top-level; taken away when it is hidden, moved to another host window or closed, with the value
// the host had set put back.
TEST_F (EmbeddedEditor, ProxiesItsWindowAndAncestorsWhileShownAndPutsTheHostsBack)
{
    ASSERT_TRUE (x11.isOpen()) << "no X display";
    auto* display = x11.getDisplay();

    HostWindow host (x11, { 0, 0 });
    HostWindow otherHost (x11, { 0, 400 });
    const auto hostsOwnProxy = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty (display, host.topLevel, XInternAtom (display, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&hostsOwnProxy), 1);
    XSync (display, False);

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    embed (editor, host);
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (editor, host); })) << "no proxies while shown";

    const auto hostAsBefore = [&] (const HostWindow& h, long topLevelProxy)
    {
        return proxyOf (h.socket) == 0 && proxyOf (h.topLevel) == topLevelProxy;
    };

    editor.setVisible (false);
    EXPECT_TRUE (waitUntil ([&] { return hostAsBefore (host, (long) hostsOwnProxy); })) << "proxies left on a hidden editor";

    editor.setVisible (true);
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (editor, host); }));

    // The host hides its window, then shows it again.
    XUnmapWindow (display, host.topLevel);
    XSync (display, False);
    EXPECT_TRUE (waitUntil ([&] { return hostAsBefore (host, (long) hostsOwnProxy); })) << "proxies left on a hidden host window";
    XMapWindow (display, host.topLevel);
    XSync (display, False);
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (editor, host); }));

    // The host moves the editor's window into another of its windows.
    XReparentWindow (display, host.socket, otherHost.topLevel, 0, 0);
    XSync (display, False);
    std::swap (host.socket, otherHost.socket);
    EXPECT_TRUE (waitUntil ([&] { return proxyOf (host.topLevel) == (long) hostsOwnProxy && proxiesNameTheEditor (editor, otherHost); }))
        << "the proxies did not follow the window to its new parent";

    editor.removeFromDesktop();
    EXPECT_TRUE (waitUntil ([&] { return hostAsBefore (otherHost, 0) && proxyOf (host.topLevel) == (long) hostsOwnProxy; }))
        << "a proxy left after the editor closed";

    XDestroyWindow (display, hostsOwnProxy);
}

// The host maps its top-level again between the editor's look at its windows (hidden) and its
// start hearing of that window's changes, which the map then passes by: the proxies are set again.
TEST_F (EmbeddedEditor, ProxiesAHostWindowMappedJustBeforeItIsWatched)
{
    ASSERT_TRUE (x11.isOpen()) << "no X display";
    auto* display = x11.getDisplay();
    HostWindow host (x11, { 0, 0 });

    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    embed (editor, host);
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (editor, host); }));

    bool mappedFirst = false;
    const BeforeFrameworkSelectsInput mapTheHost ([&] (unsigned long window, long mask)
    {
        if (window == host.topLevel && (mask & StructureNotifyMask) != 0 && ! mappedFirst)
        {
            mappedFirst = true;
            XMapWindow (display, host.topLevel);
            XSync (display, False);
        }
    });

    XUnmapWindow (display, host.topLevel);
    XSync (display, False);
    EXPECT_TRUE (waitUntil ([&] { return mappedFirst && proxiesNameTheEditor (editor, host); }))
        << (mappedFirst ? "no proxies on the host's window mapped again" : "the host's window was never watched again");

    editor.removeFromDesktop();
}

// The messages name the host's top-level window, where the source found the proxy; the framework
// alone would drop them. Over the view the file loads; anywhere else in the host's window the drag
// is refused, also after the host's window moved on the screen (which the framework does not hear
// of for an embedded window).
TEST_F (EmbeddedEditor, TakesDropsNamingItsTopLevelOverTheViewOnly)
{
    ASSERT_TRUE (x11.isOpen()) << "no X display";

    HostWindow host (x11, { 10, 10 });
    VellotriaAudioProcessor processor;
    VelloriaAudioProcessorEditor editor (processor);
    embed (editor, host);
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (editor, host); }));
    const auto window = windowOf (editor);

    const auto kick = writeWav ("kick.wav", 1234);
    const auto snare = writeWav ("snare.wav", 2345);
    const auto hostScreenPosition = x11.getScreenBounds (host.topLevel).getPosition();

    // Beside the editor in the host's window, and over a knob of the editor.
    for (const auto position : { hostScreenPosition + juce::Point<int> (40, 300),
                                 x11.getScreenBounds (window).getPosition() + juce::Point<int> (76, 376) })
    {
        const auto outcome = drag (window, host.topLevel, position, kick);
        EXPECT_TRUE (outcome.statusReceived);
        EXPECT_FALSE (outcome.accepted) << "a drag outside the view was accepted at " << position.toString();
        EXPECT_FALSE (outcome.dataDelivered && outcome.finished);
    }

    EXPECT_EQ (processor.waveForm.getNumSamples(), 0);

    const auto overTheView = drag (window, host.topLevel, screenCentreOfView (editor), kick);
    EXPECT_TRUE (overTheView.accepted);
    EXPECT_TRUE (overTheView.finished);
    EXPECT_TRUE (waitUntil ([&] { return processor.waveForm.getNumSamples() == 1234; })) << "the drop over the view did not load";

    XMoveWindow (x11.getDisplay(), host.topLevel, 300, 200);
    XSync (x11.getDisplay(), False);
    ASSERT_TRUE (waitUntil ([&] { return x11.getScreenBounds (host.topLevel).getPosition() == juce::Point<int> (300, 200); }));

    const auto afterTheMove = drag (window, host.topLevel, screenCentreOfView (editor), snare);
    EXPECT_TRUE (afterTheMove.finished);
    EXPECT_TRUE (waitUntil ([&] { return processor.waveForm.getNumSamples() == 2345; })) << "the drop after the host's window moved";
    EXPECT_EQ (viewOf (editor)->getFileName(), "snare");

    editor.removeFromDesktop();
}

TEST_F (EmbeddedEditor, TwoEditorsInTwoHostWindowsEachTakeTheDropsOnTheirOwnView)
{
    ASSERT_TRUE (x11.isOpen()) << "no X display";

    HostWindow firstHost (x11, { 0, 0 });
    HostWindow secondHost (x11, { 560, 300 });
    VellotriaAudioProcessor firstProcessor, secondProcessor;
    VelloriaAudioProcessorEditor firstEditor (firstProcessor), secondEditor (secondProcessor);
    embed (firstEditor, firstHost);
    embed (secondEditor, secondHost);
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (firstEditor, firstHost) && proxiesNameTheEditor (secondEditor, secondHost); }));

    const auto kick = writeWav ("kick.wav", 1234);
    const auto snare = writeWav ("snare.wav", 2345);

    EXPECT_TRUE (drag (windowOf (secondEditor), secondHost.topLevel, screenCentreOfView (secondEditor), snare).finished);
    EXPECT_TRUE (waitUntil ([&] { return secondProcessor.waveForm.getNumSamples() == 2345; }));

    EXPECT_TRUE (drag (windowOf (firstEditor), firstHost.topLevel, screenCentreOfView (firstEditor), kick).finished);
    EXPECT_TRUE (waitUntil ([&] { return firstProcessor.waveForm.getNumSamples() == 1234; }));
    EXPECT_EQ (secondProcessor.waveForm.getNumSamples(), 2345);

    firstEditor.removeFromDesktop();
    EXPECT_TRUE (proxiesNameTheEditor (secondEditor, secondHost)) << "closing one editor took the other's proxies";
    secondEditor.removeFromDesktop();
}

// Nothing of this in the stand-alone app: its editor sets no proxy, even in a window it does not own.
TEST_F (EmbeddedEditor, TheStandAloneAppsEditorSetsNone)
{
    ASSERT_TRUE (x11.isOpen()) << "no X display";

    HostWindow standAloneHost (x11, { 0, 0 });
    HostWindow pluginHost (x11, { 560, 300 });

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    VellotriaAudioProcessor standAloneProcessor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    VellotriaAudioProcessor pluginProcessor;

    VelloriaAudioProcessorEditor standAloneEditor (standAloneProcessor), pluginEditor (pluginProcessor);
    embed (standAloneEditor, standAloneHost);
    embed (pluginEditor, pluginHost);

    // By the time the other editor's proxies are there, any of the first would be.
    ASSERT_TRUE (waitUntil ([&] { return proxiesNameTheEditor (pluginEditor, pluginHost); }));
    EXPECT_EQ (proxyOf (standAloneHost.topLevel), 0);
    EXPECT_EQ (proxyOf (windowOf (standAloneEditor)), 0);

    standAloneEditor.removeFromDesktop();
    pluginEditor.removeFromDesktop();
}

namespace
{
    // A host's own X error handler: counts the errors that reach it about the given windows.
    struct HostErrorHandler
    {
        static inline std::vector<unsigned long> windows;
        static inline int errors = 0;

        static int count (Display*, XErrorEvent* error)
        {
            if (std::find (windows.begin(), windows.end(), error->resourceid) != windows.end())
                ++errors;

            return 0;
        }
    };
}

// The host destroys its window while the proxies are on it: the requests that find it gone raise
// errors that are absorbed before any handler of the host's sees them.
TEST_F (EmbeddedEditor, AHostWindowThatVanishesRaisesNoErrorInTheHost)
{
    ASSERT_TRUE (x11.isOpen()) << "no X display";

    auto host = std::make_unique<HostWindow> (x11, juce::Point<int> { 0, 0 });
    juce::Component editor, dropArea;
    editor.setSize (512, 512);
    dropArea.setBounds (10, 10, 100, 100);
    editor.addAndMakeVisible (dropArea);

    EmbeddedWindowXdndProxy proxy (editor, dropArea);
    embed (editor, *host);
    ASSERT_TRUE (waitUntil ([&] { return proxy.isProxying(); }));

    HostErrorHandler::windows = { host->topLevel, host->socket };
    HostErrorHandler::errors = 0;
    const auto previous = XSetErrorHandler (HostErrorHandler::count);

    XDestroyWindow (x11.getDisplay(), host->topLevel);
    XSync (x11.getDisplay(), False);
    host->topLevel = 0;

    EXPECT_TRUE (waitUntil ([&] { return ! proxy.isProxying(); })) << "the proxy did not notice its window go";
    proxy.update();
    editor.removeFromDesktop();

    XSetErrorHandler (previous);
    EXPECT_EQ (HostErrorHandler::errors, 0);
}
