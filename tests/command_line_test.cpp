// The command line parser on a table of argument vectors: operands, "-",
// "--", the options and what wins when several are given.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"

namespace {

using action = kuti::command_line::action;

// One row of the tables below. The field what decides which of the others carry meaning: a row
// that spells fills inputs, a row that is a usage error fills bad_option, and a row that asks for
// help or the version leaves both empty.
struct parse_case {
    const char* name;
    // The arguments alone, without the program's name in front: {"-"} is a single operand, and {}
    // is a run with none. The pointers go to string literals, which live as long as the program,
    // so copies of a row stay valid.
    std::vector<const char*> arguments;
    action what;
    std::vector<std::string> inputs;  // when spelling
    // Compared in every row, so it has to be "" wherever no usage error is expected. Otherwise it
    // is the whole argument as typed, such as "-nb" or "--=2", not just the letter or name in it.
    std::string bad_option;           // for a usage error
};

// GoogleTest finds this overload by the type of its argument, so it has to stay in the namespace
// of parse_case. A failure then shows the row's name instead of the bytes of the struct.
void PrintTo(const parse_case& c, std::ostream* os)
{
    *os << c.name;
}

// Turns a row's name into the last part of the test's name. GoogleTest takes only letters, digits
// and underscores there and no name twice within one instantiation, so a new row needs a name that
// keeps to both.
std::string name_of(const ::testing::TestParamInfo<parse_case>& param)
{
    return param.param.name;
}

// Holds no state of its own; it ties the rows to the test body. The four instantiations below
// share it, and their prefixes keep equal row names in different tables apart.
class CommandLine : public ::testing::TestWithParam<parse_case> {};

// Runs once for each row of the four tables. The action is compared first, and since these are
// EXPECT checks, a wrong action doesn't hide what the parser left in the other fields.
TEST_P(CommandLine, Parses)
{
    const parse_case& c = GetParam();
    const kuti::command_line line = kuti::parse_command_line(c.arguments);
    EXPECT_EQ(line.what, c.what);
    // Checked whatever the action is, so a run that spells or shows help must also leave
    // bad_option empty. For {"a", "-x", "b"} it must be "-x", the refused argument and not its
    // neighbours.
    EXPECT_EQ(line.bad_option, c.bad_option);
    // Only a run that spells reads anything.
    if (c.what == action::spell)
        EXPECT_EQ(line.inputs, c.inputs);
    else
        EXPECT_TRUE(line.inputs.empty());
}

// Operands, and standard input where none is named.
INSTANTIATE_TEST_SUITE_P(
    Operands, CommandLine,
    ::testing::Values(
        parse_case{"nothing_reads_standard_input", {}, action::spell, {"-"}, ""},
        parse_case{"dash_is_standard_input", {"-"}, action::spell, {"-"}, ""},
        parse_case{"files_in_order", {"b.txt", "a.txt"}, action::spell, {"b.txt", "a.txt"}, ""},
        parse_case{"dash_between_and_twice",
                   {"a", "-", "b", "-"},
                   action::spell,
                   {"a", "-", "b", "-"},
                   ""},
        parse_case{"same_file_twice", {"a", "a"}, action::spell, {"a", "a"}, ""},
        parse_case{"empty_name_is_a_file", {""}, action::spell, {""}, ""},
        parse_case{"names_with_dashes_inside", {"a-b", "x--"}, action::spell, {"a-b", "x--"}, ""}),
    name_of);

// "--" ends the options: whatever follows is a file, "-" still standard input.
INSTANTIATE_TEST_SUITE_P(
    EndOfOptions, CommandLine,
    ::testing::Values(
        parse_case{"alone_reads_standard_input", {"--"}, action::spell, {"-"}, ""},
        parse_case{"option_like_names",
                   {"--", "-x", "--help", "--version"},
                   action::spell,
                   {"-x", "--help", "--version"},
                   ""},
        parse_case{"second_one_is_a_file", {"--", "--"}, action::spell, {"--"}, ""},
        parse_case{"files_on_both_sides", {"a", "--", "-b"}, action::spell, {"a", "-b"}, ""},
        parse_case{"dash_after_it", {"--", "-"}, action::spell, {"-"}, ""}),
    name_of);

// The options, anywhere before "--", long ones cut to any start of their
// name that is theirs alone; the first of them decides.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        parse_case{"help", {"--help"}, action::show_help, {}, ""},
        parse_case{"short_help", {"-h"}, action::show_help, {}, ""},
        parse_case{"version", {"--version"}, action::show_version, {}, ""},
        parse_case{"help_cut_short", {"--he"}, action::show_help, {}, ""},
        parse_case{"help_cut_to_one_letter", {"--h"}, action::show_help, {}, ""},
        parse_case{"version_cut_short", {"--vers"}, action::show_version, {}, ""},
        parse_case{"short_help_after_files", {"a", "-h", "b"}, action::show_help, {}, ""},
        parse_case{"help_after_files", {"a", "-", "--help"}, action::show_help, {}, ""},
        parse_case{"help_before_version", {"--help", "--version"}, action::show_help, {}, ""},
        parse_case{"version_before_help", {"--version", "--help"}, action::show_version, {}, ""},
        parse_case{"help_before_unknown", {"--help", "-x"}, action::show_help, {}, ""},
        parse_case{"unknown_before_help", {"-x", "--help"}, action::usage_error, {}, "-x"},
        parse_case{"help_before_end_of_options", {"--help", "--", "a"}, action::show_help, {}, ""},
        parse_case{"version_after_end_of_options_is_a_file",
                   {"--", "--version"},
                   action::spell,
                   {"--version"},
                   ""}),
    name_of);

