#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

// Where a booked slot begins, as far as the booking thread can tell: between the time before
// its booking and the time after, each plus the wait it was given.
using SlotBracket =
    std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>;

// Whether the beginnings of two slots can lie `interval` apart, in either order. A thread
// held up around its booking only widens its bracket, so slots truly kept apart always pass.
inline bool CanLieApart(const SlotBracket& a, const SlotBracket& b,
                        std::chrono::steady_clock::duration interval) {
    return b.second - a.first >= interval || a.second - b.first >= interval;
}

// Expects every two slots of one identity to be able to lie `interval` apart.
inline void ExpectSlotsApart(const std::map<std::size_t, std::vector<SlotBracket>>& slots,
                             std::chrono::steady_clock::duration interval) {
    for (const auto& [identity, brackets] : slots) {
        for (std::size_t i = 0; i < brackets.size(); ++i) {
            for (std::size_t j = i + 1; j < brackets.size(); ++j) {
                EXPECT_TRUE(CanLieApart(brackets[i], brackets[j], interval))
                    << identity << ": " << i << ", " << j;
            }
        }
    }
}
