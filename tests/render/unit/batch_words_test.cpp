// Batch lines split into words as a POSIX shell splits them, with no expansion.
#include "render/Batch.h"

#include <gtest/gtest.h>

namespace {

// One shell-like line and the words it must give, in order; an empty string in Words is an
// argument in its own right, as '' gives one.
struct WordsRow {
    const char* Line;
    std::vector<std::string> Words;
};

TEST(SplitWords, AsAShellSplitsWithoutExpanding) {
    // Inside double quotes a backslash goes away before a quote, a backslash or a dollar sign but
    // stays before e, while single quotes keep it as it is. Quoted pieces that touch join into one
    // word.
    const WordsRow rows[] = {
        {"-r t -o a.png", {"-r", "t", "-o", "a.png"}},
        {"  -r\t'3*sin(6*t)'   ", {"-r", "3*sin(6*t)"}},
        {"-r '' --x1 \"\"", {"-r", "", "--x1", ""}},
        {"-o 'my rose.png'", {"-o", "my rose.png"}},
        {"-o my\\ rose.png", {"-o", "my rose.png"}},
        {"\"a\\\"b\\\\c\\$d\\e\"", {"a\"b\\c$d\\e"}},
        {"'a\\b'\"c\"d", {"a\\bcd"}},
        {"-o $HOME/x.png ~/y.png *.png", {"-o", "$HOME/x.png", "~/y.png", "*.png"}},
        {"-r t # a comment", {"-r", "t"}},
        {"-r a#b", {"-r", "a#b"}},
        {"", {}},
    };
    for (const WordsRow& row : rows) {
        std::vector<std::string> words;
        std::string error;
        ASSERT_TRUE(SplitWords(row.Line, words, error)) << row.Line << ": " << error;
        EXPECT_EQ(words, row.Words) << row.Line;
    }
}

TEST(SplitWords, UnclosedQuotesAndATrailingBackslashAreRefused) {
    // In the last line the backslash escapes the second quote, so the first is still open at the
    // end.
    for (const char* line : {"-r 'sin(t)", "-r \"t", "-o a.png\\", "-r \"a\\\""}) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(SplitWords(line, words, error)) << line;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
