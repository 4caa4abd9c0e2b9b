#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"

// This program's own operator new and delete keep every live block in a table, so that a
// delete, at a thread's end, of a pointer this new never handed out (or already took back) is
// counted instead of done. A thread's end is marked in the system's own thread storage, which
// lasts while the thread_local objects are destroyed.
namespace {

constexpr std::size_t kSlots = 1 << 16;
void* const kTombstone = reinterpret_cast<void*>(1);
void* g_live[kSlots];
std::mutex g_lock;
std::atomic<int> g_strayDeletes{0};
const DWORD g_ending = ::TlsAlloc();

std::size_t SlotOf(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15u >> 48;
}

void* Track(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    const std::lock_guard<std::mutex> hold(g_lock);
    for (std::size_t i = SlotOf(p), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
        if (g_live[i] == nullptr || g_live[i] == kTombstone) {
            g_live[i] = p;
            return p;
        }
    }
    std::abort();  // the table is full: the test allocates far less
}

void Release(void* p) {
    if (p == nullptr) return;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        for (std::size_t i = SlotOf(p), n = 0; n < kSlots && g_live[i] != nullptr;
             i = (i + 1) % kSlots, ++n) {
            if (g_live[i] == p) {
                g_live[i] = kTombstone;
                std::free(p);
                return;
            }
        }
    }
    // Elsewhere a library's own allocation may come here; only a thread's end is in question.
    if (::TlsGetValue(g_ending) != nullptr) ++g_strayDeletes;
}

}  // namespace

void* operator new(std::size_t size) {
    return Track(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
    return Track(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace {

// The converters are kept per thread, and mingw frees a thread's thread_local storage before
// it destroys the objects in it: a converter that deletes anything when its thread ends
// deletes a stale pointer, the heap breaks and the program falls later, far from the cause.
TEST(ConverterThreadsWindows, ThreadsThatConvertAndEndDeleteNothingStale) {
    for (int round = 0; round < 4; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([] {
                const std::string text = "\xCD\xF8\xD5\xBE";  // two characters in GB18030
                EXPECT_EQ(Utf8ToGb18030(Gb18030ToUtf8(text)).value_or(""), text);
                ::TlsSetValue(g_ending, reinterpret_cast<void*>(1));
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(g_strayDeletes.load(), 0);
}

}  // namespace
