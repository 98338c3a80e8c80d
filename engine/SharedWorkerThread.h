#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// One thread that does the background work of every instance in the process, a piece at a time:
// one decodes for every processor's sample loader, another encodes every kept sound. A session of
// many instances then has two such threads of ours rather than two an instance, and what the work
// leaves in the C library's per-thread memory is one thread's, not one an instance.
//
// The thread starts with its first client and ends with its last, so an instrument that never
// loads has none, and unloading the last instance ends it.
//
// Threads: join and leave run on whichever thread makes or destroys a client; hasWork and work run
// on the worker's thread, hasWork under the worker's lock (so it may take a lock of the client's, but
// a client must never hold its own lock while it calls the worker).
class SharedWorkerThread : private juce::Thread
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;

        // Whether the client has work to do now.
        virtual bool hasWork() = 0;

        // Does some of it, returning early when the worker's othersHaveWork says another client
        // waits, so that a long decode of one instance never holds up a load of another's.
        virtual void work (SharedWorkerThread& worker) = 0;
    };

    enum class Kind
    {
        loading,
        encoding
    };

    // The process's worker of that kind with the client among its own, started when it is the first.
    static std::shared_ptr<SharedWorkerThread> join (Kind kind, Client& client);

    // Takes the client off the worker, once the worker does no work of the client's: the client makes
    // its work end quickly first. The thread ends when the last holder of the worker lets go of it.
    void leave (Client& client);

    // The client has work: the thread looks for some.
    void notify() { juce::Thread::notify(); }

    // The worker's thread, during a client's work: whether any other client has work waiting.
    bool othersHaveWork (const Client& current);

    // Any thread: true on a worker's thread whose client is leaving, so a step of its work that may
    // wait (a reader's) can give up.
    static bool currentWorkIsGivenUp();

    ~SharedWorkerThread() override;

private:
    SharedWorkerThread (const char* name);
    void run() override;

    std::mutex lock;
    std::condition_variable clientDone;
    std::vector<Client*> clients;
    Client* busyWith = nullptr;
    std::atomic<bool> busyClientLeaving { false };
    size_t nextClient = 0;

    JUCE_DECLARE_NON_COPYABLE (SharedWorkerThread)
};
