// Reading back what the driver sends a kitty terminal: its graphics commands split into chunks,
// and each picture's PNG as the chunks carry it.
#pragma once

#include "platform/drivers/terminal/escape_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace terminaltest {

inline std::string FromBase64(const std::string &Text) {
    const std::string Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    std::uint32_t Bits = 0;
    int Count = 0;
    for (char C : Text) {
        const std::size_t Value = Digits.find(C);
        if (Value == std::string::npos) {
            continue;
        }
        Bits = (Bits << 6) | static_cast<std::uint32_t>(Value);
        Count += 6;
        if (Count >= 8) {
            Count -= 8;
            Out.push_back(static_cast<char>((Bits >> Count) & 0xFF));
        }
    }
    return Out;
}

struct Chunk {
    std::string Keys;
    std::string Payload;
};

// The graphics commands of a stream that holds nothing else.
inline std::vector<Chunk> Chunks(const std::string &Stream) {
    std::vector<Chunk> Out;
    for (std::size_t At = 0; At < Stream.size();) {
        EXPECT_EQ(Stream.compare(At, 3, terminal::escapes::KittyCommand), 0);
        const std::size_t End = Stream.find(terminal::escapes::StringTerminator, At);
        const std::size_t Semicolon = Stream.find(';', At);
        if (End == std::string::npos || Semicolon > End) {
            ADD_FAILURE() << "an unfinished chunk at " << At;
            break;
        }
        Out.push_back({Stream.substr(At + 3, Semicolon - At - 3),
                       Stream.substr(Semicolon + 1, End - Semicolon - 1)});
        At = End + 2;
    }
    return Out;
}

struct KittyPicture {
    std::string Keys; // of its first chunk
    std::string Png;
};

// The pictures sent in a stream, among whatever else it holds: each from a command with a=T or
// a=f up to its chunk with m=0.
inline std::vector<KittyPicture> KittyPictures(const std::string &Stream) {
    std::vector<KittyPicture> Out;
    std::string Payload;
    bool Open = false;
    for (std::size_t At = Stream.find(terminal::escapes::KittyCommand); At != std::string::npos;
         At = Stream.find(terminal::escapes::KittyCommand, At + 3)) {
        const std::size_t End = Stream.find(terminal::escapes::StringTerminator, At);
        const std::size_t Semicolon = Stream.find(';', At);
        if (End == std::string::npos || Semicolon > End) {
            continue;
        }
        const std::string Keys = Stream.substr(At + 3, Semicolon - At - 3);
        if (!Open && Keys.find("a=T") == std::string::npos &&
            Keys.find("a=f") == std::string::npos) {
            continue;
        }
        if (!Open) {
            Out.push_back({Keys, {}});
            Payload.clear();
            Open = true;
        }
        Payload += Stream.substr(Semicolon + 1, End - Semicolon - 1);
        if (Keys.find("m=0") != std::string::npos) {
            Out.back().Png = FromBase64(Payload);
            Open = false;
        }
    }
    return Out;
}

// A PNG's width and height, from its header; zeros when it has none.
inline std::pair<long, long> PngSize(const std::string &Png) {
    if (Png.size() < 24 || Png.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto Number = [&Png](std::size_t At) {
        long N = 0;
        for (std::size_t I = At; I < At + 4; ++I) {
            N = (N << 8) | static_cast<unsigned char>(Png[I]);
        }
        return N;
    };
    return {Number(16), Number(20)};
}

} // namespace terminaltest
