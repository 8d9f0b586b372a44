#include "pc_keys.h"

namespace pckeys {

namespace {

Press Typed(const char *Text, char Position, unsigned Modifiers = None) {
    Press P;
    P.Kind = Key::Character;
    P.Text = Text;
    P.Position = Position;
    P.Modifiers = Modifiers;
    return P;
}

Press On(Key Which, unsigned Modifiers = None, int Number = 0) {
    Press P;
    P.Kind = Which;
    P.Modifiers = Modifiers;
    P.Number = Number;
    return P;
}

Press F(int Number, unsigned Modifiers = None) {
    return On(Key::Function, Modifiers, Number);
}

Press Arrives(std::string Bytes) {
    Press P;
    P.Kind = Key::Text;
    P.Text = std::move(Bytes);
    return P;
}

} // namespace

const std::vector<Expectation> PcKeys = {
    // Characters are what the layout types.
    {"digits", {Typed("1", '1'), Typed("5", '5'), Typed("8", '8')}, {'1', '5', '8'}},
    {"letter", {Typed("a", 'a')}, {'a'}},
    {"shifted letter", {Typed("A", 'a', Shift)}, {'A'}},
    {"symbol", {Typed(";", ';')}, {';'}},
    {"Cyrillic letters in code page 866",
     {Typed("й", 'q'), Typed("Я", 'z', Shift), Typed("а", 'f'), Typed("п", 'g'), Typed("р", 'h'),
      Typed("я", 'z')},
     {0xA9, 0x9F, 0xA0, 0xAF, 0xE0, 0xEF}},
    {"Io in code page 866", {Typed("Ё", '`', Shift), Typed("ё", '`')}, {0xF0, 0xF1}},
    {"a character code page 866 lacks types nothing", {Typed("€", 'e'), Typed("1", '1')}, {'1'}},

    {"Esc", {On(Key::Esc)}, {27}},
    {"Enter", {On(Key::Enter)}, {13}},
    {"Tab", {On(Key::Tab)}, {9}},
    {"Backspace", {On(Key::Backspace)}, {8}},
    {"Shift+Tab", {On(Key::Tab, Shift)}, {0, 0x0F}},
    {"a digit then Esc", {Typed("1", '1'), On(Key::Esc)}, {'1', 27}},
    {"keypad digits", {On(Key::Keypad, None, 1), On(Key::Keypad, None, 0)}, {'1', '0'}},

    // Extended keys: a zero and the scan code.
    {"Up", {On(Key::Up)}, {0, 0x48}},
    {"cursor block",
     {On(Key::Home), On(Key::PgUp), On(Key::Left), On(Key::Right), On(Key::End), On(Key::Down),
      On(Key::PgDn), On(Key::Ins), On(Key::Del)},
     {0, 0x47, 0, 0x49, 0, 0x4B, 0, 0x4D, 0, 0x4F, 0, 0x50, 0, 0x51, 0, 0x52, 0, 0x53}},
    {"Shift leaves the cursor block as it is",
     {On(Key::Up, Shift), On(Key::Home, Shift), On(Key::Del, Shift)},
     {0, 0x48, 0, 0x47, 0, 0x53}},
    {"Ctrl+Up", {On(Key::Up, Ctrl)}, {0, 0x8D}},
    {"Ctrl with the cursor block",
     {On(Key::Down, Ctrl), On(Key::Left, Ctrl), On(Key::Right, Ctrl), On(Key::Home, Ctrl),
      On(Key::End, Ctrl), On(Key::PgUp, Ctrl), On(Key::PgDn, Ctrl), On(Key::Ins, Ctrl),
      On(Key::Del, Ctrl)},
     {0, 0x91, 0, 0x73, 0, 0x74, 0, 0x77, 0, 0x75, 0, 0x84, 0, 0x76, 0, 0x92, 0, 0x93}},
    {"Alt with the cursor block",
     {On(Key::Home, Alt), On(Key::Up, Alt), On(Key::PgUp, Alt), On(Key::Left, Alt),
      On(Key::Right, Alt), On(Key::End, Alt), On(Key::Down, Alt), On(Key::PgDn, Alt),
      On(Key::Ins, Alt), On(Key::Del, Alt)},
     {0, 0x97, 0, 0x98, 0, 0x99, 0, 0x9B, 0, 0x9D, 0, 0x9F, 0, 0xA0, 0, 0xA1, 0, 0xA2, 0, 0xA3}},
    {"Alt wins over Ctrl and Shift", {On(Key::Up, Alt | Ctrl | Shift)}, {0, 0x98}},

    {"F1", {F(1)}, {0, 0x3B}},
    {"function keys",
     {F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(12)},
     {0, 0x3C, 0, 0x3D, 0, 0x3E, 0, 0x3F, 0, 0x40, 0, 0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0, 0x86}},
    {"Shift+F1", {F(1, Shift)}, {0, 0x54}},
    {"function keys with Shift, Ctrl, Alt",
     {F(10, Shift), F(1, Ctrl), F(5, Ctrl), F(1, Alt), F(10, Alt)},
     {0, 0x5D, 0, 0x5E, 0, 0x62, 0, 0x68, 0, 0x71}},
    {"F12 with Shift, Ctrl, Alt",
     {F(12, Shift), F(12, Ctrl), F(12, Alt)},
     {0, 0x88, 0, 0x8A, 0, 0x8C}},
    {"function key with Alt and Ctrl", {F(2, Alt | Ctrl)}, {0, 0x69}},
    {"F11", {F(11)}, {0, 0x85}, "F11 toggles full screen"},
    {"F11 with Shift, Ctrl, Alt",
     {F(11, Shift), F(11, Ctrl), F(11, Alt)},
     {0, 0x87, 0, 0x89, 0, 0x8B},
     "F11 toggles full screen"},

    // Alt takes the key by its position on a US keyboard: Alt+N is 0 then the code of "1".
    {"Alt+N", {Typed("n", 'n', Alt)}, {0, 0x31}},
    {"Alt+Shift+N", {Typed("N", 'n', Alt | Shift)}, {0, 0x31}},
    {"Alt with letters across the rows",
     {Typed("q", 'q', Alt), Typed("p", 'p', Alt), Typed("a", 'a', Alt), Typed("l", 'l', Alt),
      Typed("z", 'z', Alt), Typed("m", 'm', Alt)},
     {0, 0x10, 0, 0x19, 0, 0x1E, 0, 0x26, 0, 0x2C, 0, 0x32}},
    {"Alt with digits, minus, equals",
     {Typed("1", '1', Alt), Typed("9", '9', Alt), Typed("0", '0', Alt), Typed("-", '-', Alt),
      Typed("=", '=', Alt)},
     {0, 0x78, 0, 0x80, 0, 0x81, 0, 0x82, 0, 0x83}},
    {"Alt with symbols",
     {Typed("[", '[', Alt), Typed(";", ';', Alt), Typed("/", '/', Alt), Typed("`", '`', Alt)},
     {0, 0x1A, 0, 0x27, 0, 0x35, 0, 0x29}},
    {"Alt with Esc, Enter, Tab, Backspace",
     {On(Key::Esc, Alt), On(Key::Enter, Alt), On(Key::Tab, Alt), On(Key::Backspace, Alt)},
     {0, 0x01, 0, 0x1C, 0, 0xA5, 0, 0x0E}},

    // Ctrl with a letter is its control character.
    {"Ctrl+A and Ctrl+C", {Typed("a", 'a', Ctrl), Typed("c", 'c', Ctrl)}, {1, 3}},
    {"Ctrl+2 is Ctrl+@", {Typed("2", '2', Ctrl)}, {0, 0x03}},

    // Text that arrives whole: a broken or overlong sequence gives no key and never takes the
    // byte after it along; an overlong Esc or "1" would be a command.
    {"text of several characters", {Arrives("ab")}, {'a', 'b'}},
    {"broken character before a digit",
     {Arrives("\xD0"
              "5")},
     {'5'}},
    {"broken characters between digits",
     {Arrives("1\xE2\x82"
              "2\xF0\x9F\x98"
              "3")},
     {'1', '2', '3'}},
    {"overlong Esc", {Arrives("\xC0\x9B"), Arrives("\xE0\x80\x9B")}, {}},
    {"overlong digit", {Arrives("\xC0\xB1"), Arrives("\xF0\x80\x80\xB1")}, {}},
    {"overlong Cyrillic letter", {Arrives("\xE0\x90\x90")}, {}},
    {"surrogate",
     {Arrives("\xED\xA0\x80"
              "4")},
     {'4'}},
    {"beyond U+10FFFF",
     {Arrives("\xF4\x90\x80\x80"
              "\xF7\xBF\xBF\xBF")},
     {}},
    {"continuation bytes alone",
     {Arrives("\x80\x9B\xBF"
              "6")},
     {'6'}},
};

std::vector<Expectation> WindowDelivers() {
    std::vector<Expectation> Rows;
    for (const Expectation &Row : PcKeys) {
        if (Row.WindowKeeps.empty()) {
            Rows.push_back(Row);
        }
    }
    return Rows;
}

void PrintTo(const Expectation &Row, std::ostream *Os) {
    *Os << Row.Name;
}

} // namespace pckeys
