#pragma once

#include <cstdint>

// The free lists read words that another thread may write at the same time, by design (see
// CFreeList): ThreadSanitizer is told not to watch those reads. Elsewhere the attribute is
// left out, so that nothing changes how the hot paths inline.
#if defined(__SANITIZE_THREAD__)
#define ZEL_DELIBERATE_RACE __attribute__((no_sanitize("thread")))
#else
#define ZEL_DELIBERATE_RACE
#endif

namespace zel {

// Lock-free LIFO of free blocks. The head pairs the top block with a generation count so
// that a pop cannot succeed against a head whose block was taken and given back meanwhile.
// Each free block keeps the link to the next one in its first 8 bytes.
class CFreeList {
public:
    // The top block, taken off; null when the list is empty. Any thread.
    void* pop() noexcept
    {
        Head old = loadHead();
        for (;;) {
            if (!old.top)
                return nullptr;
            const Head next { linkOf(old.top), old.generation + 1 };
            if (exchange(old, next))
                return old.top;
        }
    }

    // Puts a block on top; its first 8 bytes become the link. Any thread.
    void push(void* block) noexcept { pushChain(block, block); }

    // Pushes blocks already linked from `first` to `last` in one step; their order stays.
    void pushChain(void* first, void* last) noexcept
    {
        Head old = loadHead();
        for (;;) {
            *static_cast<void**>(last) = old.top;
            if (exchange(old, Head { first, old.generation + 1 }))
                return;
        }
    }

    // Takes every block at once; the caller then owns the chain, linked and null-ended.
    void* popAll() noexcept
    {
        Head old = loadHead();
        while (old.top && !exchange(old, Head { nullptr, old.generation + 1 })) {
        }
        return old.top;
    }

private:
    struct Head {
        void* top;
        std::uint64_t generation;
    };
    using Word = unsigned __int128;

    static Word pack(Head h) noexcept
    {
        return Word(reinterpret_cast<std::uintptr_t>(h.top)) | (Word(h.generation) << 64);
    }
    static Head unpack(Word w) noexcept
    {
        return { reinterpret_cast<void*>(std::uintptr_t(w)), std::uint64_t(w >> 64) };
    }

    // Pooled memory is never returned to the system while loaded, so reading a link from a
    // block another thread just took (and may be writing) is harmless: the CAS that follows
    // fails, as the head's generation moved on.
    ZEL_DELIBERATE_RACE static void* linkOf(void* block) noexcept { return *static_cast<void* volatile*>(block); }

    // Two plain loads may tear, or race with another thread's CAS; the CAS that follows
    // catches both.
    ZEL_DELIBERATE_RACE Head loadHead() const noexcept
    {
        const volatile Head* h = &head;
        return { h->top, h->generation };
    }

    // On failure `expected` receives the current head.
    bool exchange(Head& expected, Head desired) noexcept
    {
        const Word want = pack(expected);
        const Word seen = __sync_val_compare_and_swap(reinterpret_cast<Word*>(&head), want, pack(desired));
        if (seen == want)
            return true;
        expected = unpack(seen);
        return false;
    }

    alignas(16) Head head { nullptr, 0 };
};

} // namespace zel
