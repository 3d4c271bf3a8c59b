/*
 * Turns the words of a command line into a TOptions and throws a TUsageError at the first one it
 * cannot accept. ParseOptions walks the words, finds an entry in OptionTable by way of FindLong or
 * FindShort, and hands entry and value to Apply, which checks the value and stores it. Rules
 * between options wait until the last word is read, since either side may come first. Order does
 * matter to AddFigureWord, which gives a curve's options to the formula before them. NoteReadings
 * takes a filled TOptions and turns what CutOf and ReadingOf say of its inputs into warnings, or
 * into an error under --strict.
 */
#include "render/Options.h"

#include "platform/core/RunTime.h"
#include "render/HandOutTable.h"
#include "render/Messages.h"

namespace {

// Input and FigureWord each stand for a whole group of options; Apply tells the members apart by
// the entry's Field or its Long name.
enum class TOptionId {
    Input,
    Axes,
    NoAxes,
    Keep,
    Strict,
    Scale,
    From,
    Check,
    Output,
    Table,
    Measure,
    Animate,
    Frames,
    Seconds,
    Batch,
    Jobs,
    Help,
    Version,
    Figure,
    FigureWord,
    Columns,
    Decimals,
    Every,
};

// Long is kept without its dashes, and Short is 0 where there is no letter. Id picks the case in
// Apply, so a new id needs a case there.
struct TOptionEntry {
    const char* Long;
    char Short;
    bool TakesValue;
    TOptionId Id;
    // Set for Input entries, where Apply uses it to reach the member of Inputs; null for the
    // others, so it must not be followed there.
    TInputField Field = nullptr;
    // Named in full only: a figure's options came later than the abbreviations in use, which
    // they would otherwise make ambiguous.
    bool Whole = false;
};

// The inputs' options first, from their own table, then the rest.
const std::vector<TOptionEntry>& OptionTable() {
    // Built once, at the first call, and not changed afterwards: FindLong and FindShort return
    // references into it, which a growing vector would leave dangling.
    static const std::vector<TOptionEntry> table = [] {
        std::vector<TOptionEntry> entries;
        // The + 2 steps over the two dashes that key.Option begins with, so "--formula" is stored
        // as "formula". The pointer still points into the key's own text.
        for (const TInputKey& key : InputKeys)
            entries.push_back({key.Option + 2, key.Short, true, TOptionId::Input, key.Field});
        const std::vector<TOptionEntry> others = {
            {AxesKey.On + 2, 0, false, TOptionId::Axes},
            {AxesKey.Off + 2, 0, false, TOptionId::NoAxes},
            {"keep", 0, false, TOptionId::Keep},
            {"strict", 0, false, TOptionId::Strict},
            {"scale", 0, true, TOptionId::Scale},
            {"from", 0, true, TOptionId::From},
            {"check", 0, true, TOptionId::Check},
            {"output", 'o', true, TOptionId::Output},
            {"table", 0, true, TOptionId::Table},
            {"measure", 0, false, TOptionId::Measure},
            {"animate", 0, true, TOptionId::Animate},
            {"frames", 0, true, TOptionId::Frames},
            {"seconds", 0, true, TOptionId::Seconds},
            {"batch", 0, true, TOptionId::Batch},
            {"jobs", 'j', true, TOptionId::Jobs},
            {"help", 'h', false, TOptionId::Help},
            {"version", 'V', false, TOptionId::Version},
            {"figure", 0, false, TOptionId::Figure, nullptr, true},
            {"columns", 0, true, TOptionId::Columns, nullptr, true},
            {"decimals", 0, true, TOptionId::Decimals, nullptr, true},
            {"every", 0, true, TOptionId::Every, nullptr, true},
        };
        // These are Whole, so "--st" still means --strict although "standalone" begins with it
        // too. Both spellings of colour have an entry here, and Apply folds them into one.
        for (const char* name : {"size", "dpi", "line-width", "theme", "grid", "angles",
                                 "negative-r", "title", "label", "colour", "color", "dash"})
            entries.push_back({name, 0, true, TOptionId::FigureWord, nullptr, true});
        // Apart from the loop above because it takes no value.
        entries.push_back({"standalone", 0, false, TOptionId::FigureWord, nullptr, true});
        entries.insert(entries.end(), others.begin(), others.end());
        return entries;
    }();
    return table;
}

// A text as typed, between quotes, with what would not show as itself escaped.
std::string Quoted(const std::string& text) {
    // Escaping matters here because the text comes straight from the user: a newline in an
    // argument would otherwise split the error message.
    return "'" + Visible(text) + "'";
}

// The option a long name gives: the one it names whole, or the only one it begins.
const TOptionEntry& FindLong(const std::string& name) {
    // Collects the entries the name begins and decides after the loop. "--fra" leaves only
    // --frames, while "--fr" fits --from and --frames and is refused with both listed in the
    // table's order. An empty name, as in "--=x", begins every entry that can be shortened and so
    // ends as ambiguous.
    std::vector<const TOptionEntry*> candidates;
    for (const TOptionEntry& entry : OptionTable()) {
        // A full name wins at once, even if it also begins a longer one collected earlier. Whole
        // entries can be reached only here.
        if (name == entry.Long) return entry;
        if (!entry.Whole && std::string(entry.Long).rfind(name, 0) == 0)
            candidates.push_back(&entry);
    }
    if (candidates.size() == 1) return *candidates.front();
    if (candidates.empty()) throw TUsageError("unknown option " + Quoted("--" + name));
    std::string list;
    for (const TOptionEntry* entry : candidates)
        list += (list.empty() ? "" : ", ") + std::string("--") + entry->Long;
    throw TUsageError("option " + Quoted("--" + name) + " is ambiguous: " + list);
}

// Finds the option of one letter; word is the whole argument it stood in and serves only the hint.
// For "-version" the letter v is unknown, and the message becomes: unknown option '-v' in
// '-version'; did you mean --version?
const TOptionEntry& FindShort(char letter, const std::string& word) {
    for (const TOptionEntry& entry : OptionTable())
        if (entry.Short && entry.Short == letter) return entry;
    std::string message = "unknown option " + Quoted(std::string("-") + letter);
    // "-x1" is a long option with one dash too few.
    std::string asLong = word.substr(1);
    // Entries named in full only are left out of the hint, since they may be unknown to a run
    // without --figure.
    for (const TOptionEntry& entry : OptionTable())
        if (asLong == entry.Long && !entry.Whole)
            message += " in " + Quoted(word) + "; did you mean --" + entry.Long + "?";
    throw TUsageError(message);
}

// Gives the value for 0.1 to 600, both ends included, and nothing otherwise. The range test is
// written as a negated "inside", so that a NaN, which fails every comparison, is refused as well.
std::optional<double> SecondsOf(const std::string& text) {
    Extended value;
    if (!TextToFloat(text, value) || !(value >= 0.1L && value <= 600.0L)) return std::nullopt;
    return static_cast<double>(value);
}

// Gives the full long name even when the user typed an abbreviation or a single letter.
// AddFigureWord and CurveOption compare with full names, so they rely on this.
std::string NameOf(const TOptionEntry& entry) {
    return std::string("--") + entry.Long;
}

// Checks one option's value and stores it, throwing a TUsageError when it does not fit. Value is
// empty for an option that takes none. An option given twice overwrites its earlier value, except
// for --output, which adds a file, and the lists in Given and FigureWords, which keep both.
void Apply(const TOptionEntry& entry, const std::string& value, TOptions& options,
           int& otherOptions) {
    // Counts every option but --batch and -j, so that ParseOptions can refuse others beside
    // --batch without testing each member of TOptions.
    if (entry.Id != TOptionId::Batch && entry.Id != TOptionId::Jobs) ++otherOptions;
    switch (entry.Id) {
    case TOptionId::Input:
        if (auto refusal = RefusalOf(value))
            throw TUsageError(NameOf(entry) + " takes " + *refusal + ": " + Quoted(value));
        // The entry's pointer to member picks the box, so this one case serves every input. Given
        // remembers that the value was typed, which the value alone cannot tell when it equals the
        // default.
        options.Inputs.*entry.Field = value;
        options.Given.push_back(entry.Field);
        // Recorded even without --figure, because that option may still follow, or a file given to
        // --from may turn out to be a figure. The position among the words would be lost if this
        // waited.
        AddFigureWord(options.FigureWords, NameOf(entry), value);
        break;
    case TOptionId::Figure:
        options.Figure = true;
        break;
    case TOptionId::FigureWord:
        // One spelling is kept, so that a stored figure reads the same either way.
        // A switch is stored as "yes", so that every stored option has a value.
        AddFigureWord(options.FigureWords,
                      entry.Long == std::string("color") ? "--colour" : NameOf(entry),
                      entry.TakesValue ? value : "yes");
        // The plane's table takes --angles too.
        if (entry.Long == std::string("angles")) {
            // Checked here rather than with the figure's other words, because the table of a plane
            // uses the value as well.
            if (value != "pi" && value != "degrees")
                throw TUsageError("--angles takes pi|degrees, not " + Quoted(value));
            // Kept apart from FigureOnly, so that --angles without --figure is not refused as an
            // unknown option. ParseOptions has its own rule for it.
            options.Angles = value;
        } else if (options.FigureOnly.empty())
            options.FigureOnly = NameOf(entry);
        break;
    case TOptionId::Columns: {
        std::vector<std::string> names;
        std::string error;
        // Run here for its check alone: the names are dropped and the text is stored as typed, so
        // a wrong list is reported as a usage error.
        if (!ColumnsOf(value, names, error)) throw TUsageError(error);
        options.Columns = value;
        // Like FigureOnly, this holds the first option that needs a table, for the message in
        // ParseOptions.
        if (options.TableOnly.empty()) options.TableOnly = NameOf(entry);
        break;
    }
    case TOptionId::Decimals:
        options.Decimals = DecimalsOf(value);
        if (!options.Decimals)
            throw TUsageError("--decimals takes a whole number from 0 to " +
                              std::to_string(LargestDecimals) + ", not " + Quoted(value));
        if (options.TableOnly.empty()) options.TableOnly = NameOf(entry);
        break;
    case TOptionId::Every:
        options.Every = EveryOf(value);
        if (!options.Every)
            throw TUsageError("--every takes a whole number from 1 to " +
                              std::to_string(LargestEvery) + ", not " + Quoted(value));
        if (options.TableOnly.empty()) options.TableOnly = NameOf(entry);
        break;
    // Axes has three states: on, off and not given. RefusePlaneOptions needs the third, and when
    // both options are given the later one holds.
    case TOptionId::Axes:
        options.Axes = true;
        break;
    case TOptionId::NoAxes:
        options.Axes = false;
        break;
    case TOptionId::Keep:
        options.Keep = true;
        break;
    case TOptionId::Measure:
        options.Measure = true;
        break;
    case TOptionId::Strict:
        options.Strict = true;
        break;
    case TOptionId::Scale:
        options.Scale = ScaleOf(value);
        if (!options.Scale)
            throw TUsageError("--scale takes a whole number from 1 to 8, not " + Quoted(value));
        break;
    case TOptionId::From:
    case TOptionId::Check:
    case TOptionId::Output:
    case TOptionId::Table:
    case TOptionId::Animate:
        // An empty name is refused because the rest of the code takes an empty From, Check, Table
        // or Animate to mean that the option was not given.
        if (value.empty()) throw TUsageError(NameOf(entry) + " needs a file name, not ''");
        (entry.Id == TOptionId::From      ? options.From
         : entry.Id == TOptionId::Check   ? options.Check
         : entry.Id == TOptionId::Table   ? options.Table
         : entry.Id == TOptionId::Animate ? options.Animate
                                          : options.Outputs.emplace_back()) = value;
        break;
    case TOptionId::Frames:
        options.Frames = FramesOf(value);
        if (!options.Frames)
            throw TUsageError("--frames takes a whole number from 1 to " +
                              std::to_string(LargestFrames) + ", not " + Quoted(value));
        break;
    case TOptionId::Seconds:
        options.Seconds = SecondsOf(value);
        if (!options.Seconds)
            throw TUsageError("--seconds takes a number of seconds from 0.1 to 600, not " +
                              Quoted(value));
        break;
    case TOptionId::Batch:
        // As with the other files, an empty Batch means that there is no batch.
        if (value.empty()) throw TUsageError("--batch needs a file name, not ''");
        options.Batch = value;
        break;
    case TOptionId::Jobs:
        // Three digits at most and nothing but digits: std::stoi below can then neither throw nor
        // overflow. "007" passes as 7, while "-1" and "+2" are refused.
        if (value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos ||
            value.empty())
            throw TUsageError("-j takes a number of processes from 0 to 999, not " + Quoted(value));
        options.Jobs = std::stoi(value);
        break;
    case TOptionId::Help:
        options.Help = true;
        break;
    case TOptionId::Version:
        options.Version = true;
        break;
    }
}

} // namespace

