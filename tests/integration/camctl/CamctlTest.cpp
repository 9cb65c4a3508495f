// camctl and camsim as separate processes on loopback, as a script runs them against devices.
#include "CamsimRunner.h"

#include "model/uNSSceneFile.h"
#include "model/uNSSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>

namespace {

// An exit code of -1 means camctl did not end by itself: the default covers a run that was never
// read, and Finish sets the same value after a crash or a death by signal. Comparing with 0, 2 or
// 6 therefore also catches a killed process.
struct CamctlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// camctl is looked up beside the test executable, so both must be built into the same directory.
QString CamctlPath() { return QDir(QCoreApplication::applicationDirPath()).filePath("camctl"); }

// GoogleTest makes a new fixture for each test, so no simulator state passes from one test to the
// next. Within a test the one QProcess serves every run in turn, and a run must have finished
// before the next one starts.
struct CamctlTest : ::testing::Test {
    Camsim Sim;
    QProcess Camctl;

    void StartCamsim(const QStringList& arguments)
    {
        std::string error;
        // ASSERT_TRUE only returns from the function it stands in, which must return void. That is
        // why this helper returns nothing and hands no result to the test.
        ASSERT_TRUE(Sim.Start(arguments, error)) << error;
    }

    void StartCamctl(const QStringList& arguments)
    {
        // The simulator's port and address come first and the caller's arguments follow. The
        // refusal cases rely on this order: they pass a second --destination behind this one and
        // expect that one to be judged.
        Camctl.start(CamctlPath(), QStringList{"--name-port", QString::number(Sim.NamePort()), "--destination",
                                 QString::fromStdString(Sim.NameHost())} + arguments);
        ASSERT_TRUE(Camctl.waitForStarted(5000));
    }

    // Waits up to 20 seconds, longer than the 10 seconds camctl gives a file command, so a command
    // that times out can still report it. The output is read after the end, when both streams are
    // complete.
    CamctlRun Finish()
    {
        EXPECT_TRUE(Camctl.waitForFinished(20000));
        return {Camctl.exitStatus() == QProcess::NormalExit ? Camctl.exitCode() : -1, Camctl.readAllStandardOutput().toStdString(),
                Camctl.readAllStandardError().toStdString()};
    }

    // Blocks until camctl is gone, so a later Run sees whatever this one changed in the simulator.
    CamctlRun Run(const QStringList& arguments)
    {
        StartCamctl(arguments);
        return Finish();
    }
};

// A function's line of a dump: its kind and its value as text.
struct DumpLine {
    int kind = -1;
    std::string value;
};
// Every line of a dump, by device ("camera", "base", "ocp") and function id.
std::map<std::pair<std::string, int>, DumpLine> DumpLines(const std::string& dump)
{
    std::map<std::pair<std::string, int>, DumpLine> lines;
    for (const QString& line : QString::fromStdString(dump).split('\n')) {
        // The fields are device, function id, one that is not looked at here, kind and value. Tabs
        // separate them, so a value may hold spaces, as "5.000 m" does.
        const QStringList fields = line.split('\t');
        // Anything without exactly five fields is passed over. That includes the empty string that
        // split leaves after the last newline. If a device and id came twice, the later line would
        // replace the earlier.
        if (fields.size() == 5)
            lines[{fields[0].toStdString(), fields[1].toInt()}] = {fields[3].toInt(), fields[4].toStdString()};
    }
    return lines;
}

// The value column of the camera's lines of a dump, by function id.
std::map<int, std::string> CameraValues(const std::string& dump)
{
    std::map<int, std::string> values;
    // Drops the device from the key, which is possible only because a single device is kept: the
    // same id may exist on the camera and on the base station.
    for (const auto& [key, line] : DumpLines(dump))
        if (key.first == "camera")
            values[key.second] = line.value;
    return values;
}

struct UnitCase {
    // The codes run from 0 to 3 in the order given, so 0 is 8 bit and 3 is coded decimal.
    int size; // size code: 8, 12, 16 bit, coded decimal
    int decimals;
    // Only with size code 3 does the number count in its last decimal: -5 with 2 decimals reads
    // -0.05, and 415 with 1 decimal reads 41.5. With the other codes it is the whole number and
    // the decimals are added as zeros, so 7 with 2 decimals reads 7.00.
    int value; // as camsim's --unit takes it
    // Units of two characters follow the number directly, as in "-5.0dB". A unit of one character
    // has a space before it, and an empty unit still leaves that space, as in "42 ".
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
    // Ids are handed out in table order from 60001. The checking loop starts again at the same
    // number and walks the table the same way, so both loops must count alike.
    int id = 60001;
    // The first case becomes "60001:1:1:-5:dB". The unit is filled in last because it may itself
    // be a percent sign, which a later arg call could take for part of a place marker. fromUtf8
    // keeps "°" and "€" as single characters.
    for (const UnitCase& c : cases)
        arguments << "--unit" << QString("%1:%2:%3:%4:%5").arg(id++).arg(c.size).arg(c.decimals).arg(c.value).arg(QString::fromUtf8(c.unit));
    StartCamsim(arguments);

