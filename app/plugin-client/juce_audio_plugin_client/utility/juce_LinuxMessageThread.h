// The LV2 and VST3 plug-ins' own message thread on Linux, compiled in place of the framework's
// header of this name (cmake/PluginMessageThread.cmake says how, and stops the configure step when
// the framework's header is no longer the one this replaces). The framework's thread, when there is
// nothing to do, sleeps 1 ms and looks again: a thousand wake-ups a second in the host for as long as
// the plug-in is loaded with its editor closed. This one sleeps in poll until there is work: a posted
// message (timers and async updates are posted), an X event, a change in the descriptors to watch, or
// the request to stop. It polls the descriptors itself rather than through the framework's run loop,
// which holds its lock across its poll, so a host thread that opens an editor meanwhile (and asks the
// run loop for its descriptors) would wait for that poll to end. It also lets the framework's timer
// thread sleep until a timer is due (TimerThreadSleep.h), which would otherwise post nothing but
// still wake ten times a second. HostDrivenEventLoop is the framework's, unchanged.

#if JUCE_LINUX || JUCE_BSD

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "../../TimerThreadSleep.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace juce
{

// Implemented in juce_linux_Messaging.cpp
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

/** @internal */
class MessageThread : public Thread,
                      private LinuxEventLoopInternal::Listener
{
public:
    // Named within the 15 characters the kernel keeps: the framework names no thread whose name is
    // longer, so a host's thread list would show it under the host's own name.
    MessageThread() : Thread ("Velloria events")
    {
        timerThreadSleepsUntilDue = true;
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();

        // The last plug-in instance is going, and the host's thread that destroys it goes on to shut
        // the framework down: it becomes the message thread, as it does for a host-driven loop.
        // Otherwise the shutdown would delete singletons whose timers run (the image cache's, which
        // an editor filled) on a thread that is not the message thread, which the framework asserts.
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        if (wakeUp >= 0)
            ::close (wakeUp);
    }

    void start()
    {
        startThread (Priority::high);

        // Wait for setCurrentThreadAsMessageThread() and getInstance to be executed
        // before leaving this method
        threadInitialised.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        wake();
        stopThread (-1);
    }

    bool isRunning() const noexcept  { return isThreadRunning(); }

    void run() override
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        XWindowSystem::getInstance();
        LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);

        threadInitialised.signal();

        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                waitForWork();
        }

        LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }

private:
    // Whichever thread registered or removed a descriptor: the next poll watches the new set.
    void fdCallbacksChanged() override  { wake(); }

    void wake()
    {
        if (wakeUp >= 0)
            ::eventfd_write (wakeUp, 1);
    }

    // A wake-up sent at any time after the last one was read makes this return at once, so neither
    // a stop request nor a new descriptor is missed between the look for work and the poll.
    void waitForWork()
    {
        watched.clear();

        for (const auto fd : LinuxEventLoopInternal::getRegisteredFds())
            watched.push_back ({ fd, POLLIN, 0 });

        watched.push_back ({ wakeUp, POLLIN, 0 });

        // Without a wake-up descriptor nothing could end the sleep: look again every millisecond,
        // as the framework does.
        if (::poll (watched.data(), (nfds_t) watched.size(), wakeUp >= 0 ? -1 : 1) > 0
            && watched.back().revents != 0)
        {
            eventfd_t count;
            ::eventfd_read (wakeUp, &count);
        }
    }

    const int wakeUp = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::vector<pollfd> watched;
    WaitableEvent threadInitialised;
    JUCE_DECLARE_NON_MOVEABLE (MessageThread)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThread)
};

//==============================================================================
/** @internal */
class HostDrivenEventLoop
{
public:
    HostDrivenEventLoop()
    {
        messageThread->stop();
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void processPendingEvents()
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        for (;;)
            if (! dispatchNextMessageOnSystemQueue (true))
                return;
    }

    ~HostDrivenEventLoop()
    {
        messageThread->start();
    }

private:
    SharedResourcePointer<MessageThread> messageThread;
};

} // namespace juce

#endif
