// The terminal's escape sequences that the driver writes of its own and the answers it reads,
// in one table: the questions asked at open and what their answers hold, the screen's clears
// and cursor moves around the pictures, and the framing of kitty's and sixel's pictures. What
// the terminfo description gives (terminfo.h) is not here: it is the terminal's own.
#pragma once

namespace terminal::escapes {

// The framing every sequence here is built of.
inline constexpr char ControlSequence[] = "\x1b[";   // CSI
inline constexpr char StringTerminator[] = "\x1b\\"; // ST, the end of an APC or DCS string
inline constexpr char CursorPosition = 'H';          // CSI row ; column H, both from 1
inline constexpr char ParameterSeparator = ';';

// The questions asked at open, in the order they are asked, each with the answer it draws.
//
// kitty's graphics query: a one-pixel image that is only checked, never stored (a=q), with an
// id kitty puts in its answer, an APC string: Esc _ G keys ; message Esc backslash, where the
// keys hold the id and the message is OK or an error.
inline constexpr char KittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr char KittyQueryId[] = "i=31";
inline constexpr char StringAnswer = '_';  // the APC introducer of kitty's answer
inline constexpr char KittyGraphics = 'G'; // the first byte of the string
inline constexpr char KittyAnswerOk[] = "OK";
// XTSMGRAPHICS, the sixel limits: CSI ? 2 ; 1 S, answered by CSI ? 2 ; status ; width ; height S,
// the status 0 when the size is given.
inline constexpr char SixelLimitsQuery[] = "\x1b[?2;1S";
inline constexpr char GraphicsAnswer = 'S';
inline constexpr long SixelGeometryItem = 2;
inline constexpr long GraphicsAnswerSuccess = 0;
// The cell size and the text area's size in pixels, answered by CSI 6 ; height ; width t and
// CSI 4 ; height ; width t.
inline constexpr char CellSizeQuery[] = "\x1b[16t";
inline constexpr char TextAreaQuery[] = "\x1b[14t";
inline constexpr char WindowReport = 't';
inline constexpr long CellSizeReport = 6;
inline constexpr long TextAreaReport = 4;
// The primary device attributes, asked last: every terminal answers them, in order, with
// CSI ? class ; attributes c, attribute 4 where it shows sixel pictures.
inline constexpr char AttributesQuery[] = "\x1b[c";
inline constexpr char PrivateParameters = '?';
inline constexpr char AttributesAnswer = 'c';
inline constexpr long SixelAttribute = 4;

// The screen around the pictures: its attributes reset, with a black background, and erased.
inline constexpr char ResetAttributes[] = "\x1b[0m";
inline constexpr char ResetOnBlack[] = "\x1b[0;40m";
inline constexpr char EraseScreen[] = "\x1b[2J";

// A kitty graphics command: APC G keys ; payload ST; and the keys that delete an image by its
// id (the id follows), quietly.
inline constexpr char KittyCommand[] = "\x1b_G";
inline constexpr char KittyDeleteImage[] = "a=d,d=I,i=";
inline constexpr char KittyQuiet[] = "q=2";

// A sixel picture: DCS 0 ; 1 q (the pixels it does not draw left as they are), then the raster
// attributes, a 1:1 aspect with the width and height following; it ends with ST.
inline constexpr char SixelStart[] = "\x1bP0;1q";
inline constexpr char SixelRasterAttributes[] = "\"1;1;";

} // namespace terminal::escapes
