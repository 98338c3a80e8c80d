#pragma once

#include "X11Session.h"

#include <juce_core/juce_core.h>

#include <functional>

union _XEvent;

// The source side of an X11 drag and drop (XDND), as a file manager plays it: it offers a list of
// files as text/uri-list, moves over a point of the target window, drops there and hands the list
// over through the XdndSelection when the target asks for it.
class XdndDragSource
{
public:
    // What the target answered during one drop.
    struct Outcome
    {
        int version = 0;            // the protocol version both sides speak, 0 if the target speaks none
        bool statusReceived = false;
        bool accepted = false;      // the last status took the drop; if not, the drag is left
        bool dataDelivered = false; // the target asked for the file list and got it
        bool finished = false;      // the target sent XdndFinished
    };

    explicit XdndDragSource (X11Session& session);
    ~XdndDragSource();

    XdndDragSource (const XdndDragSource&) = delete;
    XdndDragSource& operator= (const XdndDragSource&) = delete;

    // Drags the files over the target from its edge to the screen position and drops them there,
    // or leaves when the target refused them. The messages go to target and name namedWindow
    // (target itself when 0), as a source names the top-level window whose XdndProxy led it to
    // target.
    Outcome dropFiles (XWindowId target, juce::Point<int> screenPosition, const juce::Array<juce::File>& files,
                       int timeoutMs = 10000, XWindowId namedWindow = 0);

private:
    X11Session& session;
    _XDisplay* display;
    XWindowId source;
    unsigned long xdndEnter, xdndPosition, xdndStatus, xdndDrop, xdndLeave, xdndFinished, xdndSelection,
         xdndActionCopy, uriList;
    juce::String offeredList;
    XWindowId currentTarget = 0, currentNamedWindow = 0;

    void send (XWindowId target, unsigned long type, long l1, long l2, long l3, long l4);
    void sendPosition (XWindowId target, juce::Point<int> screenPosition);
    void answerSelectionRequest (const _XEvent& selectionRequest, Outcome& outcome);

    // Handles events until the condition holds or the time runs out.
    bool pumpUntil (Outcome& outcome, const std::function<bool (const Outcome&)>& condition, int timeoutMs);

    // Sends one position and handles events until the condition holds or the time runs out. Like a
    // pointer at rest, it sends no more: the target must answer each message it is sent.
    bool moveTo (Outcome& outcome, const std::function<bool (const Outcome&)>& condition, XWindowId target,
                 juce::Point<int> screenPosition, int timeoutMs);
};