// Anything else that starts with '-' is refused, named as it was given.
INSTANTIATE_TEST_SUITE_P(
    UnknownOptions, CommandLine,
    ::testing::Values(
        parse_case{"short", {"-x"}, action::usage_error, {}, "-x"},
        parse_case{"short_cluster", {"-nb"}, action::usage_error, {}, "-nb"},
        parse_case{"long", {"--bogus"}, action::usage_error, {}, "--bogus"},
        parse_case{"after_a_file", {"a", "-x", "b"}, action::usage_error, {}, "-x"},
        parse_case{"first_of_two", {"--one", "--two"}, action::usage_error, {}, "--one"},
        parse_case{"longer_than_an_option", {"--helpme"}, action::usage_error, {}, "--helpme"},
        parse_case{"start_of_no_option", {"--x"}, action::usage_error, {}, "--x"},
        parse_case{"empty_name_with_a_value", {"--=2"}, action::usage_error, {}, "--=2"},
        parse_case{"short_help_with_more", {"-hx"}, action::usage_error, {}, "-hx"},
        parse_case{"upper_case_help", {"-H"}, action::usage_error, {}, "-H"},
        parse_case{"three_dashes", {"---"}, action::usage_error, {}, "---"},
        parse_case{"negative_number", {"-5"}, action::usage_error, {}, "-5"}),
    name_of);

// Fixes the whole text for an unknown option, both lines and the last line feed. The other tests
// of unknown options compare only the parsed fields or put odd bytes in the name.
TEST(CommandLineTexts, UsageErrorNamesTheOptionAndPointsToHelp)
{
    const char* const arguments[] = {"--bogus"};
    EXPECT_EQ(kuti::usage_error_text(kuti::parse_command_line(arguments)),
              "kuti: unrecognized option '--bogus'\n"
              "Try 'kuti --help' for more information.\n");
}

// A value given to an option that takes none is refused with the option's
// whole name, however it was cut, as getopt_long does.
TEST(CommandLineTexts, ValueForAnOptionWithoutOneIsRefused)
{
    // Whole names and cut ones, with values and with an empty one: "--v=" is refused too, so it is
    // the '=' that counts as giving a value, not the length of what follows it.
    for (const char* const argument : {"--help=all", "--he=all", "--version=2", "--v="}) {
        SCOPED_TRACE(argument);
        // The operand after the option shows that the refusal drops files as well: "a" must not
        // turn up in inputs.
        const char* const arguments[] = {argument, "a"};
        const kuti::command_line line = kuti::parse_command_line(arguments);
        EXPECT_EQ(line.what, action::usage_error);
        EXPECT_TRUE(line.inputs.empty());
        // The character after the two dashes is enough to tell the four arguments apart: 'h'
        // begins both forms of help, and the other two are forms of version. An argument for
        // another option added to the list would need another way to choose.
        const std::string option = argument[2] == 'h' ? "--help" : "--version";
        EXPECT_EQ(kuti::usage_error_text(line), "kuti: option '" + option +
                                                    "' doesn't allow an argument\n"
                                                    "Try 'kuti --help' for more information.\n");
    }
}

// The usage text names -h beside --help and says long options may be cut.
TEST(CommandLineTexts, UsageNamesShortHelpAndCutOptions)
{
    // The text sought includes the spaces around the names, so a mention of --help in running
    // text, without "-h, " before it, doesn't satisfy the check.
    const std::string usage = kuti::usage_text();
    EXPECT_NE(usage.find("  -h, --help "), std::string::npos) << usage;
    EXPECT_NE(usage.find("cut short"), std::string::npos) << usage;
}

