// The key bytes the terminal's decoder reads from input that arrives in these chunks, the Esc
// delay running out after each.
#pragma once

#include "platform/drivers/terminal/keymap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terminaltest {

inline std::vector<int> DecodeChunks(const std::vector<std::string> &Chunks, bool Utf8) {
    terminal::KeyDecoder Decoder(Utf8);
    std::vector<int> Out;
    for (const std::string &Chunk : Chunks) {
        for (const char Byte : Chunk) {
            Decoder.Feed(static_cast<std::uint8_t>(Byte));
        }
        if (Decoder.Waiting()) {
            Decoder.Expire();
        }
        while (Decoder.HasKey()) {
            Out.push_back(Decoder.PopKey());
        }
    }
    return Out;
}

} // namespace terminaltest
