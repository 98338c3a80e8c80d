// velloria_hold_notes CLIENT_NAME MIDI_INPUT AUDIO_OUTPUT NOTE...
// Plays note-ons for the notes into MIDI_INPUT (a JACK MIDI port) and holds them until stdin closes
// or a line is read, then prints the peak level heard on AUDIO_OUTPUT meanwhile. Scripts and
// benchmarks use it to keep an instrument sounding in a host.

#include "JackNoteClient.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: velloria_hold_notes CLIENT_NAME MIDI_INPUT AUDIO_OUTPUT NOTE...\n";
        return 2;
    }

    JackNoteClient client (argv[1]);

    if (! client.isOpen() || ! client.connect (argv[2], { argv[3] }, 10000))
    {
        std::cerr << "velloria_hold_notes: cannot reach " << argv[2] << "\n";
        return 1;
    }

    std::vector<int> notes;

    for (int i = 4; i < argc; ++i)
        notes.push_back (std::atoi (argv[i]));

    client.hold (notes);
    std::cout << "holding" << std::endl;

    std::string line;
    std::getline (std::cin, line);
    std::cout << "peak " << client.getHeldPeak() << std::endl;
    return 0;
}
