#pragma once

#include "X11Session.h"

// The app's main window as the framework's stand-alone host lays it out: a one-pixel border, its
// own drawn title bar (no window manager runs under Xvfb) with the close button at the right end,
// and the editor filling the rest. On a scaled desktop every length is the scale's multiple on the
// screen.
class AppWindow
{
public:
    static constexpr int editorWidth = 512;
    static constexpr int editorHeight = 512;

    // scale: the desktop's, which the app's window took.
    AppWindow (X11Session& session, XWindowId window, double scale = 1.0);

    XWindowId getHandle() const noexcept { return window; }

    juce::Rectangle<int> getScreenBounds() const;

    // The editor's area inside the window in screen pixels, from the window's size: the editor is
    // fixed at 512 x 512 and sits at the bottom, inside the border.
    juce::Rectangle<int> getEditorArea() const;

    // A position in the editor's own coordinates, on the screen.
    juce::Point<int> editorToScreen (juce::Point<int> editorPosition) const;

    juce::Image captureWindow() const;

    // Just the editor's pixels; a null image when the window is gone or does not hold a
    // 512 x 512 editor at the scale.
    juce::Image captureEditor() const;

    bool clickCloseButton() const;

    // The entries of the Options menu in the title bar, in order.
    enum class OptionsItem { audioSettings, saveState, loadState, resetState };

    // Opens the Options menu and picks an entry with the keyboard, as its file chooser (a window
    // of its own, titled as the entry) opens; false when none opened.
    bool chooseFromOptionsMenu (OptionsItem item, pid_t pid, const juce::String& chooserTitle) const;

    // Names a file in the open file chooser of that title (typed into its file box) and confirms
    // it; true once the chooser has closed.
    bool answerFileChooser (pid_t pid, const juce::String& chooserTitle, const juce::File& file) const;

private:
    X11Session& session;
    XWindowId window;
    double scale;

    int onScreen (int length) const { return juce::roundToInt (length * scale); }
};