    StartCamctl({"dump", "1", "--device", "camera"});
    const CamctlRun run = Finish();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An exit code of 0 alone would not show a complaint printed along the way, so stderr must
    // also be free of camctl's own messages.
    EXPECT_EQ(run.err.find("camctl:"), std::string::npos) << run.err;
    const auto values = CameraValues(run.out);
    id = 60001;
    for (const UnitCase& c : cases) {
        const auto found = values.find(id++);
        // Stops at a missing function, because the next line reads through the iterator.
        ASSERT_NE(found, values.end()) << c.text;
        EXPECT_EQ(found->second, c.text);
    }
    EXPECT_EQ(values.at(739), "41.5°C"); // the camera's own temperature, from the menu
}

TEST_F(CamctlTest, DumpSaysPlainlyWhichUnitNeverCame)
{
    StartCamsim({"--analog-unit-only", "--no-units"});

    // The shorter timeout keeps the test quick, and the message checked below has to name the same
    // 1000 ms.
    StartCamctl({"--timeout", "1000", "dump", "1", "--device", "camera"});
    const CamctlRun run = Finish();

    EXPECT_EQ(run.exitCode, 4); // timed out
    // The dump is printed even though the run failed: the function keeps its line, with a note in
    // place of the value.
    EXPECT_EQ(CameraValues(run.out).at(739), "(unit information missing)");
    EXPECT_NE(run.err.find("camera function 739: unit information still missing after 1000 ms"), std::string::npos) << run.err;
}

TEST_F(CamctlTest, WatchEndsCleanlyOnSigtermAndSigint)
{
    // Drifting values give watch something to print without any command from the test.
    StartCamsim({"--drift", "200"});
    // Both signals run against the same simulator, one after the other, so the second pass also
    // shows that the first camctl left it usable.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartCamctl({"watch", "1", "--device", "camera"});
        // The signal must not arrive before camctl is up and watching. Its first output proves
        // that it is, where a fixed delay would only be a guess.
        ASSERT_TRUE(Camctl.waitForReadyRead(20000)); // connected: the drift shows

        ::kill(static_cast<pid_t>(Camctl.processId()), signal);
        const CamctlRun run = Finish();

        // Had the signal ended the process by its default action, Finish would have returned -1
        // here.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err; // a clean end leaks nothing
        // back() on an empty string is undefined, so the output has to be known to hold something
        // first.
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n'); // every line whole
    }
}

