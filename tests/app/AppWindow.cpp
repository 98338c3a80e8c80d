#include "AppWindow.h"

namespace
{
    // The framework's window border without a native title bar, and its title bar's height.
    constexpr int border = 1;
    constexpr int titleBarHeight = 26;
}

AppWindow::AppWindow (X11Session& s, XWindowId w)
    : session (s), window (w)
{
}

juce::Rectangle<int> AppWindow::getScreenBounds() const
{
    return session.getScreenBounds (window);
}

juce::Rectangle<int> AppWindow::getEditorArea() const
{
    const auto bounds = getScreenBounds();
    return { border, bounds.getHeight() - border - editorHeight, editorWidth, editorHeight };
}

juce::Point<int> AppWindow::editorToScreen (juce::Point<int> editorPosition) const
{
    return getScreenBounds().getPosition() + getEditorArea().getPosition() + editorPosition;
}

juce::Image AppWindow::captureWindow() const
{
    return session.capture (window);
}

juce::Image AppWindow::captureEditor() const
{
    const auto image = captureWindow();
    const auto area = getEditorArea();

    if (! image.isValid() || image.getWidth() != editorWidth + 2 * border || area.getY() < border)
        return {};

    return image.getClippedImage (area).createCopy();
}

bool AppWindow::clickCloseButton() const
{
    // The look-and-feel makes the close button 1.2 title bars wide, flush with the right end.
    const auto bounds = getScreenBounds();
    const auto buttonWidth = (int) (titleBarHeight * 1.2);
    return session.clickAt ({ bounds.getRight() - border - buttonWidth / 2, bounds.getY() + border + titleBarHeight / 2 });
}
