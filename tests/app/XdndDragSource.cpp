/*
 * Plays the source's side of an XDND drag, offering files to a target window and recording its
 * answers in an Outcome. dropFiles sends the enter message, three positions and then a drop or a
 * leave; between them pumpUntil reads events, serves the target's requests for the data and notes
 * its replies. The current target and named window are members that dropFiles sets for the later
 * steps, so one drag runs at a time.
 */
#include "XdndDragSource.h"

#include <X11/Xlib.h>

#include <poll.h>

namespace
{
    // The newest protocol version this source speaks; the older ones down to 3 it speaks as well.
    constexpr long sourceVersion = 5;
}

// The connection is borrowed, so the session must be open and outlive this object. The display is
// initialised first because the window and the atoms are made with it. The window is never mapped:
// it only identifies the source and owns the selection.
XdndDragSource::XdndDragSource (X11Session& x11)
    : session (x11),
      display (x11.getDisplay()),
      source (XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0)),
      xdndEnter (XInternAtom (display, "XdndEnter", False)),
      xdndPosition (XInternAtom (display, "XdndPosition", False)),
      xdndStatus (XInternAtom (display, "XdndStatus", False)),
      xdndDrop (XInternAtom (display, "XdndDrop", False)),
      xdndLeave (XInternAtom (display, "XdndLeave", False)),
      xdndFinished (XInternAtom (display, "XdndFinished", False)),
      xdndSelection (XInternAtom (display, "XdndSelection", False)),
      xdndActionCopy (XInternAtom (display, "XdndActionCopy", False)),
      uriList (XInternAtom (display, "text/uri-list", False))
{
}

XdndDragSource::~XdndDragSource()
{
    XDestroyWindow (display, source);
    // The connection stays open after this object, so the request is pushed out here.
    XFlush (display);
}

void XdndDragSource::send (XWindowId target, unsigned long type, long l1, long l2, long l3, long l4)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    // With a proxy, the receiver and the window named in the message differ: the event goes to
    // target but speaks of currentNamedWindow.
    event.xclient.window = currentNamedWindow != 0 ? currentNamedWindow : target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;

    // With an empty event mask the server delivers to the client that created the target window.
    XSendEvent (display, target, False, NoEventMask, &event);
    XFlush (display);
}

void XdndDragSource::sendPosition (XWindowId target, juce::Point<int> screenPosition)
{
    // The position is packed with x in the upper 16 bits and y in the lower: (300, 200) becomes
    // 300 * 65536 + 200 = 19661000.
    send (target, xdndPosition, 0, ((long) screenPosition.x << 16) | (long) screenPosition.y,
          CurrentTime, (long) xdndActionCopy);
}

void XdndDragSource::answerSelectionRequest (const XEvent& event, Outcome& outcome)
{
    const auto& request = event.xselectionrequest;

    // Old requestors leave the property out and mean the target's name.
    auto property = request.property == None ? request.target : request.property;

    if (request.selection == xdndSelection && request.target == uriList)
    {
        const auto bytes = offeredList.toStdString();
        XChangeProperty (display, request.requestor, property, uriList, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (bytes.data()), (int) bytes.size());
        outcome.dataDelivered = true;
    }
    else
    {
        // A notification without a property tells the requestor that the conversion was refused.
        property = None;
    }

    // Sent after the property is written, because the requestor reads it as soon as this arrives.
    XEvent notify {};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = display;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = property;
    notify.xselection.time = request.time;

    XSendEvent (display, request.requestor, False, NoEventMask, &notify);
    XFlush (display);
}

// The condition is checked first and again after each event, so an outcome that already meets it
// returns true at once. Data requests are served here too; a target waiting for the list would
// otherwise get no reply.
bool XdndDragSource::pumpUntil (Outcome& outcome, const std::function<bool (const Outcome&)>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition (outcome))
    {
        // Events Xlib has already read no longer wake poll, so its queue must be empty before
        // sleeping on the connection.
        while (XPending (display) == 0)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return false;

            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            // Sleeps only for what is left: with a timeout of 5000 and 1200 gone, at most 3800 ms.
            poll (&connection, 1, (int) (deadline - now));
        }

        XEvent event;
        XNextEvent (display, &event);

        if (event.type == SelectionRequest)
        {
            answerSelectionRequest (event, outcome);
        }
        // Answers name the window the messages named, which is not the one they went to when a
        // proxy led there.
        else if (event.type == ClientMessage
                 && (Window) event.xclient.data.l[0] == (currentNamedWindow != 0 ? currentNamedWindow : currentTarget))
        {
            if (event.xclient.message_type == xdndStatus)
            {
                outcome.statusReceived = true;
                // Bit 0 says whether the target would take the drop here. Each status overwrites
                // the last, so the newest position decides.
                outcome.accepted = (event.xclient.data.l[1] & 1) != 0;
            }
            else if (event.xclient.message_type == xdndFinished)
                outcome.finished = true;
        }
    }

    return true;
}

bool XdndDragSource::moveTo (Outcome& outcome, const std::function<bool (const Outcome&)>& condition,
                             XWindowId target, juce::Point<int> screenPosition, int timeoutMs)
{
    sendPosition (target, screenPosition);
    return pumpUntil (outcome, condition, timeoutMs);
}

XdndDragSource::Outcome XdndDragSource::dropFiles (XWindowId target, juce::Point<int> screenPosition,
                                                   const juce::Array<juce::File>& files, int timeoutMs,
                                                   XWindowId namedWindow)
{
    Outcome outcome;
    currentNamedWindow = namedWindow;
    // A missing property reads as -1 and becomes 0, a target announcing 4 gets 4, and one
    // announcing more than 5 gets 5.
    const auto version = juce::jmin (juce::jmax (0L, session.readLongProperty (target, "XdndAware")), sourceVersion);

    if (version < 3)
        return outcome;

    outcome.version = (int) version;
    currentTarget = target;

    offeredList.clear();
    for (const auto& file : files)
        offeredList << juce::URL (file).toString (false) << "\r\n";

    // Ownership comes before the enter message, since the target asks the selection's owner for
    // the list.
    XSetSelectionOwner (display, xdndSelection, source, CurrentTime);

    // At most three types fit in the message itself, so no XdndTypeList is needed (bit 0 clear).
    send (target, xdndEnter, version << 24, (long) uriList, None, None);

    // A pointer moving in over the window: the first position makes the target fetch the list,
    // the next ones are where it shows the list to what lies under the pointer.
    if (! moveTo (outcome, [] (const Outcome& o) { return o.statusReceived && o.dataDelivered; },
                  target, screenPosition - juce::Point<int> (6, 6), timeoutMs))
        return outcome;

    // For a drop at (300, 200) the positions are (294, 194) above, then (297, 197) and (300, 200).
    for (const auto step : { 3, 0 })
    {
        // Cleared so that the answer to the previous position is not taken for this one's.
        outcome.statusReceived = false;

        if (! moveTo (outcome, [] (const Outcome& o) { return o.statusReceived; },
                      target, screenPosition - juce::Point<int> (step, step), timeoutMs))
            return outcome;
    }

    if (outcome.accepted)
    {
        send (target, xdndDrop, 0, CurrentTime, 0, 0);
        // When the target never reports the end, this gives up after the timeout and finished is
        // not set.
        pumpUntil (outcome, [] (const Outcome& o) { return o.finished; }, timeoutMs);
    }
    else
    {
        send (target, xdndLeave, 0, 0, 0, 0);
    }

    // Given up only now, because the target may still ask for the data after the drop.
    XSetSelectionOwner (display, xdndSelection, None, CurrentTime);
    XFlush (display);
    return outcome;
}
