#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pace of requests per egress identity and server (a search engine, an RDAP server):
// each identity's requests to one server start at least an interval apart, and an identity
// a server blocked is left alone there for a while. Identities are named by their display
// form (`direct` for the machine's own address), so several service replicas sharing one
// book keep one identity's pace between them. Called from many threads at once.
class PaceBook {
  public:
    virtual ~PaceBook() = default;

    struct Slot {
        std::size_t identity;            // index into the identities asked about
        std::chrono::milliseconds wait;  // from now until the slot begins
    };
    // Books, of `identities`, the one whose next free slot at `server` begins first, skipping
    // those in back-off there; its next free slot then begins `interval` after the booked
    // one. None when every one of them is in back-off (or the list is empty).
    virtual std::optional<Slot> ReserveFirst(std::span<const std::string> identities,
                                             std::string_view server,
                                             std::chrono::milliseconds interval) = 0;
    // Leaves `identity` alone at `server` for `length` from now (a longer back-off running
    // already is kept).
    virtual void BackOff(std::string_view identity, std::string_view server,
                         std::chrono::milliseconds length) = 0;
    // How long the back-off of `identity` at `server` still runs; zero when none does.
    virtual std::chrono::milliseconds BackOffLeft(std::string_view identity,
                                                  std::string_view server) = 0;
};