// Tells the options that belong to one curve from those of the whole figure. "--color" need not be
// listed, since Apply has turned it into "--colour" by then.
bool CurveOption(const std::string& option) {
    for (const char* name : {"--t1", "--t2", "--segments", "--label", "--colour", "--dash"})
        if (option == name) return true;
    return false;
}

// Sorts the words by position. A formula opens a new curve, a curve option joins the latest one,
// and the rest is shared, including curve options that come before any formula. From "--dash dot
// -r A --label a -r B --title T" come Shared with dash and title, a first curve with formula A and
// label a, and a second with formula B.
void AddFigureWord(TFigureWords& words, const std::string& option, const std::string& value) {
    if (option == "--formula")
        words.Curves.push_back({{option, value}});
    else if (CurveOption(option) && !words.Curves.empty())
        words.Curves.back().push_back({option, value});
    else
        words.Shared.push_back({option, value});
}

// Compares pointers to members, so it asks which box was typed and not what it holds. A box given
// twice is listed twice, which does no harm here.
bool Given(const TOptions& options, TInputField field) {
    for (TInputField given : options.Given)
        if (given == field) return true;
    return false;
}

// Builds at most one note per input, in the order of InputKeys. From is the name of the file the
// inputs came from, or empty when there was none.
void NoteReadings(const TOptions& options, const std::string& from, TRun& run) {
    for (const TInputKey& key : InputKeys) {
        const std::string& text = options.Inputs.*key.Field;
        // CutOf is asked about every input and goes first; ReadingOf is asked only about number
        // boxes, and only when CutOf had nothing to say.
        auto reading = CutOf(text);
        std::string note;
        if (reading)
            note = std::string(key.Option) + " " + *reading;
        else if (key.Number && (reading = ReadingOf(text)))
            note = std::string(key.Option) + " '" + Visible(text) + "' " + *reading;
        else
            continue;
        // Without this a user would look on the command line for a text that came out of the file.
        if (!Given(options, key.Field) && !from.empty())
            note += " (stored in " + Visible(from) + ")";
        // The throw ends the loop, so --strict reports the first note only, whereas the warnings
        // cover every input.
        if (options.Strict) throw TUsageError(note + " (--strict)");
        run.Warn("polarcurve-render: " + note);
    }
}

