// What polarcurve-render prints: messages that quote what a user typed, and the writing of the
// standard streams, so that no text can cut a line short, start a new one or hide in it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `text` with everything a terminal or a reader of the manifest would not see as itself
// written as an escape: \t \n \r, other control bytes and bytes that are not UTF-8 as \xHH,
// and characters that show nothing or reorder the line (a byte-order mark, zero-width and
// bidirectional controls, line separators, ...) as \u{HHHH}. A backslash stays itself, so
// that a text shown twice is shown the same: Visible(Visible(x)) == Visible(x).
std::string Visible(std::string_view text);

// The same, line by line: the newlines between lines stay.
std::string VisibleLines(std::string_view text);

// Writes the whole of `text` (NUL bytes included). A failure on the standard output is kept
// for CloseStandardOutput to report.
void Print(std::FILE* stream, std::string_view text);
void Flush(std::FILE* stream);

// Flushes and closes the standard output; false with the reason when anything written to it
// was lost.
bool CloseStandardOutput(std::string& reason);

// A line made by snprintf: for messages of numbers, at most 511 bytes.
template <class... Values> std::string Format(const char* format, Values... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}
