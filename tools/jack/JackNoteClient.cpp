/*
 * Sends notes out of a JACK MIDI port and listens on two audio inputs, either recording a take of
 * fixed length or tracking the peak while notes are held. The caller connects the ports, then
 * fills in the notes and buffers and stores the phase last. JACK's process thread reads the phase
 * once a cycle and moves it on: armed, recordingNow, idle for a take; holdArmed, holding for a
 * hold. The phase is the handover between the two threads, so the notes and the recording must
 * stay untouched while a take runs.
 */
#include "JackNoteClient.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
    // Polls a condition until it holds or the time is up: JACK reports ports and cycles on its own
    // threads, which these waits follow.
    template <typename Condition>
    bool waitFor (Condition condition, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            // The condition is tested before the deadline, so even a timeout of 0 gets one try.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return true;
    }

    bool portExists (jack_client_t* client, const std::string& name)
    {
        return jack_port_by_name (client, name.c_str()) != nullptr;
    }
}

JackNoteClient::JackNoteClient (const std::string& clientName)
{
    // With JackNoStartServer a missing server makes this fail instead of launching one.
    client = jack_client_open (clientName.c_str(), JackNoStartServer, nullptr);

    if (client == nullptr)
        return;

    midiOut = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audioIn[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    audioIn[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    // The callbacks must be set before jack_activate, after which process can run at once. Any
    // failure leaves client null, so the destructor does not close it a second time.
    if (midiOut == nullptr || audioIn[0] == nullptr || audioIn[1] == nullptr
        || jack_set_process_callback (client, processCallback, this) != 0
        || jack_set_xrun_callback (client, xrunCallback, this) != 0
        || jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackNoteClient::~JackNoteClient()
{
    if (client != nullptr)
        jack_client_close (client);
}

double JackNoteClient::getSampleRate() const
{
    return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0;
}

bool JackNoteClient::connect (const std::string& midiInput, const std::vector<std::string>& audioOutputs, int timeoutMs)
{
    // There are two audio inputs to connect to; with fewer outputs the remaining input gets no
    // connection here.
    if (client == nullptr || audioOutputs.size() > 2)
        return false;

    const auto allExist = [&]
    {
        return portExists (client, midiInput)
            && std::all_of (audioOutputs.begin(), audioOutputs.end(), [&] (const auto& name) { return portExists (client, name); });
    };

    // A client may list its ports before it is active, and JACK refuses to connect them until it
    // is: connecting is tried again until every connection stands (EEXIST: it stood already).
    const auto connectOne = [this] (const std::string& source, const std::string& destination)
    {
        const auto result = jack_connect (client, source.c_str(), destination.c_str());
        return result == 0 || result == EEXIST;
    };

    const auto allConnected = [&]
    {
        auto connected = connectOne (jack_port_name (midiOut), midiInput);

        // connectOne stands before && so that a failed connection does not keep the later ones
        // from being tried in the same pass.
        for (size_t i = 0; i < audioOutputs.size(); ++i)
            connected = connectOne (audioOutputs[i], jack_port_name (audioIn[i])) && connected;

        return connected;
    };

    // Each wait has the whole timeout to itself, so the call can take about twice timeoutMs.
    return waitFor (allExist, timeoutMs) && waitFor (allConnected, timeoutMs);
}

void JackNoteClient::playAndRecord (const std::vector<int>& notesToPlay, int numSamples)
{
    notes = notesToPlay;

    // Sized here, on the caller's thread, so that process only copies and never allocates.
    for (auto& channel : recording)
        channel.assign ((size_t) numSamples, 0.0f);

    recordedSamples = 0;
    xrunsBeforeRecording = xruns.load();
    // Stored last: process may start the take as soon as it sees this value.
    phase = armed;
}

void JackNoteClient::hold (const std::vector<int>& notesToHold)
{
    notes = notesToHold;
    phase = holdArmed;
}

bool JackNoteClient::waitUntilRecorded (int timeoutMs) const
{
    // False means the phase did not reach idle in time; a take under way goes on writing to the
    // buffers.
    return waitFor ([this] { return phase.load() == idle; }, timeoutMs);
}

int JackNoteClient::processCallback (jack_nframes_t numFrames, void* self)
{
    static_cast<JackNoteClient*> (self)->process (numFrames);
    return 0;
}

// JACK's notification thread.
int JackNoteClient::xrunCallback (void* self)
{
    ++static_cast<JackNoteClient*> (self)->xruns;
    return 0;
}

void JackNoteClient::writeAllNotesOff (void* midiBuffer)
{
    // Controller 123 on the notes' channel: whatever an earlier take left sounding (its note-off
    // lost in a missed cycle) stops before this take's notes.
    const unsigned char message[] { 0xb0, 123, 0 };
    jack_midi_event_write (midiBuffer, 0, message, sizeof (message));
}

void JackNoteClient::writeNotes (void* midiBuffer, bool on, jack_nframes_t frame)
{
    for (const auto note : notes)
    {
        const unsigned char message[] { (unsigned char) (on ? 0x90 : 0x80), (unsigned char) note, (unsigned char) (on ? 100 : 0) };
        jack_midi_event_write (midiBuffer, frame, message, sizeof (message));
    }
}

// JACK's process thread.
void JackNoteClient::process (jack_nframes_t numFrames)
{
    auto* midiBuffer = jack_port_get_buffer (midiOut, numFrames);
    // A MIDI output buffer has to be cleared every cycle before events are written, also in phases
    // that send nothing.
    jack_midi_clear_buffer (midiBuffer);

    switch (phase.load())
    {
        case armed:
            // Both calls write at frame 0, so their order matters: the other way round, the new
            // notes would be silenced at once.
            writeAllNotesOff (midiBuffer);
            writeNotes (midiBuffer, true, 0);
            // This cycle's input is not copied; sample 0 of the recording is the first frame of
            // the next cycle.
            phase = recordingNow;
            return;

        case recordingNow:
        {
            const auto done = recordedSamples.load();
            // The last cycle is cut to what still fits: a take of 1000 samples in cycles of 256
            // copies 256 three times, then 232.
            const auto count = std::min ((size_t) numFrames, recording[0].size() - done);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto* input = static_cast<const float*> (jack_port_get_buffer (audioIn[channel], numFrames));
                std::copy (input, input + count, recording[channel].begin() + (std::ptrdiff_t) done);
            }

            recordedSamples = done + count;

            if (done + count == recording[0].size())
            {
                // The note-offs fall on the take's last sample, frame 231 in that example; an
                // empty take sends them at frame 0.
                writeNotes (midiBuffer, false, (jack_nframes_t) (count > 0 ? count - 1 : 0));
                // Stored after the copy and the note-offs, since it ends the wait in
                // waitUntilRecorded.
                phase = idle;
            }

            return;
        }

        case holdArmed:
            writeNotes (midiBuffer, true, 0);
            phase = holding;
            return;

        case holding:
        {
            // The peak comes from the first input alone.
            const auto* input = static_cast<const float*> (jack_port_get_buffer (audioIn[0], numFrames));
            auto peak = heldPeak.load();

            for (jack_nframes_t i = 0; i < numFrames; ++i)
                peak = std::max (peak, std::abs (input[i]));

            heldPeak = peak;
            return;
        }

        default:
            return;
    }
}
