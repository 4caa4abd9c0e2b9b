#pragma once

#include <string>
#include <vector>

// One Redis reply, copied out of the client's with its sizes bounded (see RedisLink).
struct RedisReply {
    enum class Type { kNil, kString, kInteger, kStatus, kError, kArray };
    Type type = Type::kNil;
    std::string text;  // of a string, status or error
    long long integer = 0;
    std::vector<RedisReply> elements;

    static RedisReply Of(Type type, std::string text) {
        RedisReply reply;
        reply.type = type;
        reply.text = std::move(text);
        return reply;
    }
    bool IsOk() const { return type == Type::kStatus && text == "OK"; }
    bool IsString() const { return type == Type::kString; }
};
