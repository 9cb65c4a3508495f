/*
 * Checks the XML error log on real files: entries are written through the logging calls, then read
 * back as a flat history with ReadLogEntries or as a list of elements with Outline. Every entry
 * gives two history lines, a stamp and a message, so the expected sizes are twice the number of
 * entries and messages sit at odd indexes. Further tests damage the file, kill a child process in
 * the middle of a write and copy the log to drives. The program folder and the drive roots come
 * from the global Paths(), which the child process sets for itself.
 */
#include "LogFolders.h"

#include "common/uAssert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sys/resource.h>
#include <stdexcept>

namespace logtest {
// Kept in a named namespace because the log prints the qualified class name. In the unnamed
// namespace below it would not read as plain logtest::EProbeFailure.
struct EProbeFailure : std::logic_error {
    using std::logic_error::logic_error;
};

// A protocol fault raised two calls below whoever handles it.
[[gnu::noinline]] void RaiseProbeFault()
{
    // The function is kept from being inlined so that it has a stack frame of its own; the tests
    // expect it as the first calledby entry, with the test body right after it.
    NS_FAULT("Unknown cmdid %u in probe", 9u);
}
} // namespace logtest

namespace {

// Carries the log folder to the child process. When it is not set, the writer test skips itself,
// so an ordinary run of all tests does not get killed.
const char* WriterFolderVariable = "TAVRIN_LOG_WRITER_FOLDER";
constexpr rlim_t WriterFileLimit = 64 * 1024;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one, so existence has to be checked
    // separately where it matters.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // Opening for writing truncates an older file, and the local QFile closes on return, so the
    // bytes are on file for the next reader.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The elements of an XML file as "path {namespace} attribute names = text", one per element.
QStringList Outline(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    QXmlStreamReader xml(&file);
    QStringList outline;
    // The names of the elements now open, outermost first. Joined with slashes they give the path,
    // for example "tavrin/fatalerrors/time {logging} stamp" for a time element with one attribute.
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open << xml.name().toString();
            QString line = open.join(QLatin1Char('/')) + QStringLiteral(" {") + xml.namespaceUri().toString() + QLatin1Char('}');
            // Only attribute names are listed, because values such as the stamp differ from run to
            // run.
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                line += QLatin1Char(' ') + attribute.name().toString();
            outline << line;
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            // Text is added to the element that started last. Whitespace between elements is
            // ignored, so indenting the file does not alter the outline.
            outline.last() += QStringLiteral(" = ") + xml.text().toString();
        } else if (xml.isEndElement()) {
            open.removeLast();
        }
    }
    // The reader also counts as at its end after a parse error. The extra line makes a malformed
    // file fail a comparison even if all its elements were seen.
    if (xml.hasError())
        outline << QStringLiteral("error: ") + xml.errorString();
    return outline;
}

class ErrorLogTest : public LogFoldersTest {
protected:
    QString SetAsideFile() const
    {
        // An empty result stands for no file as well as for several. A test that makes more than
        // one has to remove each before the next.
        const QStringList aside = QDir(Program.path()).entryList({QStringLiteral("tavrin.xml.corrupt-*")});
        return aside.size() == 1 ? QDir(Program.path()).filePath(aside.front()) : QString();
    }
};

TEST_F(ErrorLogTest, FirstEntryCreatesTheDocumentAndLaterOnesAppend)
{
    EXPECT_EQ(LogFilePath(), QDir(Program.path()).filePath(QStringLiteral("tavrin.xml")));
    ASSERT_TRUE(LogError(QStringLiteral("first\r\nsecond line"), {QStringLiteral("frame 0"), QStringLiteral("frame 1")}));
    // One line per element in document order: the log element, its fatalerrors, one time with one
    // error, and under it a calledby for each of the two frames.
    const QStringList oneEntry = {
        QStringLiteral("tavrin {logging}"),
        QStringLiteral("tavrin/fatalerrors {logging}"),
        QStringLiteral("tavrin/fatalerrors/time {logging} stamp"),
        QStringLiteral("tavrin/fatalerrors/time/error {logging} msg"),
        QStringLiteral("tavrin/fatalerrors/time/error/calledby {logging} = frame 0"),
        QStringLiteral("tavrin/fatalerrors/time/error/calledby {logging} = frame 1"),
    };
    EXPECT_EQ(Outline(LogFilePath()), oneEntry);
    EXPECT_TRUE(ReadFile(LogFilePath()).startsWith("<?xml version=\"1.0\""));

    LogMessage(QStringLiteral("third"));
    const QStringList history = ReadLogEntries();
    ASSERT_EQ(history.size(), 4);
    // XML turns raw line breaks in an attribute value into spaces when it is read, so this holds
    // only if the writer stores them as character references.
    EXPECT_EQ(history[1], QStringLiteral("first\r\nsecond line")); // the line break survives the attribute
    EXPECT_EQ(history[3], QStringLiteral("third"));
    // Six lines from the first entry plus two make eight.
    EXPECT_EQ(Outline(LogFilePath()).size(), oneEntry.size() + 2); // one more time and error, no call stack
}