// Reads a whole number from 1 to LargestFrames, digits only; signs, spaces and decimals give
// nothing.
std::optional<int> FramesOf(const std::string& text) {
    // Four characters at most keep the value to 9999, so the sum below cannot overflow. Refusing a
    // leading 0 rules out zero itself, and "010" with it.
    if (text.empty() || text.size() > 4 || text[0] == '0') return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > LargestFrames) return std::nullopt;
    return value;
}

// Names the first option in the chain that was given, even if several were. It returns quietly
// when there is none.
void RefusePlaneOptions(const TOptions& options) {
    const char* plane = !options.Animate.empty()   ? "--animate"
                        : options.Frames           ? "--frames"
                        : options.Seconds          ? "--seconds"
                        : options.Scale            ? "--scale"
                        : options.Axes.has_value() ? "--axes and --no-axes"
                        : options.Keep             ? "--keep"
                                                   : nullptr;
    if (plane) throw TUsageError(std::string(plane) + " goes with the plane, not a figure");
}

// Expects the arguments without the program's name, since a first word that is no option is
// refused. The result has passed the checks at the end unless --help or --version cut the reading
// short; with --batch it returns after the first few of them.
TOptions ParseOptions(const std::vector<std::string>& arguments) {
    TOptions options;
    int otherOptions = 0;
    for (size_t k = 0; k < arguments.size(); ++k) {
        const std::string& word = arguments[k];
        // Moves k on, so that the loop does not take the value for an option. The next word is
        // taken whatever it looks like: "--x1 -4" works, and "-o --strict" names a file
        // "--strict".
        auto nextValue = [&](const std::string& shown) {
            if (k + 1 >= arguments.size())
                throw TUsageError("option " + Quoted(shown) + " needs a value");
            return arguments[++k];
        };
        // There are no plain arguments, so "--" may only be the last word.
        if (word == "--") {
            if (k + 1 < arguments.size())
                throw TUsageError("unexpected argument " + Quoted(arguments[k + 1]));
            break;
        }
        // A lone "-" is refused here as an argument; as the value of -o it does not get this far,
        // because nextValue has already taken it.
        if (word.size() < 2 || word[0] != '-')
            throw TUsageError("unexpected argument " + Quoted(word));
        if (word[1] == '-') {
            // The first "=" splits the word, so a value may contain more of them: "--title=a=b"
            // gives title and "a=b". In "--scale=2" it stands at 7, and 7 - 2 is the length of
            // "scale". Without one, npos as the length takes the whole rest.
            size_t equals = word.find('=');
            std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
            const TOptionEntry& entry = FindLong(name);
            if (equals != std::string::npos) {
                if (!entry.TakesValue)
                    throw TUsageError("option " + Quoted(NameOf(entry)) + " takes no value");
                Apply(entry, word.substr(equals + 1), options, otherOptions);
            } else {
                // An option without a value must not call nextValue, which would swallow the next
                // word.
                Apply(entry, entry.TakesValue ? nextValue(NameOf(entry)) : "", options,
                      otherOptions);
            }
            // Help and version end the reading at once: later words are not looked at and the
            // checks below are skipped. A mistake in an earlier word has already thrown.
            if (options.Help || options.Version) return options;
            continue;
        }
        // Short options, several in one word while none takes a value.
        for (size_t at = 1; at < word.size(); ++at) {
            const TOptionEntry& entry = FindShort(word[at], word);
            // The rest of the word is the value, or the next word when nothing is left: "-n200"
            // and "-n 200" mean the same. An "=" is not dropped here, so "-o=a.png" names the file
            // "=a.png".
            if (entry.TakesValue) {
                std::string shown = std::string("-") + word[at];
                Apply(entry, at + 1 < word.size() ? word.substr(at + 1) : nextValue(shown), options,
                      otherOptions);
                // The rest of the word was the value, so its characters must not be read as
                // options.
                break;
            }
            Apply(entry, "", options, otherOptions);
            if (options.Help || options.Version) return options;
        }
    }
    // Only a figure knows them; whether this is one is known once every word is read (or, for
    // a file given to --from or --check, once the file is).
    if (!options.Figure && !options.FigureOnly.empty() && options.From.empty() &&
        options.Check.empty())
        throw TUsageError("unknown option " + Quoted(options.FigureOnly));
    // Each line of the batch file carries the options of its own run, so this returns before the
    // checks that ask for an output.
    if (!options.Batch.empty()) {
        if (otherOptions > 0)
            throw TUsageError("--batch takes its runs from the file: give only -j beside it");
        // After this Jobs has a value whenever Batch is set; 1 stands for a missing -j.
        options.Jobs = options.Jobs.value_or(1);
        return options;
    }
    // Tests whether -j was given, so "-j 0" without --batch is refused too.
    if (options.Jobs) throw TUsageError("-j goes with --batch");
    if (!options.From.empty() && !options.Check.empty())
        throw TUsageError("--from and --check take the inputs from one file each: give one");
    // Measure is left out because it asks for no file: it may stand beside --check, and it is
    // enough on its own in the next check but one.
    bool writes = !options.Outputs.empty() || !options.Table.empty() || !options.Animate.empty();
    if (!options.Check.empty() && writes)
        throw TUsageError("--check compares and writes nothing: leave out -o, --table and "
                          "--animate");
    if (options.Check.empty() && !writes && !options.Measure)
        throw TUsageError(
            options.Figure ? "no output: give -o FILE, --table FILE or --measure"
                           : "no output: give -o FILE, --table FILE, --animate FILE or --measure");
    // With --check they are let through, although --animate cannot be given there.
    if ((options.Frames || options.Seconds) && options.Animate.empty() && options.Check.empty())
        throw TUsageError("--frames and --seconds go with --animate");
    // Covers --figure on the command line only; when a file given to --from or --check holds a
    // figure, that is not known here.
    if (options.Figure) RefusePlaneOptions(options);
    // Options for a table need a table to act on: one being written, or whatever --check compares.
    if (options.Check.empty() && options.Table.empty()) {
        if (!options.TableOnly.empty()) throw TUsageError(options.TableOnly + " goes with --table");
        // With --from the file may hold a figure, for which --angles is right, so it is not
        // refused at this point.
        if (options.Angles && !options.Figure && options.From.empty())
            throw TUsageError("--angles goes with --table or --figure");
    }
    return options;
}

