#include "DesktopSettings.h"

#include "TestEnvironment.h"
#include "X11Session.h"

DesktopSettings::~DesktopSettings()
{
    daemon.kill();

    // The server's whole RESOURCE_MANAGER, which held nothing before on a server of the test's own.
    if (mergedResources)
        runXrdb ({ "-remove" });
}

juce::String DesktopSettings::serveXSettings (const juce::StringArray& lines)
{
    if (! configuration.getFile().replaceWithText (lines.joinIntoString ("\n") + "\n"))
        return "cannot write xsettingsd's configuration";

    // Its messages go to a file rather than a pipe, which nobody would read while it runs.
    if (! daemon.start (juce::StringArray { "sh", "-c", "exec xsettingsd -c \"$0\" >\"$1\" 2>&1",
                                            configuration.getFile().getFullPathName(), output.getFile().getFullPathName() }, 0))
        return "cannot start xsettingsd: install xsettingsd";

    X11Session x11;

    if (! x11.isOpen())
        return "no X display";

    if (! TestEnvironment::waitFor ([&] { return x11.hasSelectionOwner ("_XSETTINGS_S0") || ! daemon.isRunning(); }, 20000, 20)
        || ! daemon.isRunning())
        return "xsettingsd did not take the display's XSETTINGS: " + output.getFile().loadFileAsString().trim();

    return {};
}

juce::String DesktopSettings::mergeResources (const juce::StringArray& lines)
{
    const juce::TemporaryFile resources (".Xresources");

    if (! resources.getFile().replaceWithText (lines.joinIntoString ("\n") + "\n"))
        return "cannot write the resources";

    // As they are: no C preprocessor, which xrdb would otherwise run over them.
    const auto problem = runXrdb ({ "-nocpp", "-merge", resources.getFile().getFullPathName() });
    mergedResources = mergedResources || problem.isEmpty();
    return problem;
}

juce::String DesktopSettings::runXrdb (const juce::StringArray& arguments)
{
    juce::StringArray command { "xrdb" };
    command.addArray (arguments);
    juce::ChildProcess xrdb;

    if (! xrdb.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "cannot start xrdb: install x11-xserver-utils";

    const auto said = xrdb.readAllProcessOutput();

    if (! xrdb.waitForProcessToFinish (20000) || xrdb.getExitCode() != 0)
        return "xrdb failed: " + said;

    return {};
}
