// split_lv2_host: the LV2 host of the two-copies tests (SplitLV2Host.h). It plays the plug-in of one
// bundle folder, restored from a state, and once it sounds shows the editor of another bundle's
// library (or of the same one) for it, in a window titled "Split LV2 host", while it holds a note
// so that the editor's view keeps moving, until it is sent SIGTERM. Then, the editor still open, it
// plays a note once more and saves the state, writes what it heard and saved, closes the editor and
// unloads every plug-in before it exits. Its blocks follow the clock, as an audio device's do.
//
//   split_lv2_host URI STATE OUTPUT INSTRUMENT_BUNDLE EDITOR_BUNDLE [BUNDLE...]
//
// STATE: a file holding the state property to restore (the framework's LV2 plug-ins keep their state
// block, base-64 encoded, in one string property). BUNDLE...: copies whose plug-in is loaded beside
// the first, restored from the same state and played alike. It writes OUTPUT/played.raw, half a
// second of note 60 on the first output as 32-bit floats in the machine's order, and
// OUTPUT/saved.txt, the state property saved. Exits with 0 once all of it went so; otherwise says why
// on stderr and exits with 1.

#include "SplitLV2Host.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

namespace
{
    using namespace SplitLV2Host;

    volatile std::sig_atomic_t quitRequested = 0;

    int fail (const std::string& why)
    {
        std::cerr << "split_lv2_host: " << why << std::endl;
        return 1;
    }

    float peakOf (const std::vector<float>& samples)
    {
        float peak = 0.0f;

        for (const auto sample : samples)
            peak = std::max (peak, std::abs (sample));

        return peak;
    }

    // Renders a block on every instrument, then waits for the block's time to have passed.
    class Clock
    {
    public:
        explicit Clock (std::vector<Instrument*> all) : instruments (std::move (all)) {}

        const std::vector<std::vector<float>>& renderBlock()
        {
            const auto& played = instruments.front()->render();

            for (size_t i = 1; i < instruments.size(); ++i)
                instruments[i]->render();

            next += std::chrono::microseconds ((long) (blockSize * 1.0e6 / sampleRate));
            std::this_thread::sleep_until (next);
            return played;
        }

        // Every instrument (re)starts note 60.
        void restartNote()
        {
            for (auto* instrument : instruments)
            {
                instrument->endNote (60);
                instrument->startNote (60);
            }
        }

    private:
        std::vector<Instrument*> instruments;
        std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
    };
}

int main (int argc, char** argv)
{
    if (argc < 6)
        return fail ("usage: split_lv2_host URI STATE OUTPUT INSTRUMENT_BUNDLE EDITOR_BUNDLE [BUNDLE...]");

    std::signal (SIGTERM, [] (int) { quitRequested = 1; });

    // What a host's toolkit does before any plug-in runs: Xlib made safe for the plug-ins' threads,
    // and an X error reported and lived with (the framework installs no handler in a plug-in, and
    // Xlib's own ends the process; on a server without a window manager the framework's requests
    // name atoms that are not there).
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent* error)
    {
        std::cerr << "split_lv2_host: X error " << (int) error->error_code << " for request " << (int) error->request_code << std::endl;
        return 0;
    });

    const std::string uri = argv[1], output = argv[3], editorBundle = argv[5];
    std::ifstream stateFile (argv[2]);
    const std::string state { std::istreambuf_iterator<char> (stateFile), std::istreambuf_iterator<char>() };

    UridMap urids;
    std::vector<std::unique_ptr<Instrument>> instruments;
    std::vector<Instrument*> playing;

    for (int i = 4; i < argc; ++i)
    {
        if (i == 5)
            continue;

        instruments.push_back (std::make_unique<Instrument> (urids, argv[i], uri));

        if (! instruments.back()->isLoaded())
            return fail (std::string ("no plug-in made from ") + argv[i]);

        if (! instruments.back()->restore (state))
            return fail (std::string ("the plug-in from ") + argv[i] + " did not restore the state");

        playing.push_back (instruments.back().get());
    }

    auto& instrument = *instruments.front();
    Clock clock (playing);

    // A restored sample loads on the plug-in's message thread: the note is started again until it
    // sounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    bool sounding = false;

    for (int block = 0; ! sounding && std::chrono::steady_clock::now() < deadline; ++block)
    {
        if (block % 20 == 0)
            clock.restartNote();

        sounding = peakOf (clock.renderBlock().front()) > 0.05f;
    }

    if (! sounding)
        return fail ("the plug-in stayed silent");

    auto editor = std::make_unique<EditorWindow> (urids, editorBundle, uri, instrument.getHandle());

    if (! editor->isOpen())
        return fail ("no editor made from " + editorBundle);

    // The held note moves the view's play line; started again every four seconds.
    for (int block = 0; quitRequested == 0; ++block)
    {
        if (block % 344 == 0)
            clock.restartNote();

        clock.renderBlock();
        editor->idle();
    }

    clock.restartNote();
    std::vector<float> played;

    while (played.size() < (size_t) sampleRate / 2)
    {
        const auto& block = clock.renderBlock().front();
        played.insert (played.end(), block.begin(), block.end());
        editor->idle();
    }

    std::ofstream (output + "/played.raw", std::ios::binary)
        .write (reinterpret_cast<const char*> (played.data()), (std::streamsize) (played.size() * sizeof (float)));

    const auto saved = instrument.save();

    if (saved.empty())
        return fail ("the plug-in saved no state");

    std::ofstream (output + "/saved.txt") << saved;

    editor.reset();
    instruments.clear();
    return 0;
}
