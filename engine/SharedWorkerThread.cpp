#include "engine/SharedWorkerThread.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The names ps -L and top -H show; the kernel keeps 15 characters and the framework does not
    // name a thread at all when its name is longer.
    constexpr const char* loaderName = "Velloria loader";
    constexpr const char* encoderName = "Velloria encode";

    static_assert (std::char_traits<char>::length (loaderName) <= 15 && std::char_traits<char>::length (encoderName) <= 15);

    // The worker whose thread this is, on a worker's thread.
    thread_local SharedWorkerThread* runningWorker = nullptr;
}

std::shared_ptr<SharedWorkerThread> SharedWorkerThread::join (Kind kind, Client& client)
{
    static std::mutex workersLock;
    static std::weak_ptr<SharedWorkerThread> workers[2];

    std::shared_ptr<SharedWorkerThread> worker;

    {
        const std::lock_guard<std::mutex> held (workersLock);
        auto& slot = workers[kind == Kind::loading ? 0 : 1];
        worker = slot.lock();

        if (worker == nullptr)
        {
            worker.reset (new SharedWorkerThread (kind == Kind::loading ? loaderName : encoderName));
            slot = worker;
        }
    }

    {
        const std::lock_guard<std::mutex> held (worker->lock);
        worker->clients.push_back (&client);
    }

    if (! worker->isThreadRunning())
        worker->startThread (juce::Thread::Priority::low);

    worker->notify();
    return worker;
}

SharedWorkerThread::SharedWorkerThread (const char* name) : juce::Thread (name) {}

SharedWorkerThread::~SharedWorkerThread()
{
    // Every client has left, so the thread only waits for work.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void SharedWorkerThread::leave (Client& client)
{
    std::unique_lock<std::mutex> held (lock);

    if (busyWith == &client)
        busyClientLeaving = true;

    clientDone.wait (held, [&] { return busyWith != &client; });
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

bool SharedWorkerThread::currentWorkIsGivenUp()
{
    return runningWorker != nullptr && (runningWorker->busyClientLeaving.load() || runningWorker->threadShouldExit());
}

bool SharedWorkerThread::othersHaveWork (const Client& current)
{
    const std::lock_guard<std::mutex> held (lock);
    return std::any_of (clients.begin(), clients.end(), [&] (Client* c) { return c != &current && c->hasWork(); });
}

void SharedWorkerThread::run()
{
    runningWorker = this;

    while (! threadShouldExit())
    {
        Client* chosen = nullptr;

        {
            // Round the clients in turn, so none waits behind another's stream of work.
            const std::lock_guard<std::mutex> held (lock);

            for (size_t i = 0; i < clients.size() && chosen == nullptr; ++i)
            {
                const auto index = (nextClient + i) % clients.size();

                if (clients[index]->hasWork())
                {
                    chosen = clients[index];
                    nextClient = index + 1;
                }
            }

            busyWith = chosen;
        }

        if (chosen == nullptr)
        {
            wait (-1);
            continue;
        }

        chosen->work (*this);

        {
            const std::lock_guard<std::mutex> held (lock);
            busyWith = nullptr;
            busyClientLeaving = false;
        }

        clientDone.notify_all();
    }
}