// The ranges and defaults are typed into the text, not taken from the constants. A change to
// LargestFrames, LargestDecimals or the limits in SecondsOf and Apply has to be repeated here.
std::string HelpText() {
    // Neighbouring literals join into one string, so each line needs its own \n; one without it
    // runs on into the next, as the last sentence does.
    return std::string(
        "Usage: polarcurve-render [options] -o FILE\n"
        "Runs the Draw command of polarcurve with no display and writes the plane's picture.\n"
        "Each text goes into its box exactly as if typed there.\n"
        "\n"
        "  -r, --formula TEXT   r as a formula of t           (default 3*sin(6*t))\n"
        "      --x1 TEXT        left end of the x window       (default -4)\n"
        "      --x2 TEXT        right end of the x window      (default 4)\n"
        "      --y1 TEXT        bottom of the y window         (default -4)\n"
        "      --y2 TEXT        top of the y window            (default 4)\n"
        "      --t1 TEXT        first t                        (default 0)\n"
        "      --t2 TEXT        last t                         (default 6.28)\n"
        "  -n, --segments TEXT  number of segments             (default 500)\n"
        "      --axes           check Show Axes                (default)\n"
        "      --no-axes        leave Show Axes unchecked\n"
        "      --keep           on an error, still write the plane as the window shows it\n"
        "      --strict         a number box that reads its text otherwise than it shows\n"
        "                       (\"2*pi\" is read as 2) is an error, not a note on stderr\n"
        "      --scale N        enlarge each pixel to N x N, 1 to 8 (default 1)\n"
        "      --from FILE      take every input from a file this program wrote (any of\n"
        "                       its formats);\n"
        "                       options given as well override it\n"
        "      --check FILE     draw again from the inputs stored in FILE and compare (the\n"
        "                       pixels of a PNG, BMP or every GIF frame, the bytes of an SVG,\n"
        "                       PDF or table): exit 0 when nothing differs, 1 when it does\n"
        "  -o, --output FILE    the plane as .png (8-bit indexed, the plane's 256 colours),\n"
        "                       .bmp, .svg or .pdf (vectors: the curve through the exact\n"
        "                       points); \"-\" writes PNG to the standard output; may be\n"
        "                       given more than once\n"
        "      --table FILE     every sample as CSV (i,t,r,x,y,col,row,status), also when\n"
        "                       the formula fails at a sample; \"-\" for the standard output\n"
        "      --columns LIST   a table to hand out: the columns kept, in this order (t,r,x)\n"
        "      --decimals N     its numbers with N decimals, 0 to 17, rounded half to even\n"
        "                       (default: the shortest that reads back, never 1e-05)\n"
        "      --every K        every K-th sample from the first, and the last\n"
        "      --angles A       pi (t in radians) or degrees (t in degrees, column t_deg);\n"
        "                       a table named .md is Markdown, .tex a LaTeX tabular\n"
        "      --measure        print the area r sweeps (1/2 the integral of r^2 dt) and the\n"
        "                       arc length over t1 ... t2, each with an error bound (goal\n"
        "                       1e-12 relative); also as # lines in --table\n"
        "      --animate FILE   a looping GIF of the curve being traced\n"
        "      --frames N       its number of frames, 1 to 1000 (default: the number of\n"
        "                       segments, at most 100)\n"
        "      --seconds S      how long it runs, 0.1 to 600 (default 4; the last frame\n"
        "                       is held 2 s longer)\n"
        "      --batch FILE     many runs in one process: each line of FILE (\"-\": the\n"
        "                       standard input) holds the options of one run, quoted as in\n"
        "                       a shell; a manifest line per run goes to the standard output\n"
        "  -j, --jobs N         with --batch: N worker processes (0: one per processor); the\n"
        "                       lines then run at the same time, so none may read a file\n"
        "                       another line writes\n"
        "      --figure         a figure to hand out instead of the plane (below)\n"
        "  -h, --help           this text\n"
        "  -V, --version        the program's version\n"
        "\n"
        "The formula: numbers with a decimal point or comma and no exponent (2.5, 2,5), t,\n"
        "pi, the operators + - * / ^ and parentheses, a unary minus, and the functions sin\n"
        "cos tan arctan arcsin arccos exp ln sqr (square) sqrt abs fa (factorial), in either\n"
        "case. No spaces, and * always written: 3*sin(6*t), not 3 sin 6t. ^ groups from the\n"
        "left (2^3^2 is 64); a function binds tightest (sin(t)^2 is (sin t)^2). The letters\n"
        "k n r s x y z read 0. See the manual page polarcurve-render(1) for more.\n"
        "\n"
        "Draw samples t = t1, t1 + step, ... with step = (t2 - t1) / segments while t is at\n"
        "most t2 + step, so the last sample may lie up to one step past t2 (a formula defined\n"
        "only up to t2 can fail there). At most 801 points are drawn; a range that needs more\n"
        "ends with the box \"Příliš mnoho bodů (nejvýše 801)\".\n"
        "\n"
        "A figure: polarcurve-render --figure [OPTIONS] [-r FORMULA [CURVE OPTIONS]]... -o FILE\n"
        "writes .png (RGBA), .svg, .pdf or .tex, and --table FILE its samples; the file keeps\n"
        "its options for --from and --check. Numbers are read strictly; t and the window take\n"
        "formulas without t (2*pi). Curve options before the first -r hold for every curve:\n"
        "      --t1, --t2 TEXT  the t range                    (default 0 and 2*pi)\n"
        "  -n, --segments N     segments, 1 to 1000000         (default 1000)\n"
        "      --label TEXT     its name in the legend\n"
        "      --colour C       #RRGGBB[AA] or black orange skyblue bluishgreen yellow blue\n"
        "                       vermillion reddishpurple white grey (also --color)\n"
        "      --dash D         solid, dash, dot, dashdot, or on,off lengths (4,2)\n"
        "  and for the whole figure:\n"
        "      --size WxH       12cm (default), 16x9cm, 4in, 340pt, 1200x900px, ...\n"
        "      --dpi N          the PNG's resolution, 36 to 2400 (default 300)\n"
        "      --line-width PT  the curves' width, 0.05 to 20 (default 1)\n"
        "      --theme T        light, dark or transparent\n"
        "      --grid G         polar, cartesian or none\n"
        "      --angles A       pi or degrees\n"
        "      --negative-r N   where r < 0: draw, dashed or omit\n"
        "      --title TEXT     above the plot\n"
        "      --x1 --x2 --y1 --y2  the window, all four or none (default: fits the curves)\n"
        "\n"
        "A figure as .tex is a pgfplots picture for a LaTeX document to \\input (it loads\n"
        "pgfplots and its polar library): a polar axis in radians, a cartesian or a hidden\n"
        "axis as --grid says, each curve's samples to a hundredth of a pixel at 1200 dpi\n"
        "(those a line past them runs that near to left out).\n"
        "      --standalone     make it a whole document for pdflatex instead\n"
        "\n"
        "Exit status: 0 picture written (or --check: equal), 1 Draw ended with a message or\n"
        "a fault (or --check: pixels differ), 2 usage error, 3 a file cannot be read or "
        "written.\n");
}