// Matching a long option as getopt_long does, on tables where starts are
// shared: the exact name first, else the one name it starts; several are
// ambiguous, none or an empty name unknown.
struct match_case {
    // One call of the matcher on a table of its own, apart from the options the program has. Names
    // and the given text carry no leading dashes here, unlike the arguments in the other tables.
    const char* name;
    std::vector<std::string_view> names;
    std::string_view given;
    // Positions in names, counted from 0 and in the table's order. One entry is a match, several
    // mean the text is ambiguous, and none means it is unknown. For "he" in {"help", "hex",
    // "threads"} it is {0, 1}.
    std::vector<std::size_t> options;
};

void PrintTo(const match_case& c, std::ostream* os)
{
    *os << c.name;
}

class LongOptionMatch : public ::testing::TestWithParam<match_case> {};

// The vectors are compared element by element, so the order of the positions counts as well as
// which they are: {1, 0} would fail where {0, 1} is expected.
TEST_P(LongOptionMatch, FindsTheOptionsItCouldMean)
{
    const match_case& c = GetParam();
    EXPECT_EQ(kuti::match_long_option(c.given, c.names).options, c.options);
}

// The pair "in" and "input" shows why an exact name has to win: "in" starts both, yet only {0} is
// right, or the shorter option could never be given. With "inp" just the longer one is left, {1}.
INSTANTIATE_TEST_SUITE_P(
    Tables, LongOptionMatch,
    ::testing::Values(match_case{"exact", {"help", "hex", "threads"}, "threads", {2}},
                      match_case{"unique_start", {"help", "hex", "threads"}, "hel", {0}},
                      match_case{"one_letter", {"help", "hex", "threads"}, "t", {2}},
                      match_case{"shared_start", {"help", "hex", "threads"}, "he", {0, 1}},
                      match_case{"shared_by_all", {"help", "hex", "hold"}, "h", {0, 1, 2}},
                      match_case{"exact_before_longer", {"in", "input"}, "in", {0}},
                      match_case{"longer_one_cut", {"in", "input"}, "inp", {1}},
                      match_case{"no_such_start", {"help", "hex"}, "x", {}},
                      match_case{"longer_than_every_name", {"help", "hex"}, "helpful", {}},
                      match_case{"empty", {"help"}, "", {}},
                      match_case{"case_matters", {"help"}, "HELP", {}}),
    [](const ::testing::TestParamInfo<match_case>& param) {
        // name_of takes rows of parse_case only, so each other row type brings its own function
        // for the test's name, under the same limits on characters and repeats.
        return std::string(param.param.name);
    });

// The line is filled in by hand rather than parsed, since --help, --version and --threads begin
// with different letters and no cut of them is shared. This reaches the message without a real
// pair of options that clash.
TEST(CommandLineTexts, AmbiguousOptionListsWhatItCouldMean)
{
    kuti::command_line line;
    line.what = action::usage_error;
    line.problem = kuti::command_line::usage_problem::ambiguous_option;
    line.bad_option = "--he";
    // Written with their dashes, as the message shows them, and listed there in this order, each
    // in quotes of its own.
    line.candidates = {"--help", "--hex"};
    EXPECT_EQ(kuti::usage_error_text(line),
              "kuti: option '--he' is ambiguous; possibilities: '--help' '--hex'\n"
              "Try 'kuti --help' for more information.\n");
}

// A usage error repeats what the user typed with every byte outside
// printable ASCII, the double quote and the backslash shown as \xNN: a
// control sequence in an argument never reaches the terminal, and the
// option's own name, as the message completes it, stays as it is.
struct shown_case {
    // A row for the text of a usage error, given as arguments rather than as a parsed line, so
    // that the parser and the message are tested together.
    const char* name;
    std::vector<const char*> arguments;
    // Without its line feed and without the "Try" line, which is the same for every row and is
    // added by the test.
    std::string first_line;
};

void PrintTo(const shown_case& c, std::ostream* os)
{
    *os << c.name;
}

class UsageErrorText : public ::testing::TestWithParam<shown_case> {};

