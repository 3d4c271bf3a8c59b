// Many runs of polarcurve-render in one process: a file of command lines, each drawn exactly
// as a run of its own would draw it, with a manifest of what each did.
#pragma once

#include <string>
#include <vector>

// Splits a line into words as a POSIX shell does, with no expansion of any kind: blanks
// separate words; single quotes keep everything; double quotes keep everything but a
// backslash before $ ` " \; a backslash outside quotes keeps the next character; a word
// beginning with # starts a comment. False with a reason for an unclosed quote or a
// backslash at the end.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// Runs every line of `file` ("-": the standard input) that is neither empty nor a comment,
// in `jobs` worker processes (0: one per processor; those that cannot be started leave their
// lines to the others, or to this process), and prints the manifest on the standard output in
// the order of the lines: line number, first file written or "-", the exit status the line
// would have had alone, and the first line of its message, tab-separated, each field shown
// with Visible. A leading byte-order mark is skipped; a line holding a NUL is refused.
// Returns the highest of the lines' exit statuses.
int RunBatch(const std::string& file, int jobs);
