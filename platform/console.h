// The text console: what the program writes before the graphics screen opens, and the line
// it waits for. Keys, once the screen is open, come from the graphics kernel (graph::ReadKey).
//
// A standard input that fails (rather than ends) ends the run at once with a message and exit
// code 1; a standard output that cannot be written is said at the end of the run, which then
// ends with exit code 1.
#pragma once

#include <string_view>

void ClearTextScreen();

// Writes a text held in code page 866, converted to the console's character set, and a line
// end.
void WriteTextLine(std::string_view Cp866Text);

// Writes bytes as they are: text that needs no conversion (ASCII, a host path).
void WriteText(std::string_view Text);

// Sends what has been written to the console now, as a wait for a line does first.
void FlushText();

// Waits for a line end and drops the line; end of input counts as a line end.
void ReadTextLine();
