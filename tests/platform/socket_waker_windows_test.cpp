/*
 * Checks on Windows that a SocketWaker becomes readable only through its own Wake, not through a
 * datagram that another socket sends to its loopback port.
 */
#include <gtest/gtest.h>

#include "platform/socket_api.h"

namespace {

bool Readable(const SocketWaker& waker) {
    pollfd watched{waker.pollable(), POLLIN, 0};
    // A zero timeout polls once without waiting, so this reports only what is already pending.
    return PollSockets(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

// The waker is a loopback UDP port any local process can see: only its own wake-up counts.
TEST(SocketWakerWindows, OnlyItsOwnWakeUpMakesItReadable) {
    SocketWaker waker;
    ASSERT_TRUE(waker.ok());
    sockaddr_in address{};
    int length = sizeof address;
    ASSERT_EQ(::getsockname(waker.pollable(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    const SocketHandle stranger = OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(stranger, kNoSocket);
    const char byte = 1;
    ASSERT_EQ(::sendto(stranger, &byte, 1, 0, reinterpret_cast<sockaddr*>(&address), length), 1);
    CloseSocket(stranger);
    // The stranger's byte must not leave the waker readable.
    EXPECT_FALSE(Readable(waker));

    waker.Wake();
    pollfd watched{waker.pollable(), POLLIN, 0};
    EXPECT_EQ(PollSockets(&watched, 1, 10'000), 1);
}

}  // namespace
