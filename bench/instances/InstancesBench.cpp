// A big session's cost in one host process: 1, 4 and 16 instances of the plug-in through the
// framework's VST3 and LV2 hosting, each playing a 10-s 48 kHz stereo sample of its own, with every
// editor closed and with one open; 16 that have each loaded three samples in turn and been saved
// twice; and the host alone (0 instances), for its own idle CPU. Reported per case: resident memory
// the first instance added and each further one added (and the open editor apart), beside what an
// instance's sample is as decoded audio; the process's threads and those the instances added; CPU the process spends per
// second at rest. Each case runs in a fresh process (this binary, started again with --measure), as
// a host starting with that session would.

#include "InstanceFigures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace
{
    using Format = PluginHost::Format;

    constexpr double mebibyte = 1024.0 * 1024.0;

    // The case measured by a fresh process of this binary, which writes its figures to a file of
    // ours (its own messages go where ours do) and is waited for by its end, not by its output,
    // which processes it starts (openbox) could hold open.
    juce::StringPairArray figuresOf (const InstanceFigures::Case& c)
    {
        const juce::TemporaryFile figuresFile (".txt");
        juce::StringArray words { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                  "--measure", figuresFile.getFile().getFullPathName() };
        words.addArray (InstanceFigures::toArguments (c));

        std::vector<std::string> storage;
        std::vector<char*> arguments;

        for (const auto& word : words)
            storage.push_back (word.toStdString());

        for (auto& word : storage)
            arguments.push_back (word.data());

        arguments.push_back (nullptr);

        pid_t child = 0;
        int status = 0;

        if (posix_spawn (&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0
            || waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return {};

        juce::StringPairArray figures;

        for (const auto& line : juce::StringArray::fromLines (figuresFile.getFile().loadFileAsString()))
            if (line.isNotEmpty())
                figures.set (line.upToFirstOccurrenceOf (" ", false, false), line.fromFirstOccurrenceOf (" ", false, false));

        return figures;
    }

    void instances (benchmark::State& state, Format format, bool editorOpen, bool worked)
    {
        const InstanceFigures::Case c { format, (int) state.range (0), editorOpen, worked };
        juce::StringPairArray figures;

        for (auto _ : state)
            figures = figuresOf (c);

        if (figures.size() == 0)
        {
            state.SkipWithError ("the measuring process failed");
            return;
        }

        const auto bytes = [&] (const char* name) { return figures[name].getLargeIntValue(); };
        if (c.instances > 0)
            state.counters["first_MiB"] = (double) (bytes ("residentFirst") - bytes ("residentBase")) / mebibyte;

        if (c.instances > 1)
            state.counters["each_further_MiB"] = (double) (bytes ("residentAll") - bytes ("residentFirst")) / mebibyte / (c.instances - 1);

        if (c.editorOpen)
            state.counters["editor_MiB"] = (double) (bytes ("residentWithEditor") - bytes ("residentAll")) / mebibyte;

        state.counters["sound_MiB"] = (double) bytes ("soundBytes") / mebibyte;
        state.counters["waveform_MiB"] = (double) bytes ("waveFormBytes") / mebibyte;
        state.counters["state_MiB"] = (double) bytes ("stateBytes") / mebibyte;
        state.counters["threads"] = (double) bytes ("threadsAll");
        state.counters["threads_added"] = (double) (bytes ("threadsAll") - bytes ("threadsBase"));
        state.counters["idle_cpu_ms_per_s"] = figures["idleCpu"].getDoubleValue() * 1000.0;
        state.SetLabel (figures["threadNames"].toStdString());
    }

    void registerCases()
    {
        for (const auto format : { Format::vst3, Format::lv2 })
        {
            const auto name = PluginHost::nameOf (format).toStdString();

            benchmark::RegisterBenchmark ((name + "/editors closed").c_str(), instances, format, false, false)
                ->Arg (0)->Arg (1)->Arg (4)->Arg (16)->Iterations (1)->Unit (benchmark::kSecond);
            benchmark::RegisterBenchmark ((name + "/editor open").c_str(), instances, format, true, false)
                ->Arg (1)->Arg (4)->Arg (16)->Iterations (1)->Unit (benchmark::kSecond);

            benchmark::RegisterBenchmark ((name + "/three loads and two saves each").c_str(), instances, format, false, true)
                ->Arg (16)->Iterations (1)->Unit (benchmark::kSecond);
        }
    }

    // The measuring process: the case's figures, a line each, into the file named first.
    int measure (const juce::StringArray& words)
    {
        const auto c = InstanceFigures::fromArguments (juce::StringArray (words.begin() + 1, words.size() - 1));

        if (words.size() < 1 || ! c.has_value())
            return 2;

        const juce::ScopedJuceInitialiser_GUI juce;
        const auto figures = InstanceFigures::measure (*c);
        juce::String text;

        for (const auto& key : figures.getAllKeys())
            text << key << " " << figures[key] << "\n";

        return figures.size() > 0 && juce::File (words[0]).replaceWithText (text) ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "--measure")
    {
        juce::StringArray words;

        for (int i = 2; i < argc; ++i)
            words.add (argv[i]);

        return measure (words);
    }

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
