// The terminal's input (its tokenizer and key decoder) on any bytes. The first byte chooses
// UTF-8 or not (bit 0); with bit 1, a byte 0xFE after it stands for a pause (nothing more
// within the Esc delay); bits 2 to 7 choose a terminal answer (0: none) that also arrives, a
// long pause before and after it, in the middle of the bytes.
//
// Rules checked: an extended key is a zero and a code that is not zero; an Esc key needs an
// Esc byte; a digit key (a command) needs that digit, or its application-keypad form, among
// the bytes; a character beyond ASCII in UTF-8 needs a whole, shortest-form UTF-8 character
// that code page 866 has; at the end nothing waits. And the answer, whole or cut off, 7-bit or
// 8-bit, changes nothing: the keys are those of the bytes without it, so it neither is a key
// nor takes a key along.
#include "platform/cp866.h"
#include "platform/drivers/terminal/input.h"
#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using terminal::Millis;

struct Answer {
    std::string Bytes;
    bool Utf8Only; // in another character set its bytes are characters
};

const std::vector<Answer> &Answers() {
    static const std::vector<Answer> Table = {
        {"\x1b[?63;1;2;4;6;9;15;16;22;28c", false},
        {"\x1b_Gi=31;OK\x1b\\", false},
        {"\x1b_Gi=31;EINVAL:Zero width/height not allowed\x1b\\", false},
        {"\x1b_Gi=31;EINVAL:" + std::string(300, '1') + "\x1b\\", false},
        {"\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[4;524;724t", false},
        // Cut off: no terminator, no final byte.
        {"\x1b_Gi=31;OK", false},
        {"\x1b_Gi=31;E" + std::string(600, '5'), false},
        {"\x1b[?62;4", false},
        // 8-bit: CSI, APC with ST, DCS.
        {"\x9b?62;4c\x9b"
         "6;13;6t",
         false},
        {"\x9fGi=31;OK\x9c", false},
        {"\x90"
         "1$r0m\x9c",
         false},
        {"\x9fGi=31;OK", false},
        // The C1 controls in UTF-8 form.
        {"\xc2\x9b?62;4c\xc2\x9f"
         "Gi=31;OK\xc2\x9c",
         true},
    };
    return Table;
}

struct Run {
    terminal::TerminalInput Input;
    Millis Now{0};
    std::vector<int> Keys;

    explicit Run(bool Utf8) : Input(Utf8) {}

    void Collect() {
        while (Input.HasKey()) {
            Keys.push_back(Input.PopKey());
        }
    }
    void Pause(int Ms) {
        Now += Millis(Ms);
        Input.Tick(Now);
        Collect();
    }
    void Feed(const std::uint8_t *Bytes, std::size_t Count, bool Pauses) {
        for (std::size_t I = 0; I < Count; ++I) {
            if (Pauses && Bytes[I] == 0xFE) {
                Pause(terminal::EscDelayMs);
            } else {
                Input.Feed(Bytes + I, 1, Now);
            }
            Collect();
        }
    }
    void Finish() {
        Input.Finish();
        Collect();
        if (Input.Deadline().has_value() || Input.KeyMayFollow() || Input.HasKey()) {
            std::abort();
        }
    }
};

// A pause long enough to end whatever waits.
constexpr int LongPause = terminal::StringLimitMs + terminal::EscDelayMs;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const bool Utf8 = (Data[0] & 1) != 0;
    const bool Pauses = (Data[0] & 2) != 0;
    const std::size_t Choice = Data[0] >> 2;
    const std::uint8_t *Bytes = Data + 1;
    const std::size_t Count = Size - 1;

    Run Plain(Utf8);
    Plain.Feed(Bytes, Count, Pauses);
    Plain.Finish();
    const std::vector<int> &Keys = Plain.Keys;

    std::size_t InBytes[256] = {};
    for (std::size_t I = 0; I < Count; ++I) {
        ++InBytes[Bytes[I]];
    }
    std::size_t ValidCp866 = 0;
    utf8::Decode(std::string_view(reinterpret_cast<const char *>(Bytes), Count),
                 [&](char32_t Code) {
                     if (Code >= 0x80 && Cp866FromUnicode(Code) >= 0x80) {
                         ++ValidCp866;
                     }
                 });
    std::size_t OutKeys[256] = {};
    std::size_t High = 0;
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        if (Keys[I] == 0) {
            if (I + 1 >= Keys.size() || Keys[I + 1] == 0) {
                std::abort();
            }
            ++I;
            continue;
        }
        ++OutKeys[Keys[I]];
        High += Keys[I] >= 0x80 ? 1 : 0;
    }
    if (OutKeys[27] > InBytes[27]) {
        std::abort();
    }
    for (int D = '0'; D <= '9'; ++D) {
        if (OutKeys[D] > InBytes[D] + InBytes['p' + (D - '0')]) {
            std::abort();
        }
    }
    if (Utf8 && High > ValidCp866) {
        std::abort();
    }

    if (Choice == 0 || Choice > Answers().size() || (Answers()[Choice - 1].Utf8Only && !Utf8)) {
        return 0;
    }
    const std::string &Answer = Answers()[Choice - 1].Bytes;
    const std::size_t Middle = Count / 2;
    Run Without(Utf8);
    Without.Feed(Bytes, Middle, Pauses);
    Without.Pause(LongPause);
    Without.Feed(Bytes + Middle, Count - Middle, Pauses);
    Without.Finish();
    Run With(Utf8);
    With.Feed(Bytes, Middle, Pauses);
    With.Pause(LongPause);
    With.Feed(reinterpret_cast<const std::uint8_t *>(Answer.data()), Answer.size(), false);
    With.Pause(LongPause);
    With.Feed(Bytes + Middle, Count - Middle, Pauses);
    With.Finish();
    if (With.Keys != Without.Keys) {
        std::abort();
    }
    return 0;
}
