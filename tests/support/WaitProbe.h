#pragma once

// Tells a test that a thread of its own has begun to wait inside the code under test, so that
// the test looks at what the wait holds back while the thread certainly waits, rather than
// after a guessed time. The program's calls of the C library's waits pass through the probe,
// which hands each one on; only those of the threads that asked to be watched are counted.

namespace zel::test {

enum class CWaitKind {
    kYield,     // sched_yield: one turn of a spin-wait
    kJoin,      // pthread_join
    kCondition, // pthread_cond_wait
    kCount
};

// One probe at a time; its counts start at zero.
class CWaitProbe {
public:
    CWaitProbe() noexcept;
    ~CWaitProbe();
    CWaitProbe(const CWaitProbe&) = delete;
    CWaitProbe& operator=(const CWaitProbe&) = delete;

    // For a thread of the test, before it calls the code under test: its waits are counted
    // from now on, for as long as the probe lives.
    void watchThisThread() const noexcept;
    // Until a watched thread has begun a wait of that kind; false after a few seconds.
    bool waitForWait(CWaitKind kind) const;
};

} // namespace zel::test