TEST_F(CamctlTest, SetAndStepRefuseWhatTheyCannotSendExactly)
{
    StartCamsim({"--systems", "7"});
    // Exit code 6 stands for a well-formed value that the function cannot take, and 2 for a
    // command line that camctl does not accept at all. The steps of 127 and -127 leave the range 0
    // to 99 from any starting value, so those cases do not depend on the simulator's initial gain.
    struct RefusalCase {
        QStringList command; // after "set 7" or "step 7"
        int exitCode;
        const char* says;
    };
    // 513 is Gain/Red (analog, shown 0 to 99), 1026 the gain mode, 542 the iris (knob steps only).
    const RefusalCase cases[] = {
        {{"set", "513", "-5"}, 6, "function 513 cannot take -5: its range is 0 to 99"},
        {{"set", "513", "100"}, 6, "cannot take 100: its range is 0 to 99"},
        {{"set", "513", "99999999999999999999999"}, 6, "its range is 0 to 99"},
        {{"set", "513", "12.5"}, 6, "function 513 shows whole numbers: 12.5 cannot be sent exactly"},
        {{"set", "1026", "7"}, 6, "cannot take 7: its values are 0 (-3 dB), 1 (0 dB)"},
        {{"set", "1026", "-1"}, 6, "cannot take -1"},
        {{"set", "542", "50"}, 6, "function 542 takes knob steps only"},
        {{"step", "513", "127"}, 6, "its range is 0 to 99"},
        {{"step", "513", "-127"}, 6, "its range is 0 to 99"},
        {{"set", "513", "010"}, 2, "function 513 has no label '010', and camctl takes no such number"},
        {{"set", "513", "0x10"}, 2, "no such number"},
        {{"set", "513", "+5"}, 2, "no such number"},
        {{"set", "513", "1e3"}, 2, "no such number"},
        {{"set", "513", "12."}, 2, "no such number"},
        {{"set", "1026", "loud"}, 2, "function 1026 has no label 'loud'"},
        {{"--destination", "10.0.0", "dump", "7"}, 2, "--destination is a dotted IPv4 address"},
        {{"--destination", "256.1.1.1", "dump", "7"}, 2, "--destination is a dotted IPv4 address"},
        {{"--destination", "localhost", "dump", "7"}, 2, "--destination is a dotted IPv4 address"},
    };
    // Reads both functions in one dump through a new camctl process, so the values come from the
    // simulated camera and not from anything the refused run remembered. at() throws when a line
    // is absent, which fails the test.
    auto values = [this] {
        const auto lines = DumpLines(Run({"dump", "7", "--device", "camera"}).out);
        return std::make_pair(lines.at({"camera", 513}).value, lines.at({"camera", 1026}).value);
    };
    const auto before = values();
    for (const RefusalCase& c : cases) {
        QStringList arguments = c.command;
        // The system number goes behind the command word, so {"set", "513", "-5"} runs as "set 7
        // 513 -5". The --destination cases already name their system and stay as they are.
        if (arguments[0] == "set" || arguments[0] == "step")
            arguments.insert(1, "7");
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CamctlRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // A refusal goes to stderr only, so a script that reads stdout never takes it for a value.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(values(), before); // nothing was sent, not even wrapped or clamped

    // What is well formed and in reach goes through: a shown value, a label, a step.
    EXPECT_EQ(Run({"set", "7", "513", "0"}).out, "00\n");
    // The shown maximum itself is accepted, while 100 was refused above.
    EXPECT_EQ(Run({"set", "7", "513", "99"}).out, "99\n");
    // The step starts from the 99 just set, so 99 - 4 gives 95. These calls depend on their order.
    EXPECT_EQ(Run({"step", "7", "513", "-4"}).out, "95\n");
    // A label may look like a number with a sign. "+3 dB" is accepted because it is a label of
    // 1026, while "+5" was refused for 513, which has no such label.
    EXPECT_EQ(Run({"set", "7", "1026", "+3 dB"}).out, "+3 dB\n");
    // A mode also takes its plain value, and the answer is the label belonging to it: 4 comes back
    // as "+9 dB".
    EXPECT_EQ(Run({"set", "7", "1026", "4"}).out, "+9 dB\n");
}

TEST_F(CamctlTest, HelpNamesEveryDefaultAndTheValueRule)
{
    // Started directly, without StartCamctl, because there is no simulator here whose port and
    // address could be passed.
    Camctl.start(CamctlPath(), {"--help"});
    const CamctlRun run = Finish();
    EXPECT_EQ(run.exitCode, 0);
    // simplified() turns each run of spaces and line breaks into one space, so the expected
    // phrases match however the help text is wrapped or indented.
    const QString help = QString::fromStdString(run.out).simplified();
    for (const char* expected : {"--name-port <port> UDP port of the name requests. (default: 1500)",
                                 "--destination <address> IPv4 address the name requests go to. (default: 255.255.255.255)",
                                 "(default: 5000)", "(default: any)", "(default: 0)", "is a usage error",
                                 "A well-formed value that the function cannot take is refused"})
        EXPECT_TRUE(help.contains(expected)) << expected << "\n" << run.out;
}

TEST_F(CamctlTest, TheSimulatedSystemCarriesWhatThePagesShow)
{
    StartCamsim({});
    // Every special control of the pages finds its functions; the call is off and the bars have ends.
    struct Expected {
        const char* device;
        int id;
        int kind;
        const char* value; // nullptr: any
    };
    // Kind and value are compared separately. In these rows kind 5 goes with readings that carry a
    // unit, kind 2 with switches that are off, and kind 0 with controls whose value is left open.
    const Expected expected[] = {
        {"camera", 1055, 1, "CX-86"},      // camera type: the system's model
        {"camera", 1809, 1, "On Air"},     // tally: system 1 is on air
        {"camera", 785, 2, "Off"},         // call
        {"camera", 542, 0, nullptr},       // iris, and what it shows
        {"camera", 1039, 1, "5.6"},
        {"camera", 633, 0, nullptr},       // zoom and focus, and what they drive
        {"camera", 549, 0, nullptr},
        {"camera", 634, 0, nullptr},
        {"camera", 552, 0, nullptr},
        {"camera", 809, 2, "Off"},         // auto white, black and skin, and their triggers
        {"camera", 8193, 2, "Off"},
        {"camera", 820, 2, "Off"},
        {"camera", 8198, 2, "Off"},
        {"camera", 776, 2, "Off"},
        {"camera", 8192, 2, "Off"},
        {"camera", 1224, 1, nullptr},      // lighting steps through its list
        {"camera", 4097, 1, nullptr},      // scene files and what they show
        {"camera", 8196, 1, "1"},
        {"camera", 8195, 1, "1"},
        {"base", 8236, 5, "1200 m"},       // fiber bars: reading, empty end, full end, status
        {"base", 8235, 5, "2000 m"},
        {"base", 8237, 5, "0 m"},
        {"base", 8204, 1, "OK"},
        {"base", 8239, 5, "1200 m"},
        {"base", 8238, 5, "2000 m"},
        {"base", 8240, 5, "0 m"},
        {"base", 8242, 5, "14dB"},
        {"base", 8241, 5, "0dB"},
        {"base", 8243, 5, "20dB"},
        {"base", 8246, 5, "13dB"},
        {"base", 8245, 5, "0dB"},
        {"base", 8247, 5, "20dB"},
        {"base", 8260, 5, "850 m"},        // triax bars
        {"base", 8258, 5, "1500 m"},
        {"base", 8259, 5, "0 m"},
        {"base", 8264, 5, "22dB"},
        {"base", 8267, 5, "24dB"},
        {"base", 8262, 5, "0dB"},
        {"base", 8263, 5, "30dB"},
    };
    // No --device here, because the table has rows for both the camera and the base station.
    const CamctlRun run = Run({"dump", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = DumpLines(run.out);
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.device) + " " + std::to_string(e.id));
        const auto found = lines.find({e.device, e.id});
        ASSERT_NE(found, lines.end());
        EXPECT_EQ(found->second.kind, e.kind);
        // A null pointer must not reach the comparison, since std::string cannot be compared with
        // one. For such rows presence and kind are all that is checked.
        if (e.value) {
            EXPECT_EQ(found->second.value, e.value);
        }
    }
}

