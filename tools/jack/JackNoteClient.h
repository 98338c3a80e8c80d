#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

// A JACK client of ours that plays MIDI notes into another client's MIDI input and records two of
// its audio outputs, as a DAW's track would. The JACK process thread only reads and writes what is
// allocated here beforehand; everything else runs on the caller's thread.
class JackNoteClient
{
public:
    // Opens the client on the default server (JACK_DEFAULT_SERVER); isOpen says whether it could.
    explicit JackNoteClient (const std::string& clientName);
    ~JackNoteClient();

    JackNoteClient (const JackNoteClient&) = delete;
    JackNoteClient& operator= (const JackNoteClient&) = delete;

    bool isOpen() const noexcept { return client != nullptr; }
    double getSampleRate() const;

    // Waits up to timeoutMs for the ports to exist, then connects our MIDI output to midiInput and
    // each of audioOutputs to one of our inputs. False when a port never appeared or will not connect.
    bool connect (const std::string& midiInput, const std::vector<std::string>& audioOutputs, int timeoutMs);

    // From the next cycle on: all notes off, then note-ons for all notes at its first frame, then
    // numSamples of the two inputs recorded, then note-offs for them. notes must not change until the
    // recording is done.
    void playAndRecord (const std::vector<int>& notes, int numSamples);

    // Note-ons for notes at the next cycle, held until the client closes.
    void hold (const std::vector<int>& notes);

    // The largest magnitude on the first input while notes are held.
    float getHeldPeak() const noexcept { return heldPeak.load(); }

    // Waits up to timeoutMs for the recording asked for by playAndRecord to be complete.
    bool waitUntilRecorded (int timeoutMs) const;

    // Whether the server reported an xrun (a client missed its cycle, and with it maybe some notes
    // or some audio) since playAndRecord was called.
    bool xrunSinceRecordingStarted() const noexcept { return xruns.load() != xrunsBeforeRecording; }

    // The recorded channel (0 or 1); complete once waitUntilRecorded returned true.
    const std::vector<float>& getRecording (int channel) const { return recording[(size_t) channel]; }

private:
    static int processCallback (jack_nframes_t numFrames, void* self);
    static int xrunCallback (void* self);
    void process (jack_nframes_t numFrames);
    void writeNotes (void* midiBuffer, bool on, jack_nframes_t frame);
    static void writeAllNotesOff (void* midiBuffer);

    enum Phase { idle, armed, recordingNow, releasing, holdArmed, holding };

    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn[2] {};

    std::vector<int> notes;
    std::vector<float> recording[2];
    std::atomic<int> phase { idle };
    std::atomic<size_t> recordedSamples { 0 };
    std::atomic<float> heldPeak { 0.0f };
    std::atomic<int> xruns { 0 };
    int xrunsBeforeRecording = 0;
};
