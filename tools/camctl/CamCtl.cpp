#include "CamCtl.h"

#include "uMenuTable.h"
#include "uNSName.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <ostream>

namespace {

std::string Status(const TNSDevice* device)
{
    if (!device->Online())
        return "offline";
    return device->Host() + ":" + std::to_string(device->Port());
}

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
    if (f->FInfoRequested && !f->FInfoComplete)
        return "value labels";
    if (f->Kind() == KindUnit && !f->FUnitKnown)
        return "unit information";
    return nullptr;
}

// Devices send texts in the 8-bit Windows-1252 code page ("\xB0" is the degree sign); camctl writes UTF-8.
std::string Utf8(const std::string& deviceText)
{
    QStringDecoder decoder("windows-1252");
    return QString(decoder(QByteArrayView(deviceText.data(), static_cast<qsizetype>(deviceText.size())))).toStdString();
}

// The value as text, or plainly what it still waits for.
std::string ValueText(const TNSFunctionBase* f)
{
    if (const char* missing = MissingPart(f))
        return std::string("(") + missing + " missing)";
    return Utf8(f->FormatValue(f->Value()));
}

template <typename Visit>
void ForEachDevice(TNSSystem* system, Visit visit)
{
    for (std::size_t i = 0; i < system->DeviceCount(); ++i)
        visit(system->DeviceAt(i));
}

// The value a text names: a label of the function's list, else a number (a displayed value for
// analog functions).
bool ParseValue(const TNSFunctionBase* f, const std::string& text, std::int32_t& raw)
{
    for (std::size_t i = 0; i < f->FTexts.size() && i < f->FValues.size(); ++i)
        if (f->FTexts[i] == text) {
            raw = f->FValues[i];
            return true;
        }
    try {
        std::size_t used = 0;
        const int number = std::stoi(text, &used, 0);
        if (used != text.size())
            return false;
        raw = f->Kind() == KindAnalog ? f->ToRaw(number) : number;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The menu's caption and label ("Gain/Red"), which say more than the function's name alone.
std::string MenuName(const TNSFunctionBase* f)
{
    const TMenuDefinition* menu = FindMenuDefinition(f->Id());
    if (!menu)
        return f->FName.empty() ? "-" : f->FName;
    return *menu->SubCaption ? std::string(menu->Caption) + "/" + menu->SubCaption : menu->Caption;
}

} // namespace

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

TCamCtl::TCamCtl(const TCamCtlOptions& options, std::ostream& out, std::ostream& err) : FOptions(options), FOut(out), FErr(err)
{
    TNSName* client = FRegistry.NameClient();
    auto registryAnswer = client->OnAnswer;
    client->OnAnswer = [this, registryAnswer](TNSName* sender, std::uint8_t type, const std::string& host, const std::string& name,
                                              std::uint16_t port) {
        if (type == DevicePanel) {
            const bool known = std::any_of(FPanels.begin(), FPanels.end(), [&](const TPanelAnswer& p) { return p.Name == name && p.Host == host; });
            if (!known)
                FPanels.push_back({name, host, port});
        }
        registryAnswer(sender, type, host, name, port);
    };
}

TCamCtl::~TCamCtl() { FRegistry.NameClient()->OnAnswer = nullptr; }

bool TCamCtl::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The loop sleeps until a socket, a protocol timer, a stop signal or this timer wakes it.
    bool timeUp = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&timeUp] { timeUp = true; });
    if (timeoutMs > 0)
        timer.start(timeoutMs);
    while (!condition()) {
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
        FOut << "panel " << Utf8(panel.Name) << ": " << panel.Host << ":" << panel.Port << "\n";
    if (found == 0 && FPanels.empty()) {
        FErr << "camctl: nothing answered\n";
        return ExitNoSystem;
    }
    return ExitOk;
}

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
    auto all = [this, system](bool (*ready)(TNSDevice*)) {
        bool every = true;
        ForEachDevice(system, [&](TNSDevice* d) { every = every && (!Wanted(d) || !d->Online() || ready(d)); });
        return every;
    };
    if (!WaitFor([&all] { return all(Started); }, FOptions.TimeoutMs)) {
        FErr << "camctl: system " << number << " did not report its functions in time\n";
        return ExitTimeout;
    }
    if (!WaitFor([this, system] { return CountIncomplete(system) == 0; }, FOptions.TimeoutMs)) {
        ForEachIncomplete(system, [this](TNSDevice* d, TNSFunctionBase* f) {
            FErr << "camctl: " << DeviceName(d->DeviceType()) << " function " << f->Id() << ": " << MissingPart(f)
                 << " still missing after " << FOptions.TimeoutMs << " ms\n";
        });
    }
    return ExitOk;
}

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

int TCamCtl::Send(int number, std::uint16_t id, const std::function<bool(TNSFunctionBase*, std::int32_t&)>& value)
{
    TNSSystem* system = nullptr;
    if (const int result = Connect(number, system); result != ExitOk)
        return result;
    TNSFunctionBase* f = system->FindFunction(id, FOptions.DeviceType);
    if (!f || f->Availability() == AvailabilityHidden) {
        FErr << "camctl: system " << number << " has no function " << id << "\n";
        return ExitNoFunction;
    }
    if (f->Access() == AccessReadOnly) {
        FErr << "camctl: function " << id << " is read-only\n";
        return ExitRefused;
    }
    std::int32_t raw = 0;
    if (!value(f, raw)) {
        FErr << "camctl: not a value of function " << id << "\n";
        return ExitRefused;
    }
    bool echoed = false;
    f->OnValue = [&echoed](TNSFunctionBase*) { echoed = true; };
    f->SendValue(raw);
    const bool answered = WaitFor([&echoed] { return echoed; }, FOptions.TimeoutMs);
    f->OnValue = nullptr;
    if (!answered) {
        FErr << "camctl: the device did not report the new value\n";
        return ExitTimeout;
    }
    FOut << ValueText(f) << "\n";
    return ExitOk;
}

int TCamCtl::Set(int number, std::uint16_t id, const std::string& text)
{
    return Send(number, id, [&text](TNSFunctionBase* f, std::int32_t& raw) { return ParseValue(f, text, raw); });
}

int TCamCtl::Step(int number, std::uint16_t id, int steps)
{
    return Send(number, id, [steps](TNSFunctionBase* f, std::int32_t& raw) {
        if (f->Relative())
            raw = steps & 0xFF; // one knob step, as a signed byte
        else
            raw = f->ToRaw(f->DisplayValue() + steps);
        return true;
    });
}

int TCamCtl::Watch(int number, int durationMs)
{
    FStop.emplace();
    TNSSystem* system = nullptr;
    try {
        if (const int result = Connect(number, system); result != ExitOk)
            return result;
        ForEachFunction(system, [this](TNSDevice* d, TNSFunctionBase* f) {
            f->OnValue = [this, d](TNSFunctionBase* g) {
                // A text still incomplete shows when its missing part arrives: that notifies too.
                if (g->Availability() == AvailabilityHidden || MissingPart(g))
                    return;
                PrintFunction(d, g);
                FOut.flush();
            };
        });
        WaitFor([] { return false; }, durationMs);
    } catch (const TStopRequest&) {
        // An interrupt is the usual end of a watch without a duration.
    }
    if (system)
        ForEachFunction(system, [](TNSDevice*, TNSFunctionBase* f) { f->OnValue = nullptr; });
    FOut.flush();
    return ExitOk;
}
