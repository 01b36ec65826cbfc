#include "Core/AppDataWriter.h"

#include "Core/AppData.h"
#include "Core/Error.h"
#include "Core/Log.h"

#include <chrono>

namespace zel {

namespace {

// Long enough to gather the steps of a drag, short enough that other instances follow soon.
constexpr auto kGatherTime = std::chrono::milliseconds(200);

} // namespace

CAppDataWriter::~CAppDataWriter() { stop(); }

bool CAppDataWriter::schedule(CAppData* store)
{
    std::lock_guard<std::mutex> hold(mutex);
    if (stopped)
        return false;
    for (int i = 0; i < waitingCount; ++i)
        if (waiting[i] == store)
            return true;
    // More stores than ever exist at once: the caller writes its blocks itself.
    if (waitingCount == kMaxStores)
        return false;
    if (!ensureThread())
        return false;
    waiting[waitingCount++] = store;
    changed.notify_all();
    return true;
}

bool CAppDataWriter::ensureThread()
{
    if (thread.isRunning())
        return true;
    CError* error = thread.runThread(false);
    if (!error)
        return true;
    // A thread limit or no memory for a stack: the settings are still written, only at
    // once. Said once, as every later write would say it again.
    if (!startFailureReported) {
        logErrors("Settings are written at once, as their writer thread cannot start.", *error);
        startFailureReported = true;
    }
    destroyError(error);
    return false;
}

void CAppDataWriter::forget(CAppData* store)
{
    std::unique_lock<std::mutex> hold(mutex);
    for (int i = 0; i < waitingCount; ++i) {
        if (waiting[i] == store) {
            waiting[i] = waiting[--waitingCount];
            break;
        }
    }
    changed.wait(hold, [&] { return flushing != store; });
}

void CAppDataWriter::stop()
{
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopped = true;
        changed.notify_all();
    }
    if (!thread.isCurrentThread())
        thread.stopThread();
}

CError* CAppDataWriter::CWriterThread::run()
{
    owner.run();
    return nullptr;
}

void CAppDataWriter::run()
{
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
        changed.wait(hold, [&] { return stopped || waitingCount > 0; });
        if (stopped)
            return;
        changed.wait_for(hold, kGatherTime, [&] { return stopped; });
        // What is still waiting when the writer stops is flushed by whoever stopped it.
        while (waitingCount > 0 && !stopped) {
            flushing = waiting[--waitingCount];
            hold.unlock();
            flushing->flush();
            hold.lock();
            flushing = nullptr;
            changed.notify_all();
        }
    }
}

} // namespace zel
