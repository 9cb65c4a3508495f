/*
 * Checks how the command line and environment become the program's settings. ParseOptions writes
 * ports, name client settings and paths into process-wide objects and the rest into TOptions, and
 * its result tells whether to run, show help or report an error. The fixture therefore saves those
 * objects before each test and restores them afterwards.
 */
#include "shell/uOptions.h"

#include "common/uPaths.h"
#include "device/uPanelPorts.h"
#include "model/uNSName.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

struct OptionsTest : ::testing::Test {
    // Copies, not references: members are initialised before the test body runs, so they hold the
    // state before any parsing.
    const TPanelPorts SavedPorts = PanelPorts();
    const TNameClientSettings SavedNames = NameClientSettings();
    const TPaths SavedPaths = Paths();
    ~OptionsTest() override
    {
        PanelPorts() = SavedPorts;
        NameClientSettings() = SavedNames;
        Paths() = SavedPaths;
        // The variable would otherwise change the defaults that later tests expect.
        qunsetenv("TAVRIN_CONNECT_PORT");
    }
    TParseResult Parse(std::vector<std::string> args, TOptions& options, std::string& text)
    {
        // The first argument is the program's name, as in argv.
        args.insert(args.begin(), "tavrin");
        return ParseOptions(args, options, text);
    }
};

} // namespace

TEST_F(OptionsTest, DefaultsOptionsAndEnvironment)
{
    TOptions options;
    std::string text;
    ASSERT_EQ(Parse({}, options, text), TParseResult::Run);
    EXPECT_EQ(PanelPorts().Discover, 1500);
    EXPECT_EQ(PanelPorts().Connect, 1680);
    EXPECT_EQ(PanelPorts().Download, 1690);
    EXPECT_EQ(NameClientSettings().BroadcastAddress, "255.255.255.255");

    qputenv("TAVRIN_CONNECT_PORT", QByteArray("4680"));
    ASSERT_EQ(Parse({"--discover-port", "4500", "--drives", "/media/a:/media/b", "--platform", "offscreen", "-platform", "vnc",
                     "/MEMCHECK", "--continuous-search", "--keep-machine"},
                    options, text),
              TParseResult::Run)
        << text;
    EXPECT_EQ(PanelPorts().Discover, 4500);
    // No option names the connect port here, so 4680 comes from the environment.
    EXPECT_EQ(PanelPorts().Connect, 4680);
    EXPECT_EQ(Paths().DriveRoots, (std::vector<std::string>{"/media/a", "/media/b"}));
    // The single-dash -platform vnc is accepted but does not replace the value of --platform.
    EXPECT_EQ(options.Platform, "offscreen");
    EXPECT_TRUE(options.ContinuousSearch);
    EXPECT_TRUE(options.KeepMachine);
}

TEST_F(OptionsTest, HelpAndErrors)
{
    TOptions options;
    std::string text;
    EXPECT_EQ(Parse({"--help"}, options, text), TParseResult::Help);
    for (const char* option : {"--discover-port", "--connect-port", "--download-port", "--name-port", "--program-folder",
                               "--settings-folder", "--drives", "--platform", "--continuous-search"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    // A port has 16 bits, so 65535 is the highest.
    EXPECT_EQ(Parse({"--connect-port", "70000"}, options, text), TParseResult::Error);
    EXPECT_EQ(Parse({"--no-such-option"}, options, text), TParseResult::Error);
}

TEST_F(OptionsTest, MemCheckIsAnyArgumentContainingTheWord)
{
    EXPECT_TRUE(AsksForMemCheck({"tavrin", "xxMEMCHECKyy"}));
    // The program's own path counts too, and the match is case-sensitive.
    EXPECT_TRUE(AsksForMemCheck({"/opt/MEMCHECK/tavrin"}));
    EXPECT_FALSE(AsksForMemCheck({"tavrin", "memcheck"}));
}