TEST_F(CamctlTest, SceneShowsAFileThePanelWroteAndRefusesADamagedOne)
{
    // The panel's own code stores a camera's transfer, as "save to usb" does.
    TNSSystem camera(1, nullptr);
    // The mode function needs its labels before the file is saved: the stored value 1 is expected
    // back as "0 dB".
    TNSFunctionBase* mode = camera.Camera()->Functions().GetOrCreate(1026);
    mode->SetDescriptor(TDescriptor::Of(KindMode).Word());
    mode->AddItems({0, 1}, {"-3 dB", "0 dB"});
    TNSFunctionBase* type = camera.Camera()->Functions().GetOrCreate(CameraTypeId);
    type->SetDescriptor(TDescriptor::Of(KindMode).Word());
    // Item 5 matches the value that the index block below carries for 1055, which is how the file
    // comes to say CX-86.
    type->AddItems({5}, {"CX-86"});
    const TBuffer index{0x04, 0x1F, 0x00, 0x01, 1, 5};                                  // 1055: 5
    // Ids are two bytes, high byte first: 0x02 0x01 is 2 * 256 + 1 = 513, and 0x04 0x02 is 1026.
    // The raw 128 is expected to show as 50 on the gain's scale of 0 to 99.
    const TBuffer values{0x02, 0x01, 0x00, 0x00, 1, 128, 0x04, 0x02, 0x00, 0x01, 1, 1}; // 513: 128, 1026: 1
    // The closing pair 0, 6 equals the size of index, and the pair 0, 12 inserted later equals the
    // size of values. Whoever changes either block must change its pair too.
    TBuffer packet{9, 0, 1, 0, 0, 12, 1, 0, 0, 6};
    packet.insert(packet.end(), index.begin(), index.end());
    packet.insert(packet.end(), {0, 12});
    packet.insert(packet.end(), values.begin(), values.end());
    TNSSceneFile file(&camera, SceneFileKind);
    // One packet carries the whole transfer, so it must report completion at once. Saving comes
    // only after that.
    ASSERT_EQ(file.AddTransferPacket(packet), TransferComplete);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("studio.tsf");
    ASSERT_TRUE(file.SaveToFile(path.toStdString(), "Studio one"));

    // Reading a scene file needs no system, so camctl runs without the simulator and without its
    // options.
    Camctl.start(CamctlPath(), {"scene", path});
    CamctlRun run = Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The header lines must follow each other in this order. The text stops after "saved: "
    // because the time differs from run to run.
    EXPECT_NE(run.out.find("kind: 6\nselective: no\ncamera type: CX-86\ncomment: Studio one\nsaved: "), std::string::npos) << run.out;
    // The newline in front ties 513 to the start of a line, and the single string requires the two
    // functions to be neighbours.
    EXPECT_NE(run.out.find("\n513\tGain/Red\t50\n1026\tGain\t0 dB\n"), std::string::npos) << run.out;

    Camctl.start(CamctlPath(), {"scene", path, "--json"});
    run = Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(json["cameraType"].toString(), "CX-86");
    // The default of true makes a missing key fail, where a default of false would pass unnoticed.
    EXPECT_EQ(json["selective"].toBool(true), false);
    EXPECT_EQ(json["values"].toArray().at(1).toObject()["value"].toString(), "0 dB");

    // One byte short: the last block claims more than is there.
    QFile stored(path);
    ASSERT_TRUE(stored.resize(stored.size() - 1));
    Camctl.start(CamctlPath(), {"scene", path});
    run = Finish();
    EXPECT_EQ(run.exitCode, 1);
    // The damage sits at the end of the file, yet nothing of the good part before it may be
    // printed.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("camctl: " + path.toStdString() + ": block 8 at offset"), std::string::npos) << run.err;
}