// The ASSERT ends the row early if the arguments were not refused, since the text of a usage error
// means nothing for a line that is none.
TEST_P(UsageErrorText, ShowsOutsideBytesAsHex)
{
    const shown_case& c = GetParam();
    const kuti::command_line line = kuti::parse_command_line(c.arguments);
    ASSERT_EQ(line.what, action::usage_error);
    EXPECT_EQ(kuti::usage_error_text(line),
              c.first_line + "\nTry 'kuti --help' for more information.\n");
}

// Expected texts double the backslash, so "\\x1B" stands for four visible characters, while "\x1B"
// in the arguments is one byte. Escaping goes byte by byte: the two bytes of "\xC3\xA9" come out
// as \xC3\xA9, each on its own. A single quote stays as it is, even beside the closing one.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorText,
    ::testing::Values(
        shown_case{"long_option_with_a_control_sequence",
                   {"--\x1B[2Jx"},
                   "kuti: unrecognized option '--\\x1B[2Jx'"},
        shown_case{"short_option_that_is_a_bell", {"-\a"}, "kuti: unrecognized option '-\\x07'"},
        shown_case{"short_option_with_a_byte_beyond_ascii",
                   {"-\xC3\xA9"},
                   "kuti: unrecognized option '-\\xC3\\xA9'"},
        shown_case{"long_option_with_a_value_of_line_feed_and_delete",
                   {"--bogus=\n\x7F"},
                   "kuti: unrecognized option '--bogus=\\x0A\\x7F'"},
        shown_case{"quote_and_backslash", {"--\"\\'"}, "kuti: unrecognized option '--\\x22\\x5C''"},
        shown_case{"threads_with_a_control_sequence",
                   {"-T", "4\x1B[2J"},
                   "kuti: invalid number of threads '4\\x1B[2J' for '-T'"},
        shown_case{"threads_cut_short_with_a_carriage_return",
                   {"--thr=2\r"},
                   "kuti: invalid number of threads '2\\x0D' for '--threads'"},
        shown_case{"threads_of_tab_and_high_bytes",
                   {"--threads", "\t\xFF\x80"},
                   "kuti: invalid number of threads '\\x09\\xFF\\x80' for '--threads'"},
        shown_case{"plain_value_as_it_is",
                   {"--threads=a b~!"},
                   "kuti: invalid number of threads 'a b~!' for '--threads'"}),
    [](const ::testing::TestParamInfo<shown_case>& param) {
        return std::string(param.param.name);
    });

// -T N and --threads=N, in every form, good and bad: N from 0 (automatic)
// up, the last one given counting; a bad or missing N is a usage error that
// names the option and the value, and nothing is read.
struct threads_case {
    // A row that is either good or bad: an empty error marks a run that spells, with threads and
    // inputs compared, and any other error marks a refusal, where threads is not looked at and
    // stays 0 in the table.
    const char* name;
    std::vector<const char*> arguments;
    // 0 is what the parser must report both for "-T 0" and when the option is absent, so the two
    // can't be told apart from this field.
    unsigned threads;                 // when spelling
    std::vector<std::string> inputs;  // when spelling
    // Names the option in full even where it was cut, but keeps -T as -T: "--thr=x" gives
    // '--threads' and "-Tx" gives '-T'.
    std::string error;                // the first line of the usage error, if any
};

void PrintTo(const threads_case& c, std::ostream* os)
{
    *os << c.name;
}

// Two tables use this fixture, and the row itself says whether it is good or bad, so the choice of
// table doesn't change what is checked.
class ThreadsOption : public ::testing::TestWithParam<threads_case> {};

TEST_P(ThreadsOption, Parses)
{
    const threads_case& c = GetParam();
    const kuti::command_line line = kuti::parse_command_line(c.arguments);
    // The row picks the branch, not the parser's result. A bad value that was accepted therefore
    // fails at the ASSERT below instead of being checked as a good one.
    if (c.error.empty()) {
        ASSERT_EQ(line.what, action::spell);
        EXPECT_EQ(line.threads, c.threads);
        EXPECT_EQ(line.inputs, c.inputs);
    } else {
        ASSERT_EQ(line.what, action::usage_error);
        EXPECT_EQ(kuti::usage_error_text(line),
                  c.error + "\nTry 'kuti --help' for more information.\n");
        // Holds even when a file came before the bad option, as in {"a", "--threads"}: operands
        // collected up to then must not be left in the result.
        EXPECT_TRUE(line.inputs.empty());
    }
}

