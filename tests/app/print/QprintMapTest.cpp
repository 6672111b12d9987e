// qprint --map on checks that qcrawl saved from the fixture site (an XSL map printed as tiles, a
// tower map on one page), and on documents that do not open: nothing written, status 3.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/ObjStreamDocs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

class QprintMapTest : public ::testing::Test {
protected:
    // A tool under a home of the test's own, so that no setting of the user is read or written.
    std::string Run(const std::string& tool, const std::string& arguments, int* status)
    {
        // Both directories are made before every run because HOME and TMPDIR below point into
        // them; create_directories does nothing when they already exist, so repeated runs in one
        // test are fine.
        fs::create_directories(m_dir.Path() / "home");
        fs::create_directories(m_dir.Path() / "tmp");
        // The command moves into the temporary directory, removes the listed variables with env
        // -u, sets HOME and TMPDIR, and sends the tool's standard error to stderr.txt. The
        // arguments are appended unquoted so that one string can carry several words, while the
        // tool path and the file names are quoted.
        const std::string command = "cd " + Quoted(m_dir.Path().string()) +
                                    " && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME"
                                    " -u QUORVALE_SETTINGS -u QUORVALE_LOG_DIR HOME=" +
                                    Quoted(m_dir / "home") + " TMPDIR=" + Quoted(m_dir / "tmp") + " " + Quoted(tool) +
                                    " " + arguments + " 2>" + Quoted(m_dir / "stderr.txt");
        std::string output = CommandOutput(command, status);
        // The `2>` redirect truncates stderr.txt on each run, so m_stderr holds only the last
        // run's errors, which the assertions print on failure.
        m_stderr = ReadFileBytes(m_dir / "stderr.txt");
        return output;
    }

    // Counts page objects by scanning the raw PDF bytes rather than asking a PDF library.
    static int PdfPages(const std::string& path)
    {
        const std::string bytes = ReadFileBytes(path);
        // The trailing group rejects "/Type /Pages", the page-tree node. For example, bytes
        // holding "/Type /Pages" once and "/Type /Page /Parent" once give one match.
        const std::regex page("/Type /Page([^s]|$)");
        // The distance between the first iterator and the end iterator is the number of
        // non-overlapping matches.
        return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
    }

    TempDir m_dir;
    std::string m_stderr;
};

TEST_F(QprintMapTest, SavedXslAndTowerMapsPrintTheirPages)
{
    struct Case {
        const char* name;
        const char* map;
    };
    for (const Case& c : {Case{"xsl", "--xsl Outline.htm.xsl outline.htm"}, Case{"tower", "--tower tower.htm"}}) {
        SCOPED_TRACE(c.name);
        // The check is saved as <name>.qchk in the temporary directory. Its file name is later
        // looked for in the PDF text as the header title.
        const std::string document = m_dir / (std::string(c.name) + ".qchk");
        int status = -1;
        // The first run has qcrawl save a check from its fixture site. A non-zero status ends this
        // case and shows qcrawl's errors.
        Run(QV_QCRAWL, std::string("--fixture ") + c.map + " --save " + Quoted(document), &status);
        ASSERT_EQ(status, 0) << m_stderr;

        const std::string pdf = m_dir / (std::string(c.name) + ".pdf");
        const std::string output = Run(QV_QPRINT, "--map " + Quoted(document) + " " + Quoted(pdf), &status);
        ASSERT_EQ(status, 0) << m_stderr;
        std::smatch pages;
        // qprint reports its page count on standard output as "pages: N"; the captured digits are
        // the count.
        ASSERT_TRUE(std::regex_search(output, pages, std::regex("pages: (\\d+)"))) << output;
        const int printed = std::stoi(pages[1]);
        EXPECT_GE(printed, 1);
        // Only the tower map has a fixed page count. The xsl map's tile count is only required to
        // be at least one.
        if (std::string(c.name) == "tower") {
            EXPECT_EQ(printed, 1) << "the tower picture fits one page";
        }
        EXPECT_EQ(PdfPages(pdf), printed) << "one page per tile";

        // pdftotext with "-" writes the text to standard output. Its errors are discarded, and the
        // status it leaves in status is not checked.
        const std::string text = CommandOutput("pdftotext " + Quoted(pdf) + " - 2>/dev/null", &status);
        EXPECT_NE(text.find(std::string(c.name) + ".qchk"), std::string::npos) << "the title in the header";
        // With a count of 1, for example, the footer text looked for is "Page 1 of 1".
        EXPECT_NE(text.find("Page 1 of " + std::to_string(printed)), std::string::npos) << text;
    }
}

TEST_F(QprintMapTest, DocumentsThatDoNotOpenWriteNothing)
{
    fs::create_directories(m_dir.Path() / "folder.qchk");
    m_dir.Write("damaged.qchk", "not a site check at all");
    // A named pipe, so this document path is neither a regular file nor a directory.
    ASSERT_EQ(::mkfifo((m_dir / "fifo.qchk").c_str(), 0600), 0);
    // All four cases share one output path, so a file left by any case also fails the exists check
    // of every later case.
    const std::string pdf = m_dir / "out.pdf";
    // missing.qchk is never created.
    for (const char* name : {"missing.qchk", "damaged.qchk", "folder.qchk", "fifo.qchk"}) {
        SCOPED_TRACE(name);
        int status = -1;
        Run(QV_QPRINT, "--map " + Quoted(m_dir / name) + " " + Quoted(pdf), &status);
        EXPECT_EQ(status, 3) << m_stderr;
        EXPECT_NE(m_stderr.find(name), std::string::npos) << "the error names the document: " << m_stderr;
        EXPECT_FALSE(fs::exists(pdf));
    }
    // After the loop, any entry with a .pdf extension or with "out" in its name counts as left
    // behind. This also catches side files written next to out.pdf.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir.Path()))
        if (entry.path().extension() == ".pdf" || entry.path().filename().string().find("out") != std::string::npos)
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();

    int status = -1;
    // These are usage errors: a missing document, a missing output, --from after --to, and a
    // non-number for --to. a.qchk never exists, so exit code 2 has to be decided before any open;
    // 2 is kept apart from the 3 used for documents that do not open.
    for (const char* arguments : {"--map", "--map a.qchk", "--map a.qchk b.pdf --from 3 --to 2", "--map a.qchk b.pdf --to x"}) {
        Run(QV_QPRINT, arguments, &status);
        EXPECT_EQ(status, 2) << arguments;
    }
}

// An older map record holds no page setup, so no picture extent; but the open shows a temporary
// copy of the map, whose save measures the extent, so the map prints without asking.
TEST_F(QprintMapTest, AnOlderMapRecordPrintsOnceTheOpenMeasuredItsExtent)
{
    const std::string document = m_dir / "older.qchk";
    // The document bytes come from a hex listing in the test data, parsed and written out as the
    // raw file.
    objstream_test::WriteFileBytes(document, objstream_test::ParseHexListing(QV_TEST_DATA_DIR "/print/map_older_record.hex"));
    const std::string pdf = m_dir / "older.pdf";
    int status = -1;
    const std::string output = Run(QV_QPRINT, "--map " + Quoted(document) + " " + Quoted(pdf), &status);
    EXPECT_EQ(status, 0) << m_stderr;
    // Printing must not stop to ask for a save. Its message must be absent from standard error.
    EXPECT_EQ(m_stderr.find("You must save the site file before printing."), std::string::npos) << m_stderr;
    EXPECT_NE(output.find("pages: 1"), std::string::npos) << output;
    EXPECT_EQ(PdfPages(pdf), 1);
}

} // namespace
