#include "AppWindow.h"

#include "TestEnvironment.h"

namespace
{
    // The framework's window border without a native title bar, and its title bar's height.
    constexpr int border = 1;
    constexpr int titleBarHeight = 26;

    // The stand-alone host's Options button, in the title bar's left end.
    const juce::Rectangle<int> optionsButton (8, 6, 60, titleBarHeight - 8);

    // The framework's file chooser dialog keeps its file box this far above its bottom edge.
    constexpr int fileBoxAboveBottom = 63;

    // A menu or a dialog may take a while to show on a loaded machine.
    constexpr int chooserTimeoutMs = 5000;
    constexpr int attempts = 5;
}

AppWindow::AppWindow (X11Session& s, XWindowId w, double desktopScale)
    : session (s), window (w), scale (desktopScale)
{
}

juce::Rectangle<int> AppWindow::getScreenBounds() const
{
    return session.getScreenBounds (window);
}

juce::Rectangle<int> AppWindow::getEditorArea() const
{
    const auto bounds = getScreenBounds();
    return { onScreen (border), bounds.getHeight() - onScreen (border + editorHeight), onScreen (editorWidth), onScreen (editorHeight) };
}

juce::Point<int> AppWindow::editorToScreen (juce::Point<int> editorPosition) const
{
    return getScreenBounds().getPosition() + getEditorArea().getPosition() + (editorPosition.toDouble() * scale).roundToInt();
}

juce::Image AppWindow::captureWindow() const
{
    return session.capture (window);
}

juce::Image AppWindow::captureEditor() const
{
    const auto image = captureWindow();
    const auto area = getEditorArea();

    if (! image.isValid() || image.getWidth() != onScreen (editorWidth + 2 * border) || area.getY() < onScreen (border))
        return {};

    return image.getClippedImage (area).createCopy();
}

bool AppWindow::clickCloseButton() const
{
    // The look-and-feel makes the close button 1.2 title bars wide, flush with the right end.
    const auto bounds = getScreenBounds();
    const auto buttonWidth = (int) (titleBarHeight * 1.2);
    return session.clickAt ({ bounds.getRight() - onScreen (border + buttonWidth / 2), bounds.getY() + onScreen (border + titleBarHeight / 2) });
}

bool AppWindow::chooseFromOptionsMenu (OptionsItem item, pid_t pid, const juce::String& chooserTitle) const
{
    const auto bounds = getScreenBounds();
    const auto button = bounds.getPosition() + ((optionsButton.getCentre() + juce::Point<int> (border, border)).toDouble() * scale).roundToInt();

    // The keys count from no entry: the pointer leaves the menu, whose first entry opens under it.
    // A menu that opened too late for the keys is closed (Escape) before the next try.
    juce::StringArray keys;

    for (int i = 0; i <= (int) item; ++i)
        keys.add ("Down");

    keys.add ("Return");

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (session.clickAt (button)
            && session.movePointerTo (bounds.getBottomRight() - juce::Point<int> (onScreen (border + 2), onScreen (border + 2)))
            && session.pressKeys (keys)
            && session.waitForTopLevelWindow (pid, chooserTitle, chooserTimeoutMs) != 0)
            return true;

        session.pressKeys ({ "Escape" });
    }

    return false;
}

bool AppWindow::answerFileChooser (pid_t pid, const juce::String& chooserTitle, const juce::File& file) const
{
    const auto dialog = session.waitForTopLevelWindow (pid, chooserTitle, chooserTimeoutMs);

    if (dialog == 0)
        return false;

    // A path typed into the file box goes to its folder and names the file there; a second Return
    // confirms that name.
    const auto dialogBounds = session.getScreenBounds (dialog);
    const auto fileBox = juce::Point<int> (dialogBounds.getCentreX(), dialogBounds.getBottom() - onScreen (fileBoxAboveBottom));

    return session.clickAt (fileBox)
        && session.typeText (file.getFullPathName())
        && session.pressKeys ({ "Return", "Return" })
        && TestEnvironment::waitFor ([&] { return ! session.isMapped (dialog); }, chooserTimeoutMs);
}