TEST_F(ErrorLogTest, HistoryHasAStampAndAMessageLinePerEntry)
{
    LogLines({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    const QStringList history = ReadLogEntries();
    ASSERT_EQ(history.size(), 6);
    // Asks for a time with two-digit minutes and seconds and a closing colon, and leaves the form
    // of the date open.
    const QRegularExpression stamp(QStringLiteral("^\\S.*\\d:\\d\\d:\\d\\d.*:$"));
    for (int i = 0; i < 6; i += 2)
        EXPECT_TRUE(stamp.match(history[i]).hasMatch()) << history[i].toStdString();
    EXPECT_EQ((QStringList{history[1], history[3], history[5]}),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(ErrorLogTest, ClearLeavesTheDocumentElementAndTheNextEntryStartsAgain)
{
    EXPECT_TRUE(ReadLogEntries().isEmpty()); // no file yet
    LogLines({QStringLiteral("one"), QStringLiteral("two")});
    // Clearing keeps the file with its bare root element. That must count as a valid log: the next
    // entry goes into it and nothing is set aside.
    ASSERT_TRUE(ClearLog());
    EXPECT_EQ(Outline(LogFilePath()), QStringList{QStringLiteral("tavrin {logging}")});
    EXPECT_TRUE(ReadLogEntries().isEmpty());

    LogMessage(QStringLiteral("after"));
    EXPECT_EQ(ReadLogEntries().size(), 2);
    EXPECT_TRUE(SetAsideFile().isEmpty());
}

TEST_F(ErrorLogTest, ExceptionsAreLoggedInOrderWithClassLocationAndStack)
{
    // Three ways in: an exception passed by reference, one picked up from the surrounding catch
    // block by the call without arguments, and a thrown int, which has no message text.
    try {
        throw std::runtime_error("first failure");
    } catch (const std::exception& e) {
        HandleException(e);
    }
    try {
        throw logtest::EProbeFailure("second failure");
    } catch (...) {
        HandleException();
    }
    try {
        throw 42;
    } catch (...) {
        HandleException();
    }

    const QStringList history = ReadLogEntries();
    ASSERT_EQ(history.size(), 6);
    // The location is the function that handed the exception over: this test's body.
    const QString located = QStringLiteral("^Exception %1 in .*TestBody.*, line \\d+ of ErrorLogTest\\.cpp\r\n%2$");
    EXPECT_TRUE(QRegularExpression(located.arg(QStringLiteral("std::runtime_error"), QStringLiteral("first failure")))
                    .match(history[1])
                    .hasMatch())
        << history[1].toStdString();
    EXPECT_TRUE(QRegularExpression(located.arg(QStringLiteral("logtest::EProbeFailure"), QStringLiteral("second failure")))
                    .match(history[3])
                    .hasMatch())
        << history[3].toStdString();
    EXPECT_TRUE(QRegularExpression(located.arg(QStringLiteral("int"), QString())).match(history[5]).hasMatch())
        << history[5].toStdString();

    const QStringList outline = Outline(LogFilePath());
    // The space at the end of the pattern matters: it matches the time elements themselves but not
    // the error and calledby elements below them.
    EXPECT_EQ(outline.filter(QRegularExpression(QStringLiteral("^tavrin/fatalerrors/time "))).size(), 3);
    const QStringList calledBy = outline.filter(QStringLiteral("/calledby "));
    ASSERT_FALSE(calledBy.isEmpty());
    EXPECT_TRUE(calledBy.front().contains(QStringLiteral("TestBody"))) << calledBy.front().toStdString();
}

TEST(ErrorLogMessage, LocatedAndAddressForms)
{
    // With a function, file and line known, the address 0x1234 is left out. Without them the
    // address is printed instead, padded to 16 hex digits.
    const struct {
        TCodeLocation where;
        QString expected;
    } cases[] = {
        {{QStringLiteral("TNSControl::Receive()"), QStringLiteral("uNSControl.cpp"), 120, 0x1234},
         QStringLiteral("Exception EAssertionFailed in TNSControl::Receive(), line 120 of uNSControl.cpp\r\nbad frame")},
        {{QString(), QString(), 0, 0xdeadbeef}, QStringLiteral("Exception EAssertionFailed at 0x00000000deadbeef\r\nbad frame")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExceptionMessage(QStringLiteral("EAssertionFailed"), c.where, QStringLiteral("bad frame")), c.expected);
}

TEST_F(ErrorLogTest, CaughtExceptionsReachTheLogOnlyWhileItRuns)
{
    // Throws and catches inside the lambda, so the lambda is the place that the log must name.
    const auto catchAndRecord = [](const std::string& text) {
        try {
            throw std::invalid_argument("zz is no colour");
        } catch (const std::exception& e) {
            LogCaughtException(e, text);
        }
    };
    catchAndRecord("before"); // diagnostic output only
    // Starts the log without a form factory. Of the three calls only the one between InitErrorLog
    // and DoneErrorLog may leave an entry, which makes two history lines.
    InitErrorLog(nullptr);
    catchAndRecord("rgb:zz");
    DoneErrorLog();
    catchAndRecord("after");

    const QStringList history = ReadLogEntries();
    ASSERT_EQ(history.size(), 2);
    // The catcher is the top frame; the exception's own text gives way to the caller's.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exception std::invalid_argument in .*TestBody.*lambda.*, line \\d+ of "
                                                  "ErrorLogTest\\.cpp\r\ncatched exception: rgb:zz$"))
                    .match(history[1])
                    .hasMatch())
        << history[1].toStdString();
}

// A fault that kept its raising site is logged there, however far up it is handled.
TEST_F(ErrorLogTest, AssertionFaultsAreLoggedWhereTheyWereRaised)
{
    // HandleException keeps the fault's own text, to which file and line have been added, while
    // LogCaughtException replaces it with the caller's. The location must be the raising function
    // in both, unlike for the plain exceptions above, which are located where they were handed
    // over.
    const struct {
        const char* handler;
        std::function<void(const std::exception& e)> log;
        QString message;
    } handlers[] = {
        {"message loop", [](const std::exception& e) { HandleException(e); },
         QStringLiteral("Unknown cmdid 9 in probe \\(ErrorLogTest, line \\d+\\)")},
        {"catcher", [](const std::exception& e) { LogCaughtException(e, "probe"); },
         QStringLiteral("catched exception: probe")},
    };
    InitErrorLog(nullptr);
    for (const auto& h : handlers) {
        // Each round starts from an empty log, so history[1] is the entry of this handler.
        ClearLog();
        try {
            logtest::RaiseProbeFault();
        } catch (const std::exception& e) {
            h.log(e);
        }
        const QStringList history = ReadLogEntries();
        ASSERT_EQ(history.size(), 2) << h.handler;
        const QRegularExpression raised(QStringLiteral("^Exception EAssertionFailed in logtest::RaiseProbeFault\\(\\), line \\d+ of "
                                                       "ErrorLogTest\\.cpp\r\n") + h.message + QLatin1Char('$'));
        EXPECT_TRUE(raised.match(history[1]).hasMatch()) << h.handler << ": " << history[1].toStdString();
        const QStringList calledBy = Outline(LogFilePath()).filter(QStringLiteral("/calledby "));
        ASSERT_GE(calledBy.size(), 2) << h.handler;
        // Frames are listed innermost first and come from the moment of raising, so the handler
        // lambda that does the logging does not appear in front of them.
        EXPECT_TRUE(calledBy[0].contains(QStringLiteral("RaiseProbeFault"))) << calledBy[0].toStdString();
        EXPECT_TRUE(calledBy[1].contains(QStringLiteral("TestBody"))) << calledBy[1].toStdString();
    }
}

TEST_F(ErrorLogTest, DamagedLogIsSetAsideAndLoggingGoesOn)
{
    // Covers a file that breaks off inside an attribute, bytes that are no XML, and well-formed
    // XML with a foreign root element.
    const QByteArray damaged[] = {
        "<?xml version=\"1.0\"?>\n<tavrin xmlns=\"logging\"><fatalerrors><time stamp=\"1.1.2024", // cut off
        "\x01\x02 not xml at all",
        "<other/>",
        "",
    };
    for (const QByteArray& bytes : damaged) {
        WriteFile(LogFilePath(), bytes);
        // Reading a damaged file yields no history. The next write moves the file aside, byte for
        // byte unchanged, and starts a new log that holds just the new entry.
        EXPECT_TRUE(ReadLogEntries().isEmpty());
        ASSERT_TRUE(LogMessage(QStringLiteral("after damage")));
        const QStringList history = ReadLogEntries();
        ASSERT_EQ(history.size(), 2);
        EXPECT_EQ(history[1], QStringLiteral("after damage"));
        const QString aside = SetAsideFile();
        ASSERT_FALSE(aside.isEmpty()) << bytes.toStdString();
        EXPECT_EQ(ReadFile(aside), bytes);
        // Removed so that the next round again finds exactly one file set aside.
        QFile::remove(aside);
    }
}

// Runs in a child process (see the next test): logs entries with long call stacks under a file
// size limit, until the system kills it (SIGXFSZ) in the middle of the write that crosses it.
TEST(ErrorLogWriter, LogsUntilKilled)
{
    const QByteArray folder = qgetenv(WriterFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "the writer of KilledWriterLeavesAReadableLog";
    Paths().ProgramFolder = folder.toStdString();
    // The limit applies to the size of files, not to the pipe that standard output goes to, so the
    // progress lines still reach the parent.
    const rlimit fileSize{WriterFileLimit, WriterFileLimit};
    // The process is meant to die by a signal; this keeps it from leaving a core dump behind.
    const rlimit noCore{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &fileSize), 0);
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    QStringList callStack;
    // A hundred frames of more than 70 characters come to over 7000 bytes per entry. Ten entries
    // would exceed the 65536 bytes allowed, so the kill comes long before the 1000th.
    for (int i = 0; i < 100; ++i)
        callStack << QStringLiteral("TNSControl::Receive(TBuffer const&) at ../../src/model/uNSControl.cpp:%1").arg(i);
    for (int i = 0; i < 1000; ++i) {
        LogError(QStringLiteral("entry %1").arg(i), callStack);
        // Printed only after LogError has returned, and flushed at once because a killed process
        // does not flush its buffers. The number of these lines is thus the number of finished
        // entries.
        std::cout << "written" << std::endl;
    }
}

TEST_F(ErrorLogTest, KilledWriterLeavesAReadableLog)
{
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(WriterFolderVariable), Program.path());
    writer.setProcessEnvironment(environment);
    // Starts this same test program again, filtered down to the writer test.
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ErrorLogWriter.*")});
    ASSERT_TRUE(writer.waitForFinished(60000));
    // Death by a signal is reported as CrashExit. A normal exit would mean that the limit was
    // never reached and the test proved nothing.
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << "the file size limit ends the writer";
    const int written = writer.readAllStandardOutput().count("written\n");
    ASSERT_GT(written, 0);

    const QStringList history = ReadLogEntries();
    // The entry being written at the kill may be lost, but none before it. With 3 lines written
    // the history has 6 lines and ends with "entry 2", and one more message makes it 8.
    ASSERT_EQ(history.size(), 2 * written) << "every entry before the interrupted one";
    EXPECT_EQ(history.last(), QStringLiteral("entry %1").arg(written - 1));
    LogMessage(QStringLiteral("after the crash"));
    EXPECT_EQ(ReadLogEntries().size(), 2 * written + 2);
    // Nothing was set aside, so the file left by the killed process was itself a valid log that
    // could be continued.
    EXPECT_TRUE(SetAsideFile().isEmpty());
}

TEST_F(ErrorLogTest, CopiesTheLogToEveryStickNotHoldingTheProgram)
{
    QTemporaryDir secondStick;
    const QString programDrive = QFileInfo(Program.path()).path(); // a root above the program folder
    const QString copyOn = QStringLiteral("%1/errorlog/tavrin.xml");
    LogMessage(QStringLiteral("to be copied"));

    QDir(Stick.path()).mkpath(QStringLiteral("errorlog"));
    // An older copy is already there and must be replaced by the current log.
    WriteFile(copyOn.arg(Stick.path()), "an older copy");
    // The program's drive stands between the two sticks to show that passing it over does not end
    // the loop.
    Paths().DriveRoots = {Stick.path().toStdString(), programDrive.toStdString(), secondStick.path().toStdString()};
    ASSERT_TRUE(CopyLogToRemovableDrives());
    EXPECT_EQ(ReadFile(copyOn.arg(Stick.path())), ReadFile(LogFilePath()));
    EXPECT_EQ(ReadFile(copyOn.arg(secondStick.path())), ReadFile(LogFilePath()));
    EXPECT_FALSE(QFileInfo::exists(copyOn.arg(programDrive)));

    // The result is true when at least one stick received a copy. A root counts as the program's
    // drive if the program folder lies anywhere below it, however the root is spelled.
    const struct {
        std::vector<std::string> drives;
        bool copied;
    } cases[] = {
        {{programDrive.toStdString()}, false},                   // only the program's own drive
        {{programDrive.toStdString() + "/"}, false},             // the same with a trailing slash
        {{"/"}, false},                                          // the root holds everything
        {{Stick.path().toStdString() + "/missing"}, false},      // not ready
        {{secondStick.path().toStdString(), "/"}, true},         // the program's drive does not count
    };
    for (const auto& c : cases) {
        Paths().DriveRoots = c.drives;
        EXPECT_EQ(CopyLogToRemovableDrives(), c.copied) << c.drives.front();
    }
}

TEST_F(ErrorLogTest, NothingToCopyWithoutALog)
{
    // Without a log file the copy reports failure and does not leave an errorlog folder on the
    // stick either.
    EXPECT_FALSE(CopyLogToRemovableDrives());
    EXPECT_FALSE(QFileInfo::exists(Stick.path() + QStringLiteral("/errorlog")));
}

} // namespace
