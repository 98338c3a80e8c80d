#include "engine/SharedWorkers.h"

#include <algorithm>
#include <string>

namespace
{
    // The names ps -L and top -H show; the kernel keeps 15 characters and the framework does not
    // name a thread at all when its name is longer.
    constexpr const char* loaderName = "Velloria loader";
    constexpr const char* encoderName = "Velloria encode";

    static_assert (std::char_traits<char>::length (loaderName) <= 15 && std::char_traits<char>::length (encoderName) <= 15);

    // Two decoders let two instances load side by side (a session opening) without a thread an
    // instance; encodes are short and nobody waits for them but a save.
    constexpr int loaderThreads = 2;
    constexpr int encoderThreads = 1;
}

class SharedWorkers::Worker : public juce::Thread
{
public:
    Worker (SharedWorkers& ownerToServe, const char* name) : juce::Thread (name), owner (ownerToServe) {}

    void run() override { owner.runWorker (*this); }

    SharedWorkers& owner;
    Client* busyWith = nullptr; // under the owner's lock
    std::atomic<bool> busyClientLeaving { false };
};

namespace
{
    // The worker whose thread this is, on a worker's thread.
    thread_local const std::atomic<bool>* runningClientLeaving = nullptr;
    thread_local const juce::Thread* runningWorker = nullptr;
}

std::shared_ptr<SharedWorkers> SharedWorkers::join (Kind kind, Client& client)
{
    static std::mutex workersLock;
    static std::weak_ptr<SharedWorkers> workersOfKind[2];

    std::shared_ptr<SharedWorkers> workers;

    {
        const std::lock_guard<std::mutex> held (workersLock);
        auto& slot = workersOfKind[kind == Kind::loading ? 0 : 1];
        workers = slot.lock();

        if (workers == nullptr)
        {
            workers.reset (kind == Kind::loading ? new SharedWorkers (loaderName, loaderThreads)
                                                 : new SharedWorkers (encoderName, encoderThreads));
            slot = workers;
        }
    }

    {
        const std::lock_guard<std::mutex> held (workers->lock);
        workers->clients.push_back (&client);
    }

    workers->notify();
    return workers;
}

SharedWorkers::SharedWorkers (const char* name, int numThreads)
{
    for (int i = 0; i < numThreads; ++i)
    {
        threads.push_back (std::make_unique<Worker> (*this, name));
        threads.back()->startThread (juce::Thread::Priority::low);
    }
}

SharedWorkers::~SharedWorkers()
{
    // Every client has left, so the threads only wait for work.
    for (auto& thread : threads)
    {
        thread->signalThreadShouldExit();
        thread->notify();
    }

    for (auto& thread : threads)
        thread->waitForThreadToExit (-1);
}

void SharedWorkers::notify()
{
    for (auto& thread : threads)
        thread->notify();
}

bool SharedWorkers::isBusy (const Client& client) const
{
    return std::any_of (threads.begin(), threads.end(), [&] (const auto& thread) { return thread->busyWith == &client; });
}

void SharedWorkers::leave (Client& client)
{
    std::unique_lock<std::mutex> held (lock);

    for (auto& thread : threads)
        if (thread->busyWith == &client)
            thread->busyClientLeaving = true;

    clientDone.wait (held, [&] { return ! isBusy (client); });
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

bool SharedWorkers::currentWorkIsGivenUp()
{
    return runningWorker != nullptr && (runningClientLeaving->load() || runningWorker->threadShouldExit());
}

bool SharedWorkers::othersHaveWork (const Client& current)
{
    const std::lock_guard<std::mutex> held (lock);
    return std::any_of (clients.begin(), clients.end(), [&] (Client* c) { return c != &current && ! isBusy (*c) && c->hasWork(); });
}

void SharedWorkers::runWorker (Worker& worker)
{
    runningWorker = &worker;
    runningClientLeaving = &worker.busyClientLeaving;

    while (! worker.threadShouldExit())
    {
        Client* chosen = nullptr;

        {
            // Round the clients in turn, so none waits behind another's stream of work.
            const std::lock_guard<std::mutex> held (lock);

            for (size_t i = 0; i < clients.size() && chosen == nullptr; ++i)
            {
                const auto index = (nextClient + i) % clients.size();

                if (! isBusy (*clients[index]) && clients[index]->hasWork())
                {
                    chosen = clients[index];
                    nextClient = index + 1;
                }
            }

            worker.busyWith = chosen;
        }

        if (chosen == nullptr)
        {
            worker.wait (-1);
            continue;
        }

        chosen->work (*this);

        {
            const std::lock_guard<std::mutex> held (lock);
            worker.busyWith = nullptr;
            worker.busyClientLeaving = false;
        }

        clientDone.notify_all();
    }
}
