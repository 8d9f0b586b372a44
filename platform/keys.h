// Key codes as the PC keyboard delivered them: an ordinary key is its character, an extended
// key is a zero followed by one of the scan codes below. Shared by the drivers that decode a
// real keyboard.
#pragma once

#include <cstdint>

namespace keys {

constexpr std::uint8_t Extended = 0;

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Esc = 27;

// Scan codes that follow the zero of an extended key.
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PgUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PgDn = 0x51;
constexpr std::uint8_t Ins = 0x52;
constexpr std::uint8_t Del = 0x53;

constexpr std::uint8_t CtrlLeft = 0x73;
constexpr std::uint8_t CtrlRight = 0x74;
constexpr std::uint8_t CtrlEnd = 0x75;
constexpr std::uint8_t CtrlPgDn = 0x76;
constexpr std::uint8_t CtrlHome = 0x77;
constexpr std::uint8_t CtrlPgUp = 0x84;

constexpr std::uint8_t F11 = 0x85;
constexpr std::uint8_t F12 = 0x86;

// The one modifier a PC key code carries. With several held, Alt goes before Ctrl before
// Shift, as the BIOS had it.
enum class Modifier { None, Shift, Ctrl, Alt };

constexpr Modifier Strongest(bool WithShift, bool WithCtrl, bool WithAlt) {
    return WithAlt     ? Modifier::Alt
           : WithCtrl  ? Modifier::Ctrl
           : WithShift ? Modifier::Shift
                       : Modifier::None;
}

// Alt with a letter, digit, '-' or '='; codes follow the key's position on a US keyboard, so
// the letter is the one printed on that key. 0 means "no code".
constexpr std::uint8_t Alt(char C) {
    constexpr const char *Rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr std::uint8_t RowStart[] = {0x10, 0x1E, 0x2C};
    if (C >= 'A' && C <= 'Z') {
        C = static_cast<char>(C - 'A' + 'a');
    }
    for (int Row = 0; Row < 3; ++Row) {
        for (int I = 0; Rows[Row][I] != '\0'; ++I) {
            if (Rows[Row][I] == C) {
                return static_cast<std::uint8_t>(RowStart[Row] + I);
            }
        }
    }
    if (C >= '1' && C <= '9') {
        return static_cast<std::uint8_t>(0x78 + (C - '1'));
    }
    if (C == '0') {
        return 0x81;
    }
    if (C == '-') {
        return 0x82;
    }
    if (C == '=') {
        return 0x83;
    }
    return 0;
}

static_assert(Alt('n') == 0x31 && Alt('m') == 0x32 && Alt('q') == 0x10 && Alt('a') == 0x1E);

// Codes that terminals also deliver: cursor and editing keys with Ctrl or Alt (with Shift they
// give their plain codes), F11 and F12 with a modifier, and Alt with keys that have no letter.
constexpr std::uint8_t CtrlUp = 0x8D;
constexpr std::uint8_t CtrlDown = 0x91;
constexpr std::uint8_t CtrlIns = 0x92;
constexpr std::uint8_t CtrlDel = 0x93;
constexpr std::uint8_t AltHome = 0x97;
constexpr std::uint8_t AltUp = 0x98;
constexpr std::uint8_t AltPgUp = 0x99;
constexpr std::uint8_t AltLeft = 0x9B;
constexpr std::uint8_t AltRight = 0x9D;
constexpr std::uint8_t AltEnd = 0x9F;
constexpr std::uint8_t AltDown = 0xA0;
constexpr std::uint8_t AltPgDn = 0xA1;
constexpr std::uint8_t AltIns = 0xA2;
constexpr std::uint8_t AltDel = 0xA3;
constexpr std::uint8_t ShiftF11 = 0x87;
constexpr std::uint8_t ShiftF12 = 0x88;
constexpr std::uint8_t CtrlF11 = 0x89;
constexpr std::uint8_t CtrlF12 = 0x8A;
constexpr std::uint8_t AltF11 = 0x8B;
constexpr std::uint8_t AltF12 = 0x8C;
constexpr std::uint8_t ShiftTab = 0x0F;
// Ctrl+2 (Ctrl+@), whose character would be a zero.
constexpr std::uint8_t CtrlAt = 0x03;
constexpr std::uint8_t AltEsc = 0x01;
constexpr std::uint8_t AltBackspace = 0x0E;
constexpr std::uint8_t AltEnter = 0x1C;
constexpr std::uint8_t AltTab = 0xA5;

// The cursor and editing keys. Shift leaves them as they are; Ctrl and Alt give codes of their
// own, where the PC had them (0 means "no code").
enum class Cursor { Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del };

constexpr std::uint8_t Code(Cursor Key, Modifier With) {
    // Per key: plain, Ctrl, Alt.
    constexpr std::uint8_t Codes[][3] = {
        {Home, CtrlHome, AltHome}, {Up, CtrlUp, AltUp},          {PgUp, CtrlPgUp, AltPgUp},
        {Left, CtrlLeft, AltLeft}, {Right, CtrlRight, AltRight}, {End, CtrlEnd, AltEnd},
        {Down, CtrlDown, AltDown}, {PgDn, CtrlPgDn, AltPgDn},    {Ins, CtrlIns, AltIns},
        {Del, CtrlDel, AltDel},
    };
    const auto &OfKey = Codes[static_cast<int>(Key)];
    switch (With) {
    case Modifier::None:
    case Modifier::Shift:
        return OfKey[0];
    case Modifier::Ctrl:
        return OfKey[1];
    case Modifier::Alt:
        return OfKey[2];
    }
    return 0;
}

// F1..F12 (n = 1..12), plain or with a modifier; 0 means "no code".
constexpr std::uint8_t Function(int N, Modifier With = Modifier::None) {
    if (N == 11 || N == 12) {
        constexpr std::uint8_t Codes[][4] = {{F11, ShiftF11, CtrlF11, AltF11},
                                             {F12, ShiftF12, CtrlF12, AltF12}};
        return Codes[N - 11][static_cast<int>(With)];
    }
    if (N < 1 || N > 10) {
        return 0;
    }
    constexpr std::uint8_t First[] = {0x3B, 0x54, 0x5E, 0x68};
    return static_cast<std::uint8_t>(First[static_cast<int>(With)] + N - 1);
}

static_assert(Function(1) == 0x3B && Function(10) == 0x44 && Function(10, Modifier::Alt) == 0x71);
static_assert(Function(1, Modifier::Shift) == 0x54 && Function(12, Modifier::Ctrl) == CtrlF12);
static_assert(Code(Cursor::Up, Modifier::Ctrl) == CtrlUp &&
              Code(Cursor::Del, Modifier::Shift) == Del);

// Alt with one of [ ] ; ' ` \ , . / ; 0 means "no code".
constexpr std::uint8_t AltSymbol(char C) {
    constexpr char Symbols[] = "[];'`\\,./";
    constexpr std::uint8_t Codes[] = {0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35};
    for (int I = 0; Symbols[I] != '\0'; ++I) {
        if (Symbols[I] == C) {
            return Codes[I];
        }
    }
    return 0;
}

static_assert(AltSymbol('[') == 0x1A && AltSymbol('/') == 0x35 && AltSymbol('a') == 0);

} // namespace keys
