#pragma once

#include "Core/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zel {

class CAppData;

// Writes the app data stores' blocks to disk off the threads that change them: a store that
// has blocks waiting is flushed once a short delay has passed, so that a burst of writes (the
// drag of a setting) costs one file each. One thread for the process, started on first use;
// while it cannot be started, the stores write their blocks themselves.
class CAppDataWriter {
public:
    CAppDataWriter() noexcept = default;
    ~CAppDataWriter();
    CAppDataWriter(const CAppDataWriter&) = delete;
    CAppDataWriter& operator=(const CAppDataWriter&) = delete;

    // The store has blocks waiting. False once the writer has stopped, or when its thread
    // cannot start: the caller writes them.
    bool schedule(CAppData* store);
    // The store goes away: it is no longer flushed, and a flush of it under way has ended.
    void forget(CAppData* store);
    // Ends the thread; stores flush themselves from then on.
    void stop();

private:
    static constexpr int kMaxStores = 16;

    class CWriterThread final : public CThread {
    public:
        explicit CWriterThread(CAppDataWriter& writer) noexcept : CThread(CString("app data writer")), owner(writer) {}
        ~CWriterThread() override { stopThread(); }

    private:
        [[nodiscard]] CError* run() override;
        CAppDataWriter& owner;
    };

    void run();
    // Under the mutex: the thread runs, or has just been started.
    bool ensureThread();

    std::mutex mutex;
    std::condition_variable changed;
    CWriterThread thread { *this };
    CAppData* waiting[kMaxStores] = {};
    int waitingCount = 0;
    CAppData* flushing = nullptr;
    bool stopped = false;
    bool startFailureReported = false;
};

} // namespace zel
