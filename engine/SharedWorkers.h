#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The few threads that do the background work of every instance in the process, a piece at a time:
// two decode for every processor's sample loader, so two instances opening a session load side by
// side, and one encodes every kept sound. A session of many instances then has these three threads
// of ours rather than two an instance, and what the work leaves in the C library's per-thread memory
// is theirs, not one an instance.
//
// The threads of a kind start with their first client and end with their last, so an instrument
// that never loads has none, and unloading the last instance ends them. A client's work is done by
// one thread at a time.
//
// Threads: join and leave run on whichever thread makes or destroys a client; hasWork and work run
// on the workers' threads, hasWork under the workers' lock (so it may take a lock of the client's,
// but a client must never hold its own lock while it calls the workers).
class SharedWorkers
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;

        // Whether the client has work to do now.
        virtual bool hasWork() = 0;

        // Does some of it, returning early when the workers' othersHaveWork says another client
        // waits, so that a long decode of one instance never holds up a load of another's.
        virtual void work (SharedWorkers& workers) = 0;
    };

    enum class Kind
    {
        loading,
        encoding
    };

    // The process's workers of that kind with the client among their own, started for the first.
    static std::shared_ptr<SharedWorkers> join (Kind kind, Client& client);

    // Takes the client off the workers once none of them does work of the client's: the client makes
    // its work end quickly first. The threads end when the last holder of the workers lets go.
    void leave (Client& client);

    // A client has work: the threads look for some.
    void notify();

    // A worker's thread, during a client's work: whether another client has work no thread does.
    bool othersHaveWork (const Client& current);

    // Any thread: true on a worker's thread whose client is leaving, so a step of its work that may
    // wait (a reader's) can give up.
    static bool currentWorkIsGivenUp();

    ~SharedWorkers();

private:
    class Worker;

    SharedWorkers (const char* name, int numThreads);
    void runWorker (Worker& worker);
    bool isBusy (const Client& client) const;

    std::mutex lock;
    std::condition_variable clientDone;
    std::vector<Client*> clients;
    std::vector<std::unique_ptr<Worker>> threads;
    size_t nextClient = 0;

    JUCE_DECLARE_NON_COPYABLE (SharedWorkers)
};