TEST_F(CamctlTest, FilesAreListedAndTheirCommandsAnswered)
{
    StartCamsim({"--systems", "4"});
    CamctlRun run = Run({"files", "4", "--device", "camera"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 matches only at the very beginning, so this asks whether the output
    // starts with the line of file 1.
    EXPECT_EQ(run.out.rfind("1\tScene file 1\tScene 1\tsave to usb,load from usb,store,recall,rename,delete,protect,unprotect\tidle\tcamera\n", 0),
              0u) << run.out;
    EXPECT_NE(run.out.find("\n5\tCustomer std.\tCustomer\t"), std::string::npos) << run.out;
    // Each file takes one line, so counting newlines counts files: five on the camera, and two on
    // the base station below.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
    const std::string base = Run({"files", "4", "--device", "base"}).out;
    EXPECT_EQ(std::count(base.begin(), base.end(), '\n'), 2) << base;

    // The rows share one simulator and build on each other: file 3 is stored, protected, refused a
    // second store, released and then renamed. Moving a row changes what the later ones meet.
    struct FileCase {
        QStringList command; // after "file 4"
        int exitCode;
        const char* says; // on stdout for exit 0, else on stderr
    };
    const FileCase cases[] = {
        {{"3", "store"}, 0, "Succesful\n"},
        {{"3", "protect"}, 0, "Succesful\n"},
        {{"3", "store"}, 6, "camctl: store of file 3: ReadOnly"},
        {{"3", "unprotect"}, 0, "Succesful\n"},
        {{"3", "rename", "Night"}, 0, "Succesful\n"},
        {{"2", "recall"}, 6, "camctl: recall of file 2: Empty file"},
        {{"5", "rename", "Other"}, 6, "camctl: file 5 does not offer rename"},
        {{"9", "store"}, 5, "camctl: system 4 has no file 9"},
        {{"3", "jump"}, 2, "COMMAND is store, recall, rename, delete, protect or unprotect"},
        {{"3", "rename"}, 2, "rename, and only rename, takes a NAME"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        run = Run(QStringList{"file", "4"} + c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // The stream is picked by the expected exit code, so a message on the wrong stream fails
        // as well.
        EXPECT_NE((c.exitCode == 0 ? run.out : run.err).find(c.says), std::string::npos) << run.out << run.err;
    }
    // A new listing shows that the rename reached the device and was not merely acknowledged.
    EXPECT_NE(Run({"files", "4", "--device", "camera"}).out.find("\n3\tScene file 3\tNight\t"), std::string::npos);
}

TEST_F(CamctlTest, SaveWritesTheDevicesFileAndLoadSendsItBack)
{
    StartCamsim({"--systems", "2"});
    // The file needs content before it can be saved, so the camera's current settings are stored
    // in it first.
    ASSERT_EQ(Run({"file", "2", "1", "store"}).exitCode, 0);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("studio");
    CamctlRun run = Run({"save", "2", "1", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The path was given without an extension. camctl adds ".tsf" and prints the name it really
    // wrote, which a script can use as it stands.
    EXPECT_EQ(run.out, (path + ".tsf\n").toStdString());
    EXPECT_EQ(Run({"scene", path + ".tsf"}).exitCode, 0);

    const auto gainOf = [this] { return DumpLines(Run({"dump", "2", "--device", "camera"}).out).at({"camera", 513}).value; };
    // Nothing has changed the gain since the store, so this is also the value inside the file.
    const std::string saved = gainOf();
    // Picks a gain that surely differs from the saved one: 20 if that was 10, otherwise 10.
    // Without a difference, a load that did nothing would pass.
    ASSERT_EQ(Run({"set", "2", "513", saved == "10" ? "20" : "10"}).exitCode, 0);
    run = Run({"load", "2", "2", path + ".tsf"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Loading into file 2 also brings the camera itself back to the stored gain.
    EXPECT_EQ(gainOf(), saved);
    // The loaded file takes its label from the file name, without directory or extension.
    EXPECT_NE(Run({"files", "2", "--device", "camera"}).out.find("\n2\tScene file 2\tstudio\t"), std::string::npos);

    // The full load has restored the gain, so it must be moved away again before the selective
    // load can prove anything.
    ASSERT_EQ(Run({"set", "2", "513", saved == "10" ? "20" : "10"}).exitCode, 0);
    run = Run({"load", "2", "3", path + ".tsf", "--selective"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(gainOf(), saved);

    // Trouble with the local file gives exit code 1, here for a directory that does not exist. The
    // device turning a file down, as file 5 does below, gives 6.
    EXPECT_EQ(Run({"save", "2", "2", QDir(dir.path()).filePath("missing/x.tsf")}).exitCode, 1);
    run = Run({"load", "2", "2", QDir(dir.path()).filePath("missing.tsf")});
    EXPECT_EQ(run.exitCode, 1);
    run = Run({"load", "2", "5", path + ".tsf", "--selective"});
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_NE(run.err.find("file 5 takes no selective loads"), std::string::npos) << run.err;
}

TEST_F(CamctlTest, AFileCommandWithoutAnswerTimesOut)
{
    StartCamsim({"--file-fault", "never-answer"});
    // The simulator takes the command and stays silent, so this test lasts about as long as
    // camctl's limit of 10 seconds.
    const CamctlRun run = Run({"file", "1", "1", "store"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("camctl: file 1 got no answer within 10 s"), std::string::npos) << run.err;
}

} // namespace

TEST_F(CamctlTest, AlarmRaisesAndClearsASimulatedFault)
{
    StartCamsim({"--systems", "2"});
    // The order matters: the second "on" for 826 needs the first, and "off" clears what both
    // raised. Failing rows expect an empty stdout.
    struct AlarmCase {
        QStringList command; // after "alarm 2"
        int exitCode;
        const char* out;
    };
    // 826 is the base station's generator lock, 739 the camera's temperature (no value labels).
    const AlarmCase cases[] = {
        {{"826", "on"}, 0, "Unlocked\n"},
        {{"826", "on"}, 0, "Unlocked\n"}, // raised twice stays on the label it went to
        {{"739", "on"}, 0, "41.5°C\n"},
        {{"826", "off"}, 0, "Locked\n"},
        {{"826", "maybe"}, 2, ""},
        {{"9999", "on"}, 5, ""},
    };
    for (const AlarmCase& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const CamctlRun run = Run(QStringList{"alarm", "2"} + c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // The state stays with the device: another client sees it.
    const auto lines = DumpLines(Run({"dump", "2"}).out);
    // The dump runs in a new process after all the cases, and the last accepted command for 826
    // was "off".
    EXPECT_EQ(lines.at({"base", 826}).value, "Locked");
}