// In {"-T", "2", "--", "-T"} the first -T takes "2", and "--" makes the second one a file. In
// {"--th=", "4"} the '=' already gives a value, the empty one, so "4" is not taken in its place
// and the row is an error. 4294967295 is the largest value of a 32-bit unsigned, which the row
// "largest" must still accept.
INSTANTIATE_TEST_SUITE_P(
    Forms, ThreadsOption,
    ::testing::Values(
        threads_case{"absent_is_automatic", {"a"}, 0, {"a"}, ""},
        threads_case{"short_separate", {"-T", "4", "a"}, 4, {"a"}, ""},
        threads_case{"short_joined", {"-T4"}, 4, {"-"}, ""},
        threads_case{"long_equals", {"--threads=16", "a"}, 16, {"a"}, ""},
        threads_case{"long_separate", {"--threads", "2"}, 2, {"-"}, ""},
        threads_case{"zero_is_automatic", {"-T", "0"}, 0, {"-"}, ""},
        threads_case{"one", {"--threads=1"}, 1, {"-"}, ""},
        threads_case{"leading_zeros", {"-T", "007"}, 7, {"-"}, ""},
        threads_case{"largest", {"-T4294967295"}, 4294967295U, {"-"}, ""},
        threads_case{"last_one_counts", {"-T", "3", "a", "--threads=5"}, 5, {"a"}, ""},
        threads_case{"after_files", {"a", "b", "-T2"}, 2, {"a", "b"}, ""},
        threads_case{"value_that_looks_like_an_option", {"-T", "2", "--", "-T"}, 2, {"-T"}, ""},
        threads_case{"after_end_of_options_is_a_file", {"--", "-T", "2"}, 0, {"-T", "2"}, ""},
        threads_case{"long_cut_short_equals", {"--thread=2"}, 2, {"-"}, ""},
        threads_case{"long_cut_to_one_letter", {"--t", "3", "a"}, 3, {"a"}, ""},
        threads_case{"long_cut_short_empty_value",
                     {"--th=", "4"},
                     0,
                     {},
                     "kuti: invalid number of threads '' for '--threads'"}),
    [](const ::testing::TestParamInfo<threads_case>& param) {
        return std::string(param.param.name);
    });

// The argument after -T is its value even when it starts with a dash, so {"-T", "-1"} is an
// invalid number and not an unknown option. 4294967296 is one above the largest accepted value and
// must be refused rather than wrap round to 0, which would mean automatic. In {"-Tx", "--help"}
// the bad value comes first and wins over the request for help.
INSTANTIATE_TEST_SUITE_P(
    BadForms, ThreadsOption,
    ::testing::Values(
        threads_case{"short_without_value",
                     {"-T"},
                     0,
                     {},
                     "kuti: option '-T' requires an argument"},
        threads_case{"long_without_value",
                     {"a", "--threads"},
                     0,
                     {},
                     "kuti: option '--threads' requires an argument"},
        threads_case{"long_empty_value",
                     {"--threads="},
                     0,
                     {},
                     "kuti: invalid number of threads '' for '--threads'"},
        threads_case{"negative",
                     {"-T", "-1"},
                     0,
                     {},
                     "kuti: invalid number of threads '-1' for '-T'"},
        threads_case{"plus_sign", {"-T+2"}, 0, {}, "kuti: invalid number of threads '+2' for '-T'"},
        threads_case{"letters",
                     {"--threads=many"},
                     0,
                     {},
                     "kuti: invalid number of threads 'many' for '--threads'"},
        threads_case{"trailing_letters",
                     {"-T", "4x"},
                     0,
                     {},
                     "kuti: invalid number of threads '4x' for '-T'"},
        threads_case{"space_inside",
                     {"--threads", " 4"},
                     0,
                     {},
                     "kuti: invalid number of threads ' 4' for '--threads'"},
        threads_case{"beyond_unsigned",
                     {"-T4294967296"},
                     0,
                     {},
                     "kuti: invalid number of threads '4294967296' for '-T'"},
        threads_case{"long_cut_short_without_value",
                     {"a", "--thr"},
                     0,
                     {},
                     "kuti: option '--threads' requires an argument"},
        threads_case{"long_cut_short_bad_value",
                     {"--thr=x"},
                     0,
                     {},
                     "kuti: invalid number of threads 'x' for '--threads'"},
        threads_case{"longer_than_threads",
                     {"--threadsx=2"},
                     0,
                     {},
                     "kuti: unrecognized option '--threadsx=2'"},
        threads_case{"bad_value_before_help",
                     {"-Tx", "--help"},
                     0,
                     {},
                     "kuti: invalid number of threads 'x' for '-T'"}),
    [](const ::testing::TestParamInfo<threads_case>& param) {
        return std::string(param.param.name);
    });

}  // namespace
