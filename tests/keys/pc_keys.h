// The keys a user presses and the bytes the program must read for them, one table for every
// driver that decodes a keyboard. Each driver's test turns a press into what its own input
// looks like (the bytes a terminal sends, the events SDL delivers) and feeds its decoder.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pckeys {

enum class Key {
    Character, // a key that types text: position and text say which
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    Function, // F<number>
    Keypad,   // the keypad digit <number>
    Esc,
    Enter,
    Tab,
    Backspace,
    Text, // no key: text that arrives as it is (a paste, an input method), maybe broken
};

enum Held : unsigned { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };

struct Press {
    Key Kind = Key::Character;
    unsigned Modifiers = None;
    int Number = 0;
    // Character: what the key types in the user's layout with Shift as held (UTF-8); Text: the
    // bytes that arrive.
    std::string Text;
    // Character: the key's position, named by the US key printed there ('n', '1', ';').
    char Position = 0;
};

struct Expectation {
    Expectation(std::string Name, std::vector<Press> Presses, std::vector<int> Bytes,
                std::string WindowKeeps = {})
        : Name(std::move(Name)), Presses(std::move(Presses)), Bytes(std::move(Bytes)),
          WindowKeeps(std::move(WindowKeeps)) {}

    std::string Name;
    std::vector<Press> Presses;
    std::vector<int> Bytes;
    // Why a driver takes the key for itself instead (empty: every driver delivers it).
    std::string WindowKeeps;
};

extern const std::vector<Expectation> PcKeys;

// The rows a window delivers: the keys it keeps for itself (F11 for full screen) have tests of
// their own.
std::vector<Expectation> WindowDelivers();

// A failing row is shown by its name.
void PrintTo(const Expectation &Row, std::ostream *Os);

} // namespace pckeys
