// camctl and camsim as separate processes on loopback, as a script runs them against devices.
#include "CamsimRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

namespace {

struct CamctlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct CamctlTest : ::testing::Test {
    Camsim Sim;
    QProcess Camctl;

    void StartCamsim(const QStringList& arguments)
    {
        std::string error;
        ASSERT_TRUE(Sim.Start(arguments, error)) << error;
    }

    void StartCamctl(const QStringList& arguments)
    {
        Camctl.start(QDir(QCoreApplication::applicationDirPath()).filePath("camctl"),
                     QStringList{"--name-port", QString::number(Sim.NamePort()), "--destination",
                                 QString::fromStdString(Sim.NameHost())} + arguments);
        ASSERT_TRUE(Camctl.waitForStarted(5000));
    }

    CamctlRun Finish()
    {
        EXPECT_TRUE(Camctl.waitForFinished(20000));
        return {Camctl.exitStatus() == QProcess::NormalExit ? Camctl.exitCode() : -1, Camctl.readAllStandardOutput().toStdString(),
                Camctl.readAllStandardError().toStdString()};
    }
};

// The value column of the camera's lines of a dump, by function id.
std::map<int, std::string> CameraValues(const std::string& dump)
{
    std::map<int, std::string> values;
    for (const QString& line : QString::fromStdString(dump).split('\n')) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 5 && fields[0] == "camera")
            values[fields[1].toInt()] = fields[4].toStdString();
    }
    return values;
}

struct UnitCase {
    int size; // size code: 8, 12, 16 bit, coded decimal
    int decimals;
    int value; // as camsim's --unit takes it
    const char* unit;
    const char* text;
};

TEST_F(CamctlTest, DumpShowsEveryUnitFunctionWithItsDecimalsAndUnit)
{
    // No mode or switch functions: nothing keeps camctl waiting but the unit answers themselves.
    const UnitCase cases[] = {
        {1, 1, -5, "dB", "-5.0dB"},            // the bytes 0F FB
        {0, 2, 7, "%", "7.00 %"},
        {0, 0, -1, "V", "-1 V"},               // the bytes 00 FF
        {3, 2, -5, "dB", "-0.05dB"},           // the bytes 80 5E
        {3, 2, -5, "%", "-0.05 %"},
        {3, 1, 415, "°C", "41.5°C"},           // sent as B0 43
        {0, 0, 90, "°", "90 °"},               // one character, though two bytes in UTF-8
        {0, 0, 5, "€", "5 €"},                 // 0x80, where Windows-1252 and Latin-1 differ
        {2, 3, 5, "m", "5.000 m"},
        {2, 3, 12, "m", "12.00 m"},            // fewer decimals as the number grows
        {2, 3, 1234, "m", "1234 m"},
        {2, 3, -1234, "m", "-1234.000 m"},     // negative numbers keep theirs
        {3, 3, 1500, "mV", "1.500mV"},
        {2, 1, -300, "mV", "-300.0mV"},
        {0, 0, 42, "", "42 "},                 // an empty unit is an answer too
    };
    QStringList arguments{"--analog-unit-only"};
    int id = 60001;
    for (const UnitCase& c : cases)
        arguments << "--unit" << QString("%1:%2:%3:%4:%5").arg(id++).arg(c.size).arg(c.decimals).arg(c.value).arg(QString::fromUtf8(c.unit));
    StartCamsim(arguments);

    StartCamctl({"dump", "1", "--device", "camera"});
    const CamctlRun run = Finish();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("camctl:"), std::string::npos) << run.err;
    const auto values = CameraValues(run.out);
    id = 60001;
    for (const UnitCase& c : cases) {
        const auto found = values.find(id++);
        ASSERT_NE(found, values.end()) << c.text;
        EXPECT_EQ(found->second, c.text);
    }
    EXPECT_EQ(values.at(739), "41.5°C"); // the camera's own temperature, from the menu
}

TEST_F(CamctlTest, DumpSaysPlainlyWhichUnitNeverCame)
{
    StartCamsim({"--analog-unit-only", "--no-units"});

    StartCamctl({"--timeout", "1000", "dump", "1", "--device", "camera"});
    const CamctlRun run = Finish();

    EXPECT_EQ(run.exitCode, 4); // timed out
    EXPECT_EQ(CameraValues(run.out).at(739), "(unit information missing)");
    EXPECT_NE(run.err.find("camera function 739: unit information still missing after 1000 ms"), std::string::npos) << run.err;
}

TEST_F(CamctlTest, WatchEndsCleanlyOnSigtermAndSigint)
{
    StartCamsim({"--drift", "200"});
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartCamctl({"watch", "1", "--device", "camera"});
        ASSERT_TRUE(Camctl.waitForReadyRead(20000)); // connected: the drift shows

        ::kill(static_cast<pid_t>(Camctl.processId()), signal);
        const CamctlRun run = Finish();

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err; // a clean end leaks nothing
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n'); // every line whole
    }
}

} // namespace
