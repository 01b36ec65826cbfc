// Update listeners and notifiers: keyed delivery, moving between keys and notifiers, either
// side destroyed first, and all of it from several threads at once.
#include "Core/UpdateNotifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace zel;

namespace {

// Records who was called, in order, into a shared log.
class CLoggingListener : public CUpdateListener {
public:
    explicit CLoggingListener(std::vector<const CLoggingListener*>* log = nullptr) : log(log) {}
    ~CLoggingListener() override { setNotifier(nullptr); }

    void update(const CUpdateMessage* message) override
    {
        lastMessage = message;
        ++calls;
        if (log)
            log->push_back(this);
    }

    std::vector<const CLoggingListener*>* log;
    const CUpdateMessage* lastMessage = nullptr;
    int calls = 0;
};

// A notifier whose keys are ten times the argument, as a store maps names to ids.
class CScaledNotifier : public CUpdateNotifier {
public:
    std::int64_t getKey(std::uint64_t argument) override { return std::int64_t(argument) * 10; }
};

TEST(UpdateNotifier, StripeHashMatchesTheReferenceModel)
{
    // Values of an independent model of the hash (Python, arbitrary-precision integers).
    const struct {
        std::uint64_t address;
        std::uint32_t stripe;
    } cases[] = {
        { 0x0, 57 }, { 0x1, 63 }, { 0x1000, 17 }, { 0x7ffff7a3c010, 37 }, { 0xffffffffffffffff, 63 }, { 0x555555559eb0, 19 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(notifierStripe(c.address), c.stripe) << std::hex << c.address;

    // Page-spaced notifiers still spread over the stripes (the model gives 41 of 64).
    std::vector<bool> used(kNotifierStripes);
    for (std::uint64_t i = 0; i < 64; ++i)
        used[notifierStripe(0x7f0000000000 + i * 4096)] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 41);
}

TEST(UpdateNotifier, DeliversByKeyInAddressOrderWithTheMessageUnchanged)
{
    CUpdateNotifier notifier;
    std::vector<const CLoggingListener*> log;
    std::vector<std::unique_ptr<CLoggingListener>> ofKey1;
    for (int i = 0; i < 5; ++i) {
        ofKey1.push_back(std::make_unique<CLoggingListener>(&log));
        ofKey1.back()->setNotifier(&notifier, 1);
    }
    CLoggingListener ofKey0(&log), ofKey2(&log);
    ofKey0.setNotifier(&notifier, 0);
    ofKey2.setNotifier(&notifier, 2);

    const CUpdateMessage message { &notifier, 1 };
    notifier.notifyListeners(&message);
    std::vector<const CLoggingListener*> expected;
    for (const auto& listener : ofKey1) {
        EXPECT_EQ(listener->lastMessage, &message);
        expected.push_back(listener.get());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(log, expected);

    log.clear();
    notifier.notifyListeners(nullptr); // key 0
    EXPECT_EQ(log, std::vector<const CLoggingListener*> { &ofKey0 });
    EXPECT_EQ(ofKey0.lastMessage, nullptr);
    EXPECT_EQ(ofKey2.calls, 0);
}

TEST(UpdateNotifier, ListenersMoveBetweenKeysAndNotifiers)
{
    CScaledNotifier first;
    CUpdateNotifier second;
    CLoggingListener listener;

    listener.setNotifier(&first, 1); // key 10
    const CUpdateMessage key10 { nullptr, 10 }, key20 { nullptr, 20 };
    first.notifyListeners(&key10);
    EXPECT_EQ(listener.calls, 1);

    listener.setNotifier(&first, 2); // moves to key 20
    first.notifyListeners(&key10);
    first.notifyListeners(&key20);
    EXPECT_EQ(listener.calls, 2);

    listener.setNotifier(&second, 20);
    first.notifyListeners(&key20);
    EXPECT_EQ(listener.calls, 2);
    second.notifyListeners(&key20);
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(listener.getNotifier(), &second);

    listener.setNotifier(nullptr);
    second.notifyListeners(&key20);
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(listener.getNotifier(), nullptr);
}

TEST(UpdateNotifier, RemovingListenersAndKeysDetachesThem)
{
    CUpdateNotifier notifier;
    CLoggingListener a, b;
    a.setNotifier(&notifier, 5);
    b.setNotifier(&notifier, 5);
    const CUpdateMessage key5 { nullptr, 5 };

    notifier.removeListener(&a, 5);
    notifier.removeListener(&a, 6); // neither there: nothing happens
    notifier.notifyListeners(&key5);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(a.getNotifier(), nullptr);

    notifier.removeKey(5);
    notifier.notifyListeners(&key5);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(b.getNotifier(), nullptr);
}

TEST(UpdateNotifier, EitherSideMayBeDestroyedFirst)
{
    CLoggingListener early, late;
    {
        CUpdateNotifier notifier;
        early.setNotifier(&notifier, 1);
        late.setNotifier(&notifier, 2);
        auto* gone = new CLoggingListener;
        gone->setNotifier(&notifier, 1);
        delete gone; // leaves the notifier's set
        const CUpdateMessage key1 { nullptr, 1 };
        notifier.notifyListeners(&key1);
        EXPECT_EQ(early.calls, 1);
    }
    EXPECT_EQ(early.getNotifier(), nullptr);
    EXPECT_EQ(late.getNotifier(), nullptr);

    // A notifier that no longer exists is only looked up, never touched.
    auto* destroyed = new CUpdateNotifier;
    delete destroyed;
    early.setNotifier(destroyed, 1);
    EXPECT_EQ(early.getNotifier(), nullptr);
}

// Listeners that check every message they get against the key they attached with.
class CCheckingListener : public CUpdateListener {
public:
    CCheckingListener(std::int64_t key, std::atomic<int>& delivered, std::atomic<int>& misdelivered)
        : key(key), delivered(delivered), misdelivered(misdelivered)
    {
    }
    ~CCheckingListener() override { setNotifier(nullptr); }

    void update(const CUpdateMessage* message) override
    {
        ++(message && message->key == key ? delivered : misdelivered);
    }

    const std::int64_t key;
    std::atomic<int>& delivered;
    std::atomic<int>& misdelivered;
};

// Held in plain heap blocks rather than the framework's pools, so that the sanitizer build
// sees every use of a destroyed listener or notifier.
struct CHeldListener {
    CHeldListener(std::int64_t key, std::atomic<int>& delivered, std::atomic<int>& misdelivered)
        : listener(key, delivered, misdelivered)
    {
    }
    CCheckingListener listener;
};
struct CHeldNotifier {
    CUpdateNotifier notifier;
};

TEST(UpdateNotifier, AttachDetachNotifyAndDestroyFromSeveralThreads)
{
    constexpr int kSlots = 2;
    constexpr int kKeys = 4;
    // Listener threads read these while the notifier threads replace and destroy the
    // notifiers: a stale pointer must be recognised as dead, never followed.
    std::atomic<CUpdateNotifier*> slots[kSlots] = {};
    std::atomic<bool> stop { false };
    std::atomic<int> delivered { 0 }, misdelivered { 0 };

    std::vector<std::thread> threads;
    for (int slot = 0; slot < kSlots; ++slot) {
        threads.emplace_back([&, slot] {
            for (int round = 0; round < 300; ++round) {
                auto* held = new CHeldNotifier;
                CUpdateNotifier* notifier = &held->notifier;
                slots[slot].store(notifier);
                for (int i = 0; i < 40; ++i) {
                    const CUpdateMessage message { notifier, i % kKeys };
                    notifier->notifyListeners(&message);
                    std::this_thread::yield();
                }
                // Destroyed with listeners attached, while they are being destroyed too.
                delete held;
            }
            slots[slot].store(nullptr);
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(std::uint32_t(t) + 1);
            std::vector<std::unique_ptr<CHeldListener>> mine;
            while (!stop.load()) {
                const std::int64_t key = std::int64_t(random() % kKeys);
                mine.push_back(std::make_unique<CHeldListener>(key, delivered, misdelivered));
                mine.back()->listener.setNotifier(slots[random() % kSlots].load(), std::uint64_t(key));
                switch (random() % 4) {
                case 0: { // re-attach to whichever notifier is current now
                    CCheckingListener& listener = mine[random() % mine.size()]->listener;
                    listener.setNotifier(slots[random() % kSlots].load(), std::uint64_t(listener.key));
                    break;
                }
                case 1:
                    mine[random() % mine.size()]->listener.setNotifier(nullptr);
                    break;
                default:
                    break;
                }
                if (mine.size() > 16)
                    mine.erase(mine.begin() + std::ptrdiff_t(random() % mine.size()));
            }
        });
    }
    for (int slot = 0; slot < kSlots; ++slot)
        threads[std::size_t(slot)].join();
    stop.store(true);
    for (std::size_t i = kSlots; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(misdelivered.load(), 0);
}

} // namespace
