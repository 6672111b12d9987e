// The swf2html command: files, the standard streams, its options and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "SwfSamples.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

// The process environment, passed unchanged to the spawned command.
extern char** environ;

namespace {

// status stays -1 when the spawn fails or the child ends by a signal.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs swf2html with args, the standard input from inputFile ("" for none).
CommandRun RunCommand(const TempDir& dir, std::vector<std::string> args, const std::string& inputFile = "")
{
    // Both streams go to fixed files in the temp folder, truncated on each run, so they hold only
    // the latest run.
    std::string out = dir / "stdout";
    std::string err = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input file, /dev/null is the standard input, so the command never waits on the
    // test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program path doubles as argv[0].
    args.insert(args.begin(), QV_SWF2HTML);
    std::vector<char*> argv;
    // posix_spawn needs non-const char pointers. These point into args, which outlives the spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    CommandRun run;
    if (posix_spawn(&pid, QV_SWF2HTML, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFileBytes(out);
    run.err = ReadFileBytes(err);
    return run;
}

// The expected page of a sample: QV_TEST_DATA_DIR/swf/<name>.htm.
std::string Golden(const char* name)
{
    return ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/swf/" + name + ".htm");
}

class Swf2HtmlCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with every sample movie written as <name>.swf in a fresh folder.
        for (const swf::GoldenMovie& sample : swf::GoldenMovies())
            m_dir.Write(std::string(sample.name) + ".swf", sample.movie);
    }
    TempDir m_dir;
};

TEST_F(Swf2HtmlCommandTest, FilesAndStandardStreams)
{
    // Input and output files: the page goes to the file and nothing to stderr.
    CommandRun toFile = RunCommand(m_dir, {m_dir / "utf8_text.swf", m_dir / "out.htm"});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.err, "");
    EXPECT_EQ(ReadFileBytes(m_dir / "out.htm"), Golden("utf8_text"));

    // "-" reads the movie from the standard input and writes the page to stdout.
    CommandRun piped = RunCommand(m_dir, {"-"}, m_dir / "ansi_text.swf");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, Golden("ansi_text"));

    // No arguments at all also means stdin to stdout.
    CommandRun noArgs = RunCommand(m_dir, {}, m_dir / "baselines.swf");
    EXPECT_EQ(noArgs.status, 0);
    EXPECT_EQ(noArgs.out, Golden("baselines"));
}

TEST_F(Swf2HtmlCommandTest, ButtonsAndLists)
{
    CommandRun run = RunCommand(
        m_dir, {"--buttons", "--schemes", "file", "--extensions", "asp|aspx|php|pdf|png", m_dir / "links.swf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Golden("links"));

    // Without the options, no button markup and no .php link appear, yet the .swf link still does.
    CommandRun plain = RunCommand(m_dir, {m_dir / "links.swf"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.find("button"), std::string::npos);
    EXPECT_EQ(plain.out.find("page.php"), std::string::npos);
    EXPECT_NE(plain.out.find("intro.swf"), std::string::npos);
}

TEST_F(Swf2HtmlCommandTest, Failures)
{
    std::string text = m_dir.Write("notes.txt", "just some text\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"a text file", {text}, 1, "swf2html: error: Illegal Header - not a Macromedia Flash File\n"},
        {"no input file",
         {m_dir / "missing.swf"},
         1,
         "swf2html: error: Can't open file " + (m_dir / "missing.swf") + "\n"},
        {"an output in no folder",
         {m_dir / "links.swf", m_dir / "no/out.htm"},
         1,
         "swf2html: error: Can't open file " + (m_dir / "no/out.htm") + "\n"},
        {"a device as the output", {m_dir / "links.swf", "/dev/full"}, 1, "swf2html: error: Can't open file /dev/full\n"},
        {"an unknown option",
         {"--verbose", m_dir / "links.swf"},
         2,
         "usage: swf2html [--buttons] [--schemes LIST] [--extensions LIST] [INPUT|-] [OUTPUT]\n"},
    };
    // Each case runs with /dev/null as input. Conversion and file errors exit with 1; the usage
    // message goes with 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRun run = RunCommand(m_dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }

    // A full disk: the command's files may grow to 64 bytes, its page needs more.
    int status = RunWithFileSizeLimit(64, [&] { return RunCommand(m_dir, {m_dir / "links.swf", m_dir / "full.htm"}).status; });
    EXPECT_EQ(status, 1);
    // Read from the file, because only the status comes back from the lambda. The 45-byte message
    // fits under the 64-byte limit.
    EXPECT_EQ(ReadFileBytes(m_dir / "stderr"), "swf2html: error: Can't write the output file\n");
}

} // namespace
