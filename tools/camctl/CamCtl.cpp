/*
 * Runs the camctl commands against the devices themselves, through the model's registry, systems
 * and functions. A command first goes through Connect, which brings the system up in stages, then
 * finds its function or file, sends, and waits for the device's report. All waiting happens in
 * WaitFor, which keeps Qt's events running, so model callbacks fire inside it and set local flags
 * that the conditions read. Such callbacks and the shared file hooks are cleared before those
 * locals go. Scene files are printed without any device.
 */
#include "CamCtl.h"

#include "model/uMenuTable.h"
#include "model/uNSName.h"
#include "model/uNSSceneFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <ostream>

namespace {

// The address as "host:port", or "offline", in the form that the discovery through the API prints
// too.
std::string Status(const TNSDevice* device)
{
    if (!device->Online())
        return "offline";
    return device->Host() + ":" + std::to_string(device->Port());
}

// Connect takes a device as ready when its status function exists and holds 1. Before that
// function has arrived, Find gives null and the device counts as not started.
bool Started(TNSDevice* device)
{
    const TNSFunctionBase* status = device->Functions().Find(StatusFunctionId(device->DeviceType()));
    return status && status->Value() == 1;
}

// Thrown out of the waiting when SIGINT or SIGTERM came.
struct TStopRequest {};

// The part of a function's text that has not arrived yet: the labels of its values (kinds 1 and 2)
// or its decimals and unit (kind 5); none when the text is complete. Both come after the list,
// each on a request of its own.
const char* MissingPart(const TNSFunctionBase* f)
{
    // Labels that were never requested are not missing: only a request still open counts.
    if (f->FInfoRequested && !f->FInfoComplete)
        return "value labels";
    if (f->Kind() == KindUnit && !f->FUnitKnown)
        return "unit information";
    return nullptr;
}

// The value as text, or plainly what it still waits for.
std::string ValueText(const TNSFunctionBase* f)
{
    if (const char* missing = MissingPart(f))
        return std::string("(") + missing + " missing)";
    return f->FormatValue(f->Value()); // the model holds device texts in UTF-8
}

template <typename Visit>
void ForEachDevice(TNSSystem* system, Visit visit)
{
    for (std::size_t i = 0; i < system->DeviceCount(); ++i)
        visit(system->DeviceAt(i));
}

// A number as camctl reads it: an optional minus, digits without a leading zero, optionally a
// point and decimals. Forms that readers take differently (010 as octal, 0x10, +5, 1e3) are none.
struct TNumber {
    // Kept apart from the decimals, so "-0.5" reads as Whole 0 with one decimal and only the
    // decimals tell that something would be lost.
    std::int64_t Whole = 0; // signed; far beyond every function's range when the digits overflow
    qsizetype Decimals = 0;
};
std::optional<TNumber> ReadNumber(const std::string& text)
{
    // The groups are sign, whole digits and decimals: "-12.50" gives "-", "12" and "50", so Whole
    // is -12 and Decimals is 2. Trailing zeros count as decimals.
    static const QRegularExpression form(QStringLiteral("^(-?)(0|[1-9][0-9]*)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch match = form.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    bool fits = false;
    std::int64_t whole = match.captured(2).toLongLong(&fits);
    // Digits beyond 64 bits become the largest value, which the range checks then refuse. Its
    // negative also fits, so the sign can be applied below without overflow.
    if (!fits)
        whole = std::numeric_limits<std::int64_t>::max();
    return TNumber{match.capturedLength(1) > 0 ? -whole : whole, match.capturedLength(3)};
}

// Why camctl cannot write the function's value as a whole; empty when it can.
std::string Unwritable(const TNSFunctionBase* f)
{
    if (f->Kind() == KindText)
        return "is a text, which camctl does not write";
    if (f->Kind() == KindUnit)
        return "is a measured value, which its device reports";
    if (f->Resolution() == SizeCodedDecimal)
        return "has no value that a write can carry";
    return {};
}

// The values of the function's list with their labels: "0 (Off), 1 (On)".
std::string ListText(const TNSFunctionBase* f)
{
    std::string text;
    for (std::size_t i = 0; i < f->FValues.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(f->FValues[i]);
        // A list can have fewer labels than values, for example while they are still arriving; the
        // rest show as bare numbers.
        if (i < f->FTexts.size())
            text += " (" + f->FTexts[i] + ")";
    }
    return text;
}

// The value the function shows: the display value of an analog function, the value itself of others.
std::int64_t Shown(const TNSFunctionBase* f) { return f->Kind() == KindAnalog ? f->DisplayValue() : f->Value(); }

// Why the function cannot take the value as it shows it; empty when it can, with raw the value on
// the wire. Nothing is wrapped or clamped: a value out of reach is refused.
std::string Refusal(const TNSFunctionBase* f, std::int64_t shown, std::int32_t& raw)
{
    // Analog limits are in display values, so the check comes before ToRaw converts to the wire
    // value. Comparing in 64 bits before the cast matters: 4294967297 would otherwise wrap to 1
    // and pass.
    if (f->Kind() == KindAnalog) {
        if (shown < f->Min() || shown > f->Max())
            return "its range is " + std::to_string(f->Min()) + " to " + std::to_string(f->Max());
        raw = f->ToRaw(static_cast<std::int32_t>(shown));
        return {};
    }
    // A list allows just its own values, even when others lie between them: with 0, 2 and 4, a 3
    // is refused.
    if (!f->FValues.empty()) {
        if (std::find(f->FValues.begin(), f->FValues.end(), shown) == f->FValues.end())
            return "its values are " + ListText(f);
        raw = static_cast<std::int32_t>(shown);
        return {};
    }
    // Without a list the value is an unsigned number of the function's width.
    const std::int64_t highest = f->Resolution() == SizeByte ? 255 : f->Resolution() == Size12Bit ? 4095 : 65535;
    if (shown < 0)
        return "it has no negative values";
    if (shown > highest)
        return "its range is 0 to " + std::to_string(highest);
    raw = static_cast<std::int32_t>(shown);
    return {};
}

// The refusal in words that follow "function ID"; empty when the function takes the value.
std::string Refused(const TNSFunctionBase* f, const std::string& asTyped, std::int64_t shown, std::int32_t& raw)
{
    // raw holds a value to send only when the returned text is empty; callers must test that
    // first.
    const std::string why = Refusal(f, shown, raw);
    return why.empty() ? why : "cannot take " + asTyped + ": " + why;
}

// The menu's caption and label ("Gain/Red"), which say more than the function's name alone.
std::string MenuName(const TNSFunctionBase* f)
{
    // Looked up by id alone. An id with no menu entry falls back to the function's own name, then
    // to "-", which keeps the column filled.
    const TMenuDefinition* menu = FindMenuDefinition(f->Id());
    if (!menu)
        return f->FName.empty() ? "-" : f->FName;
    return *menu->SubCaption ? std::string(menu->Caption) + "/" + menu->SubCaption : menu->Caption;
}

} // namespace

// These words are the device column of the output and also what the API client sends and compares,
// so changing one changes both. Any other type gives "any".
const char* DeviceName(std::uint8_t type)
{
    switch (type) {
    case DeviceCamera:
        return "camera";
    case DeviceBaseStation:
        return "base";
    case DeviceOcp:
        return "ocp";
    default:
        return "any";
    }
}

// Puts a handler in front of the registry's own to collect panels. The earlier handler is kept and
// called for every answer, as the registry would otherwise no longer learn of devices. It must
// already be set at this point, since it is called without a test.
TCamCtl::TCamCtl(const TCamCtlOptions& options, std::ostream& out, std::ostream& err) : FOptions(options), FOut(out), FErr(err)
{
    TNSName* client = FRegistry.NameClient();
    auto registryAnswer = client->OnAnswer;
    client->OnAnswer = [this, registryAnswer](TNSName* sender, std::uint8_t type, const std::string& host, const std::string& name,
                                              std::uint16_t port) {
        if (type == DevicePanel) {
            // Answers repeat, so a panel is stored once per name and host; otherwise Discover
            // would print it again for each round.
            const bool known = std::any_of(FPanels.begin(), FPanels.end(), [&](const TPanelAnswer& p) { return p.Name == name && p.Host == host; });
            if (!known)
                FPanels.push_back({name, host, port});
        }
        registryAnswer(sender, type, host, name, port);
    };
}

// The handler captures this object. The registry is a member and is destroyed after this body, so
// an answer during its teardown must not reach the handler.
TCamCtl::~TCamCtl() { FRegistry.NameClient()->OnAnswer = nullptr; }

bool TCamCtl::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The loop sleeps until a socket, a protocol timer, a stop signal or this timer wakes it.
    bool timeUp = false;
    // Its timeout is itself an event, which wakes the blocking processEvents call below. With
    // timeoutMs 0 it is not started and the wait has no end of its own.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&timeUp] { timeUp = true; });
    if (timeoutMs > 0)
        timer.start(timeoutMs);
    // The condition is tested before the stop request and the time, so a result that arrives
    // together with the timeout still counts as success.
    while (!condition()) {
        // FStop is set by Watch, which catches the exception. Throwing leaves nested waits, such
        // as those in Connect, without a special return value at each level.
        if (FStop && FStop->Requested())
            throw TStopRequest{};
        if (timeUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool TCamCtl::Wanted(const TNSDevice* device) const
{
    return FOptions.DeviceType == DeviceAny || device->DeviceType() == FOptions.DeviceType;
}

void TCamCtl::ForEachFunction(TNSSystem* system, const std::function<void(TNSDevice*, TNSFunctionBase*)>& visit) const
{
    ForEachDevice(system, [this, &visit](TNSDevice* d) {
        if (Wanted(d))
            d->Functions().ForEach([&visit, d](TNSFunctionBase* f) { visit(d, f); });
    });
}

// Hidden functions are passed over: they are not printed, so a label they lack must not hold up
// Connect or change the exit code of Dump.
void TCamCtl::ForEachIncomplete(TNSSystem* system, const std::function<void(TNSDevice*, TNSFunctionBase*)>& visit) const
{
    ForEachFunction(system, [&visit](TNSDevice* d, TNSFunctionBase* f) {
        if (f->Availability() != AvailabilityHidden && MissingPart(f))
            visit(d, f);
    });
}

int TCamCtl::CountIncomplete(TNSSystem* system) const
{
    int count = 0;
    ForEachIncomplete(system, [&count](TNSDevice*, TNSFunctionBase*) { ++count; });
    return count;
}

// The wait has a condition that never holds, so it uses its full time just to let answers come in:
// at most 2500 ms, or TimeoutMs when that is shorter. A panel alone is enough for ExitOk, even
// with no system online.
int TCamCtl::Discover()
{
    // Devices answer once a second; two rounds catch every one that is there.
    WaitFor([] { return false; }, std::min(FOptions.TimeoutMs, 2500));
    int found = 0;
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
        TNSSystem* system = FRegistry.SystemByNumber(n);
        if (!system->Online())
            continue;
        ++found;
        FOut << "system " << n << ":";
        ForEachDevice(system, [this](TNSDevice* d) { FOut << " " << DeviceName(d->DeviceType()) << " " << Status(d); });
        FOut << "\n";
    }
    for (const TPanelAnswer& panel : FPanels)
        FOut << "panel " << panel.Name << ": " << panel.Host << ":" << panel.Port << "\n";
    if (found == 0 && FPanels.empty()) {
        FErr << "camctl: nothing answered\n";
        return ExitNoSystem;
    }
    return ExitOk;
}

// Goes through three waits: a wanted device online, then each of those started, then their texts
// complete. Each has the full TimeoutMs, so the whole can take three times as long. The system is
// set before the first wait and stays set when a later one fails.
int TCamCtl::Connect(int number, TNSSystem*& system)
{
    system = FRegistry.SystemByNumber(number);
    if (!system) {
        FErr << "camctl: system numbers are 1 to 99\n";
        return ExitUsage;
    }
    bool anyWanted = false;
    auto wantedOnline = [this, system, &anyWanted] {
        anyWanted = false;
        ForEachDevice(system, [&](TNSDevice* d) { anyWanted = anyWanted || (Wanted(d) && d->Online()); });
        return anyWanted;
    };
    if (!WaitFor(wantedOnline, FOptions.TimeoutMs)) {
        FErr << "camctl: system " << number << " did not answer\n";
        return ExitNoSystem;
    }
    system->Activate();
    // Devices that are not wanted or not online do not count, so a camera that is switched off
    // does not keep the base station from being used. One that goes offline during the wait drops
    // out the same way.
    auto all = [this, system](bool (*ready)(TNSDevice*)) {
        bool every = true;
        ForEachDevice(system, [&](TNSDevice* d) { every = every && (!Wanted(d) || !d->Online() || ready(d)); });
        return every;
    };
    if (!WaitFor([&all] { return all(Started); }, FOptions.TimeoutMs)) {
        FErr << "camctl: system " << number << " did not report its functions in time\n";
        return ExitTimeout;
    }
    // Missing labels or units are reported but do not fail the connection, since a write by number
    // can still work. Dump counts them again for its own exit code.
    if (!WaitFor([this, system] { return CountIncomplete(system) == 0; }, FOptions.TimeoutMs)) {
        ForEachIncomplete(system, [this](TNSDevice* d, TNSFunctionBase* f) {
            FErr << "camctl: " << DeviceName(d->DeviceType()) << " function " << f->Id() << ": " << MissingPart(f)
                 << " still missing after " << FOptions.TimeoutMs << " ms\n";
        });
    }
    return ExitOk;
}

// Same columns as the output through the API: device, id, name, kind, text. The cast makes the
// kind print as digits, also where its type is a byte that a stream would show as a character.
void TCamCtl::PrintFunction(const TNSDevice* device, const TNSFunctionBase* f)
{
    FOut << DeviceName(device->DeviceType()) << "\t" << f->Id() << "\t" << MenuName(f) << "\t" << int(f->Kind()) << "\t"
         << ValueText(f) << "\n";
}

int TCamCtl::Dump(int number)
{
    TNSSystem* system = nullptr;
    if (const int result = Connect(number, system); result != ExitOk)
        return result;
    ForEachFunction(system, [this](TNSDevice* d, TNSFunctionBase* f) {
        if (f->Availability() != AvailabilityHidden)
            PrintFunction(d, f);
    });
    // Each function is listed; one whose text is incomplete says what it misses, and so does the exit code.
    return CountIncomplete(system) == 0 ? ExitOk : ExitTimeout;
}

// A hidden function is treated like one that does not exist. The pointer is to be used only after
// ExitOk, as it can also be set when the function is hidden.
int TCamCtl::ConnectFunction(int number, std::uint16_t id, TNSFunctionBase*& found)
{
    TNSSystem* system = nullptr;
    if (const int result = Connect(number, system); result != ExitOk)
        return result;
    found = system->FindFunction(id, FOptions.DeviceType);
    if (!found || found->Availability() == AvailabilityHidden) {
        FErr << "camctl: system " << number << " has no function " << id << "\n";
        return ExitNoFunction;
    }
    return ExitOk;
}

// The common path of Set and Step. The value callback sees the function after it has connected and
// either fills raw and gives ExitOk, or fills why with words that follow "function ID" and gives
// the exit code to return.
int TCamCtl::Send(int number, std::uint16_t id, const TValueOf& value)
{
    TNSFunctionBase* f = nullptr;
    if (const int result = ConnectFunction(number, id, f); result != ExitOk)
        return result;
    if (f->Access() == AccessReadOnly) {
        FErr << "camctl: function " << id << " is read-only\n";
        return ExitRefused;
    }
    std::int32_t raw = 0;
    std::string why;
    if (const int verdict = value(f, raw, why); verdict != ExitOk) {
        FErr << "camctl: function " << id << " " << why << "\n";
        return verdict;
    }
    bool echoed = false;
    // Set before sending, so a report that comes during SendValue is not missed.
    f->OnValue = [&echoed](TNSFunctionBase*) { echoed = true; };
    f->SendValue(raw);
    const bool answered = WaitFor([&echoed] { return echoed; }, FOptions.TimeoutMs);
    // Cleared on success and timeout alike, because the handler refers to a local variable.
    f->OnValue = nullptr;
    if (!answered) {
        FErr << "camctl: the device did not report the new value\n";
        return ExitTimeout;
    }
    // Prints the value the function now holds, which can differ from the one asked for if the
    // device adjusted it.
    FOut << ValueText(f) << "\n";
    return ExitOk;
}

int TCamCtl::Set(int number, std::uint16_t id, const std::string& text)
{
    return Send(number, id, [&text](const TNSFunctionBase* f, std::int32_t& raw, std::string& why) {
        // Relative functions come first: they take steps, so neither a label nor a number would
        // mean anything to them.
        if (f->Relative()) {
            why = "takes knob steps only: use camctl step";
            return ExitRefused;
        }
        if (why = Unwritable(f); !why.empty())
            return ExitRefused;
        // Labels win over numbers. If value 0 has the label "1", typing 1 sends 0.
        if (const auto label = f->ValueOfLabel(text)) {
            raw = *label;
            return ExitOk;
        }
        const auto number = ReadNumber(text);
        if (!number) {
            why = "has no label '" + text + "', and camctl takes no such number (see camctl --help)";
            return ExitUsage;
        }
        // Cutting the decimals off would send something other than what was typed, 2 for 2.5.
        // "5.0" is refused as well, as the decimals are counted and not looked at.
        if (number->Decimals > 0) {
            why = "shows whole numbers: " + text + " cannot be sent exactly";
            return ExitRefused;
        }
        why = Refused(f, text, number->Whole, raw);
        return why.empty() ? ExitOk : ExitRefused;
    });
}

int TCamCtl::Step(int number, std::uint16_t id, int steps)
{
    return Send(number, id, [steps](const TNSFunctionBase* f, std::int32_t& raw, std::string& why) {
        if (f->Relative()) {
            // A step back is sent in two's complement: -1 becomes 255 and -3 becomes 253, while 1
            // stays 1.
            raw = steps & 0xFF; // one knob step, as a signed byte
            return ExitOk;
        }
        // Counted from the shown value in 64 bits, so the sum cannot overflow. A target past the
        // end is refused, not clamped: 95 plus 10 with a maximum of 99 gives 105 and an error.
        const std::int64_t target = Shown(f) + steps;
        if (why = Unwritable(f); why.empty())
            why = Refused(f, std::to_string(target), target, raw);
        return why.empty() ? ExitOk : ExitRefused;
    });
}

int TCamCtl::Alarm(int number, std::uint16_t id, bool raised)
{
    // The simulator's fault switch: a write whose descriptor carries bit 15, which no panel sends.
    constexpr std::uint16_t faultSwitch = 1 << 15;
    TNSFunctionBase* f = nullptr;
    if (const int result = ConnectFunction(number, id, f); result != ExitOk)
        return result;
    // Copied, so the loop does not depend on the function's own list while the writes go out.
    const auto links = f->Links();
    for (TNSControl* link : links)
        link->SendWrite(id, static_cast<std::uint16_t>(f->BuildDescriptor() | faultSwitch), {static_cast<std::uint8_t>(raised)});
    // Waits for the state, not for a change, so asking for an alarm state that is already there
    // succeeds at once.
    if (!WaitFor([f, raised] { return (f->Alarm() != 0) == raised; }, FOptions.TimeoutMs)) {
        FErr << "camctl: the device did not report the alarm " << (raised ? "raised" : "cleared") << "\n";
        return ExitTimeout;
    }
    FOut << ValueText(f) << "\n";
    return ExitOk;
}

int TCamCtl::Watch(int number, int durationMs)
{
    // Created before Connect, so an interrupt while still connecting also ends the watch in order,
    // with ExitOk.
    FStop.emplace();
    TNSSystem* system = nullptr;
    try {
        if (const int result = Connect(number, system); result != ExitOk)
            return result;
        ForEachFunction(system, [this](TNSDevice* d, TNSFunctionBase* f) {
            // Takes over the value callback of each wanted function, hidden ones too: one that
            // becomes visible later is then printed, as availability is tested at the time of the
            // report.
            f->OnValue = [this, d](TNSFunctionBase* g) {
                // A text still incomplete shows when its missing part arrives: that notifies too.
                if (g->Availability() == AvailabilityHidden || MissingPart(g))
                    return;
                PrintFunction(d, g);
                FOut.flush();
            };
        });
        // The condition never holds, so the time or a stop request ends this wait. Printing
        // happens in the callbacks that run inside it.
        WaitFor([] { return false; }, durationMs);
    } catch (const TStopRequest&) {
        // An interrupt is the usual end of a watch without a duration.
    }
    // Reached after the time is over and after an interrupt alike. The callbacks hold this object
    // and the device, so they must not stay on the functions.
    if (system)
        ForEachFunction(system, [](TNSDevice*, TNSFunctionBase* f) { f->OnValue = nullptr; });
    FOut.flush();
    return ExitOk;
}

namespace {

// ConnectFiles waits for a file list from each wanted online device that passes this test. An OCP
// is left out so that it does not hold up that wait.
bool IsFileDevice(const TNSDevice* device) { return device->DeviceType() != DeviceOcp; }

// The texts of the file's commands: "save to usb,load from usb,store".
std::string CommandsText(const TNSFileFunction* f)
{
    std::string text;
    for (const std::string& command : f->FTexts)
        text += (text.empty() ? "" : ",") + command;
    return text;
}

// The commands camctl file runs, by their texts.
std::optional<std::uint8_t> FileCommandOf(const std::string& text)
{
    // Limited to the six commands that need no local file. Saving and loading have commands of
    // their own, so their texts give no value here.
    for (const std::uint8_t command : {FileStore, FileRecall, FileRename, FileDelete, FileProtect, FileUnprotect})
        if (CommandText(command) == text)
            return command;
    return std::nullopt;
}

} // namespace

int TCamCtl::ConnectFiles(int number, TNSSystem*& system)
{
    if (const int result = Connect(number, system); result != ExitOk)
        return result;
    // A device without a file object yet counts as not listed. If no wanted device can have files,
    // nothing is left to wait for and the test holds at once.
    auto listed = [this, system] {
        bool every = true;
        ForEachDevice(system, [&](TNSDevice* d) {
            if (Wanted(d) && d->Online() && IsFileDevice(d))
                every = every && d->File() && d->File()->ServerState() == 1;
        });
        return every;
    };
    if (!WaitFor(listed, FOptions.TimeoutMs)) {
        FErr << "camctl: system " << number << " did not list its files in time\n";
        return ExitTimeout;
    }
    return ExitOk;
}

// The first wanted device with the id wins, in the system's device order. Prints its own message
// when there is none, so callers just return ExitNoFunction on null.
TNSFileFunction* TCamCtl::FindFile(TNSSystem* system, std::uint16_t id)
{
    TNSFileFunction* found = nullptr;
    ForEachDevice(system, [&](TNSDevice* d) {
        if (!found && Wanted(d) && d->File())
            found = d->File()->Files().Find(id);
    });
    if (!found || found->Availability() == AvailabilityHidden) {
        FErr << "camctl: system " << system->Number() << " has no file " << id << "\n";
        return nullptr;
    }
    return found;
}

int TCamCtl::Files(int number)
{
    TNSSystem* system = nullptr;
    if (const int result = ConnectFiles(number, system); result != ExitOk)
        return result;
    ForEachDevice(system, [this](TNSDevice* d) {
        if (!Wanted(d) || !d->File())
            return;
        TFilesList& files = d->File()->Files();
        for (std::size_t i = 0; i < files.Count(); ++i) {
            const TNSFileFunction* f = files.At(i);
            // The idle state gets its own word here; the other states use the texts that
            // RunFileCommand prints as results.
            const std::string state = f->FState == FileStateIdle ? "idle" : StatusText(f->FState);
            FOut << f->FFileId << "\t" << FileTypeText(f->FFileType) << "\t" << f->FFileName << "\t" << CommandsText(f) << "\t"
                 << state << "\t" << DeviceName(d->DeviceType()) << "\n";
        }
    });
    return ExitOk;
}

// Runs one command on a file and waits for its end. The callers set the hook that supplies a name
// or path beforehand and clear it afterwards. Nothing is printed on success, as each caller has
// its own line for that.
int TCamCtl::RunFileCommand(TNSSystem* system, std::uint16_t id, std::uint8_t command)
{
    TNSFileFunction* file = FindFile(system, id);
    if (!file)
        return ExitNoFunction;
    if (!file->Supports(command)) {
        FErr << "camctl: file " << id << " does not offer " << CommandText(command) << "\n";
        return ExitRefused;
    }
    // The device may remove the file, or change its list, while the command runs: the file stays
    // readable here until the command's result is known.
    TNSFile* link = file->FFile;
    const std::shared_ptr<TNSFileFunction> held = link->Files().Hold(file);
    bool failedHere = false;
    // A notice from the model during the command is printed at once and remembered, so the end of
    // the method can tell a failure already explained from one where no answer came.
    FileHooks().Notify = [this, &failedHere](int, const std::string& text) {
        FErr << "camctl: " << text << "\n";
        failedHere = true;
    };
    // Must have put the state to busy by the time it returns: the wait below ends as soon as the
    // state is anything else.
    held->SendValue(command);
    // Compares with the held object and not just with null, as a new file could have taken the
    // same id. A file that left the list after its result arrived is not counted as removed.
    auto removed = [&] { return link->Files().Find(id) != held.get() && held->FState == FileStateBusy; };
    // Lasts TimeoutMs longer than a file may stay busy, so a failed state set at the end of that
    // time is still seen here.
    WaitFor([&] { return held->FState != FileStateBusy || removed(); }, FileBusyTimeoutMs + FOptions.TimeoutMs);
    // The hook refers to a local variable and is shared, so it is cleared before any of the
    // returns below.
    FileHooks().Notify = nullptr;
    if (removed()) {
        FErr << "camctl: the device removed file " << id << "\n";
        return ExitRefused;
    }
    if (held->FState == FileStateSuccessful)
        return ExitOk;
    // Failed without any notice is taken as no answer and gives ExitTimeout. SaveFile relies on
    // this to recognise a file it could not write.
    if (held->FState == FileStateFailed && !failedHere) {
        FErr << "camctl: file " << id << " got no answer within " << FileBusyTimeoutMs / 1000 << " s\n";
        return ExitTimeout;
    }
    FErr << "camctl: " << CommandText(command) << " of file " << id << ": " << StatusText(held->FState) << "\n";
    // A failure that the model explained with a notice gives ExitFailure; other results, such as a
    // refusal by the device, give ExitRefused.
    return failedHere && held->FState == FileStateFailed ? ExitFailure : ExitRefused;
}

int TCamCtl::FileCommand(int number, std::uint16_t id, const std::string& text, const std::string& name)
{
    const auto command = FileCommandOf(text);
    if (!command) {
        FErr << "camctl: COMMAND is store, recall, rename, delete, protect or unprotect\n";
        return ExitUsage;
    }
    // True only when exactly one of the two holds: a rename without a name, or a name with another
    // command. Checked before connecting, so a typing mistake costs no wait.
    if ((*command == FileRename) != !name.empty()) {
        FErr << "camctl: rename, and only rename, takes a NAME\n";
        return ExitUsage;
    }
    TNSSystem* system = nullptr;
    if (const int result = ConnectFiles(number, system); result != ExitOk)
        return result;
    // Answers the model's question for a name with the one from the command line, so no dialog is
    // needed.
    FileHooks().AskName = [&name](std::string& typed, const std::string&, int) {
        typed = name;
        return true;
    };
    const int result = RunFileCommand(system, id, *command);
    FileHooks().AskName = nullptr;
    if (result == ExitOk)
        FOut << StatusText(FileStateSuccessful) << "\n";
    return result;
}

int TCamCtl::SaveFile(int number, std::uint16_t id, const std::string& path)
{
    TNSSystem* system = nullptr;
    if (const int result = ConnectFiles(number, system); result != ExitOk)
        return result;
    // The test is case-sensitive: "look" becomes "look.tsf" and "look.TSF" becomes "look.TSF.tsf".
    // The final path is printed on success because it can differ from the one given.
    const std::string target = QString::fromStdString(path).endsWith(".tsf") ? path : path + ".tsf";
    bool arrived = false;
    FileHooks().ChooseSaveFile = [&](std::string& chosen, std::string&, const std::string&) {
        chosen = target;
        // Notes that the model got as far as asking where to save.
        arrived = true;
        return true;
    };
    int result = RunFileCommand(system, id, FileSaveToUsb);
    FileHooks().ChooseSaveFile = nullptr;
    // Once the path has been asked for, a failure without a notice is no longer a silent device
    // but a target that could not be written, so message and exit code are changed here.
    if (result == ExitTimeout && arrived) {
        FErr << "camctl: " << target << " cannot be written\n";
        result = ExitFailure;
    }
    if (result == ExitOk)
        FOut << target << "\n";
    return result;
}

int TCamCtl::LoadFile(int number, std::uint16_t id, const std::string& path, bool selective)
{
    // Read before connecting, so an unreadable file is reported without any contact with the
    // device. The selective copy is made from this same object.
    TNSSceneFile scene(nullptr, SceneFileKind);
    if (!scene.LoadFromFile(path)) {
        FErr << "camctl: " << path << ": " << scene.Problem() << "\n";
        return ExitFailure;
    }
    TNSSystem* system = nullptr;
    if (const int result = ConnectFiles(number, system); result != ExitOk)
        return result;
    // A selective load sends a selective copy of the file; the device's file must take those.
    std::string sent = path;
    // Deletes the folder when it goes out of scope. It is declared outside the block below because
    // the copy must exist until RunFileCommand has ended.
    QTemporaryDir copyFolder;
    if (selective) {
        // Looked up here as well as in RunFileCommand, so that no copy is made for a file that
        // cannot take it.
        const TNSFileFunction* file = FindFile(system, id);
        if (!file)
            return ExitNoFunction;
        if (!file->Supports(FileSelectiveLoad)) {
            FErr << "camctl: file " << id << " takes no selective loads\n";
            return ExitRefused;
        }
        // Keeps the file name of the original and changes only the folder, so the name given to
        // the model is the same as in a full load.
        sent = QDir(copyFolder.path()).filePath(QFileInfo(QString::fromStdString(path)).fileName()).toStdString();
        scene.SetSelective(true);
        // The folder is tested first, so nothing is written when it could not be created. The
        // comment is passed on so the copy keeps the one of the original.
        if (!copyFolder.isValid() || !scene.SaveToFile(sent, scene.Header().Comment())) {
            FErr << "camctl: cannot make the selective copy of " << path << "\n";
            return ExitFailure;
        }
    }
    FileHooks().ChooseLoadFile = [&sent](std::string& chosen, bool) {
        chosen = sent;
        return true;
    };
    const int result = RunFileCommand(system, id, FileLoadFromUsb);
    FileHooks().ChooseLoadFile = nullptr;
    if (result == ExitOk)
        FOut << StatusText(FileStateSuccessful) << "\n";
    return result;
}

namespace {

// What camctl shows of a scene or filter file.
struct TSceneSummary {
    struct TValue {
        std::uint16_t Id;
        std::string Name;
        std::string Text;
    };
    std::uint16_t Kind;
    bool Selective;
    std::string CameraType;
    std::string Comment;
    QDateTime Saved; // invalid when the header holds no date
    // The number of selected functions, which need not equal the number of entries in Values.
    std::size_t Selected;
    std::vector<TValue> Values;
};

TSceneSummary Summary(const TNSSceneFile& file)
{
    TSceneSummary summary{file.FileKind(), file.Selective(), file.CameraType(), file.Header().Comment(),
                          DateTimeOfOleDate(file.Header().SavedAt()), 0, {}};
    // The selection has empty slots, held as null, so its size says nothing and the filled ones
    // are counted.
    summary.Selected = static_cast<std::size_t>(std::count_if(file.Selection().begin(), file.Selection().end(), [](const TFunctionGroup* e) { return e != nullptr; }));
    // The file's function of an entry holds its descriptor and, when the file has them, its labels and unit.
    for (const TSceneEntry& entry : SceneEntries(file.ValueData())) {
        const TNSFunctionBase* f = file.Functions().Find(entry.Id);
        // The text is made with the file's own function, so labels and units come from the file
        // and no connected device is needed.
        summary.Values.push_back({entry.Id, MenuName(f), f->FormatValue(static_cast<std::int32_t>(entry.Value))});
    }
    return summary;
}

// Used for both outputs, but only the text form shows "-" for a missing date; the JSON form tests
// the date itself and writes null.
QString SavedText(const QDateTime& saved) { return saved.isValid() ? saved.toString("yyyy-MM-dd hh:mm:ss") : QStringLiteral("-"); }

void PrintSceneText(const TSceneSummary& s, std::ostream& out)
{
    out << "kind: " << s.Kind << "\nselective: " << (s.Selective ? "yes" : "no") << "\ncamera type: " << s.CameraType
        << "\ncomment: " << s.Comment << "\nsaved: " << SavedText(s.Saved).toStdString() << "\nselected functions: " << s.Selected
        << "\n";
    for (const TSceneSummary::TValue& v : s.Values)
        out << v.Id << "\t" << v.Name << "\t" << v.Text << "\n";
}

// The same summary as the text form, with each value as formatted text and not as a number, so a
// label appears as its word. The count is cast because QJsonValue takes signed 64-bit integers and
// no unsigned ones.
void PrintSceneJson(const TSceneSummary& s, std::ostream& out)
{
    QJsonArray values;
    for (const TSceneSummary::TValue& v : s.Values)
        values.append(QJsonObject{{"id", v.Id}, {"name", QString::fromStdString(v.Name)}, {"value", QString::fromStdString(v.Text)}});
    const QJsonObject file{{"kind", s.Kind},
                           {"selective", s.Selective},
                           {"cameraType", QString::fromStdString(s.CameraType)},
                           {"comment", QString::fromStdString(s.Comment)},
                           {"saved", s.Saved.isValid() ? QJsonValue(SavedText(s.Saved)) : QJsonValue()},
                           {"selectedFunctions", static_cast<qint64>(s.Selected)},
                           {"values", values}};
    out << QJsonDocument(file).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace

// Works on the file alone, without a registry or event loop, so it is a free function and not part
// of TCamCtl. Nothing goes to out when loading fails; the problem goes to err with the path.
int PrintSceneFile(const std::string& path, bool json, std::ostream& out, std::ostream& err)
{
    TNSSceneFile file(nullptr, SceneFileKind);
    if (!file.LoadFromFile(path)) {
        err << "camctl: " << path << ": " << file.Problem() << "\n";
        return ExitFailure;
    }
    const TSceneSummary summary = Summary(file);
    if (json)
        PrintSceneJson(summary, out);
    else
        PrintSceneText(summary, out);
    return ExitOk;
}
