// The key bytes the terminal's input gives for bytes that arrive in these chunks, the Esc delay
// running out after each (and the input ending after the last).
#pragma once

#include "platform/drivers/terminal/input.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terminaltest {

inline std::vector<int> DecodeChunks(const std::vector<std::string> &Chunks, bool Utf8) {
    terminal::TerminalInput Input(Utf8);
    std::vector<int> Out;
    auto Collect = [&] {
        while (Input.HasKey()) {
            Out.push_back(Input.PopKey());
        }
    };
    terminal::Millis Now{0};
    for (const std::string &Chunk : Chunks) {
        Input.Feed(reinterpret_cast<const std::uint8_t *>(Chunk.data()), Chunk.size(), Now);
        Now += terminal::Millis(terminal::EscDelayMs);
        Input.Tick(Now);
        Collect();
    }
    Input.Finish();
    Collect();
    return Out;
}

} // namespace terminaltest
