// vlqunzip's command line: what each argument sets, and the exact reason for
// each refusal (scripts match these messages).
#include "cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlqunzip {
namespace {

using Args = std::vector<std::string>;

CliOptions Parsed(const Args& args) {
  CliOptions o;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, o, error)) << error;
  return o;
}

TEST(CliOptionsTest, EachRefusalGivesItsReason) {
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{}, "no archive given"},
      {{"-q"}, "no archive given"},
      {{"-x", "a.zip"}, "unknown option '-x'"},
      {{"-tx", "a.zip"}, "unknown option '-tx'"},
      {{"--date", "a.zip"}, "unknown option '--date'"},
      {{"--trace=1", "a.zip"}, "unknown option '--trace=1'"},
      {{"-d=out", "a.zip"}, "unknown option '-d=out'"},
      {{"a.zip", "-d"}, "-d needs a value"},
      {{"a.zip", "-P"}, "-P needs a value"},
      {{"a.zip", "--jobs"}, "--jobs needs a value"},
      {{"a.zip", "--disk-script"}, "--disk-script needs a value"},
      {{"--disk-script=", "a.zip"}, "--disk-script needs a file"},
      {{"-o", "-n", "a.zip"}, "-o and -n exclude each other"},
      {{"-on", "a.zip"}, "-o and -n exclude each other"},
      {{"-t", "-l", "a.zip"}, "-t cannot be combined with -l or -v"},
      {{"-v", "-t", "a.zip"}, "-t cannot be combined with -l or -v"},
      {{"--date=now", "a.zip"}, "--date takes file, sys or max"},
      {{"--corrupt-header=", "a.zip"}, "--corrupt-header takes continue or cancel"},
      {{"--comment-window=1k", "a.zip"}, "--comment-window takes a number"},
      {{"--events=OnBegin,OnNothing", "a.zip"}, "unknown event 'OnNothing'"},
      {{"--jobs", "0", "a.zip"}, "--jobs takes a number from 1 to 256"},
      {{"--jobs=257", "a.zip"}, "--jobs takes a number from 1 to 256"},
      {{"--jobs=", "a.zip"}, "--jobs takes a number from 1 to 256"},
      // Help is no way round a wrong argument after it.
      {{"--help", "--date=now"}, "--date takes file, sys or max"},
  };
  for (const auto& c : cases) {
    CliOptions o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(CliOptionsTest, BundlesValuesAndTheEndOfOptions) {
  // Bundled switches; an option's value is never a bundle or an option.
  CliOptions o = Parsed({"-tq", "-P", "-ot", "-d", "--", "a.zip", "b"});
  EXPECT_EQ(o.mode, Mode::Test);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.overwrite, Overwrite::Ask);
  EXPECT_EQ(o.passwords, Args{"-ot"});
  EXPECT_EQ(o.extractDir, "--");
  EXPECT_EQ(o.archive, "a.zip");
  EXPECT_EQ(o.patterns, Args{"b"});

  // After "--" everything is a name, and "-" always is one.
  o = Parsed({"-", "--", "-q", "--help"});
  EXPECT_EQ(o.archive, "-");
  EXPECT_EQ(o.patterns, (Args{"-q", "--help"}));
  EXPECT_FALSE(o.quiet);
  EXPECT_FALSE(o.help);

  // -l with -v is the verbose listing whichever comes first.
  EXPECT_EQ(Parsed({"-lv", "a.zip"}).mode, Mode::Verbose);
  EXPECT_EQ(Parsed({"-v", "-l", "a.zip"}).mode, Mode::Verbose);

  // Both spellings of the options that take either; only an attached empty
  // script is refused.
  EXPECT_EQ(Parsed({"--jobs", "3", "a.zip"}).jobs, 3);
  EXPECT_EQ(Parsed({"--jobs=256", "a.zip"}).jobs, 256);
  EXPECT_EQ(Parsed({"--disk-script=s", "a.zip"}).diskScript, "s");
  EXPECT_EQ(Parsed({"--disk-script", "", "a.zip"}).diskScript, "");
  EXPECT_EQ(Parsed({"--comment-window=-1", "a.zip"}).commentWindow, -1);
  EXPECT_EQ(Parsed({"--events=", "a.zip"}).events, std::set<std::string>{});

  // --help needs no archive.
  EXPECT_TRUE(Parsed({"-h"}).help);
}

// The arguments that hold passwords are the ones the tool wipes: each -P
// value's own argument and each --ask-password= argument, by its index in
// what was given (a bundle before them counts once).
TEST(CliOptionsTest, SecretArgumentsPointAtThePasswords) {
  const Args args = {"-tq", "-P", "one", "a.zip", "--ask-password=x,y", "-P", "-P"};
  const CliOptions o = Parsed(args);
  EXPECT_EQ(o.passwords, (Args{"one", "-P"}));
  EXPECT_EQ(o.askPasswords, (Args{"x", "y"}));
  EXPECT_EQ(o.secretArgs, (std::vector<size_t>{2, 4, 6}));
}

// Every option set at once comes back from its canonical command line.
TEST(CliOptionsTest, CanonicalCommandLineGivesTheOptionsBack) {
  const CliOptions o = Parsed({"-d",
                               "out",
                               "-v",
                               "-n",
                               "-P",
                               "p1",
                               "-P",
                               "-p2",
                               "-j",
                               "--date=max",
                               "--no-attributes",
                               "--comment-window=100",
                               "--detect",
                               "--trace",
                               "--events=OnEnd,OnBegin",
                               "--ask-password",
                               "--ask-password=a,,b",
                               "--corrupt-header=cancel",
                               "--disk-script=ds",
                               "--jobs=4",
                               "-q",
                               "--",
                               "a.zip",
                               "-pattern",
                               "x"});
  const Args canonical = CanonicalCommandLine(o);
  CliOptions again = Parsed(canonical);
  EXPECT_EQ(again.secretArgs.size(), 3u);
  again.secretArgs = o.secretArgs;
  EXPECT_EQ(again, o);
}

}  // namespace
}  // namespace vlqunzip
