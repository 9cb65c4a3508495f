/*
 * Wraps the platform layer and Qt for services, helper programs, drives and built-in pictures, and
 * holds a few conversions for display. A service call turns the panel's name into a unit name,
 * passes it to the service manager under a busy cursor and hands the result to
 * ReportServiceResult. That goes to the one shared reporter, or to the log while none is set.
 * RunAndWait keeps the event loop turning, so its callers must expect other handlers to run before
 * it returns.
 */
#include "common/uSystemHelpers.h"

#include "common/uAssert.h"
#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "platform/Platform.h"
#include "platform/RemovableDrives.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStorageInfo>

#include <algorithm>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcHelpers, "tavrin.helpers")

const std::string RegKeyServices = RegKeyApplication + "\\Services";
// How long a stopping service is waited for.
constexpr std::chrono::milliseconds ServiceStopWait{9999};

ServiceErrorReporter& Reporter()
{
    // Created at first use, so a reporter can be set no matter in which order static objects are
    // initialised.
    static ServiceErrorReporter reporter;
    return reporter;
}

void ReportServiceResult(platform::ServiceResult result)
{
    if (result == platform::ServiceResult::Done)
        return;
    const std::string text = result == platform::ServiceResult::NoManager ? "Error: OpenSCManager" : "Error: OpenService";
    // A copy is called, so the reporter may replace itself through SetServiceErrorReporter without
    // destroying the function that is running.
    if (const ServiceErrorReporter reporter = Reporter())
        reporter(text);
    else
        qCWarning(lcHelpers, "%s", text.c_str());
}

// Rounds numerator / denominator (both not negative, denominator above 0) to the nearest, halves to even.
int RoundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t quotient = numerator / denominator;
    const std::int64_t twiceRemainder = 2 * (numerator % denominator);
    // Doubling the remainder avoids fractions: 5 / 2 leaves a tie on the even 2 and stays 2, while
    // 7 / 2 leaves a tie on the odd 3 and becomes 4.
    const bool up = twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1);
    return int(quotient + (up ? 1 : 0));
}

} // namespace

// The cast fails without an application object or with a console one, where there is no cursor to
// set. The destructor goes by the same flag, so every override set is taken back once.
TBusyCursor::TBusyCursor() : FShown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (FShown)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    if (FShown)
        QGuiApplication::restoreOverrideCursor();
}

bool RebootSystem() { return platform::Power().reboot(); }

std::string ServiceUnitName(const std::string& name)
{
    std::string unit;
    if (ReadRegString(name, unit, TRootKey::LocalMachine, RegKeyServices))
        return unit;
    return name == "SNMP" ? "snmpd.service" : name + ".service";
}

void StartServiceByName(const std::string& name)
{
    const TBusyCursor busy;
    ReportServiceResult(platform::ServiceManager().startService(ServiceUnitName(name)));
}

void StopServiceByName(const std::string& name)
{
    const TBusyCursor busy;
    ReportServiceResult(platform::ServiceManager().stopService(ServiceUnitName(name), ServiceStopWait));
}

void SetServiceErrorReporter(ServiceErrorReporter reporter) { Reporter() = std::move(reporter); }

bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const auto& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromStdString(program), list);
    if (!process.waitForStarted())
        return false;
    // waitForFinished gives false after 10 ms, but also when the process has already ended. The
    // state test is needed for a program that ends during processEvents; without it the loop would
    // never stop.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(10))
        QCoreApplication::processEvents();
    return true;
}

bool IsDriveReady(const std::string& root)
{
    const QStorageInfo storage(QString::fromStdString(root));
    return storage.isValid() && storage.isReady();
}

bool ListRemovableDrives(std::vector<std::string>& list)
{
    const auto& configured = Paths().DriveRoots;
    const std::vector<std::string> roots = configured.empty() ? platform::RemovableMountPoints() : configured;
    // The list may already hold entries from the caller, so success is judged by growth and not by
    // the list being non-empty.
    const auto before = list.size();
    for (std::string root : roots) {
        if (!IsDriveReady(root))
            continue;
        // Callers add their file names to the root, as to "E:\".
        if (!root.ends_with('/'))
            root += '/';
        list.push_back(root);
    }
    return list.size() > before;
}

std::string GetComputerNameText() { return platform::Identity().computerName(); }

bool SetComputerNameFromSerial(const std::string& serial)
{
    // The length test comes first because the six characters compared and copied below must exist:
    // "12345678" gives "Vek-123456".
    if (serial.size() <= 5 || serial.compare(0, 6, "000000") == 0)
        return false;
    return platform::Identity().setComputerName("Vek-" + serial.substr(0, 6));
}

bool LoadResourceGraphic(QImage* graphic, const std::string& name)
{
    if (!graphic)
        return false;
    const QImage picture = LoadResourceGif(name);
    if (picture.isNull())
        return false;
    *graphic = picture;
    return true;
}

QImage LoadResourceGif(const std::string& name)
{
    for (const char* extension : {".gif", ".png"}) {
        const QImage picture(QString::fromStdString(":/pictures/" + name + extension));
        if (!picture.isNull())
            return picture;
    }
    return {};
}

bool DeleteFolder(const std::string& path)
{
    // An empty path would name the working folder.
    return !path.empty() && QDir(QString::fromStdString(path)).removeRecursively();
}

std::string IdentifierText(const TBuffer& bytes)
{
    const bool printable = !bytes.empty() && bytes[0] > 32;
    // The bytes 41 42 43 44 45 46 (hexadecimal) give "ABCDEF", while 00 1A 2B give "001A2B". An
    // empty buffer takes the hexadecimal way, is logged as 0 of 3 bytes and gives an empty text.
    const std::size_t wanted = printable ? 6 : 3;
    const std::size_t available = std::min(wanted, bytes.size());
    std::string text;
    for (std::size_t i = 0; i < available; ++i)
        text += printable ? std::string(1, char(bytes[i])) : Format("%02X", bytes[i]);
    if (available < wanted)
        LogCaughtException(std::length_error("BufferType?"),
                           Format("BufferType? %zu of %zu bytes: \"%s\"", available, wanted, text.c_str()));
    return text;
}

int LevelPercent(std::int32_t value, std::int32_t low, std::int32_t high)
{
    // 65535 becomes -1 and 65036 becomes -500. The 64-bit type also keeps the differences and the
    // multiplication by 100 below from overflowing.
    const std::int64_t v = value > 40000 ? std::int64_t(value) - 65536 : value;
    if (low < high) {
        if (v >= high)
            return 100;
        if (v <= low)
            return 0;
        // The limits handled above guarantee a positive numerator and denominator. With low 0 and
        // high 200, the value 25 is 12.5 and gives 12, while 27 is 13.5 and gives 14.
        return RoundedQuotient((v - low) * 100, std::int64_t(high) - low);
    }
    // Equal limits also end up here and return 100 or 0 before the division, so the denominator is
    // never zero. On a scale falling from 100 to 0, the value 30 gives 70.
    if (v <= high)
        return 100;
    if (v >= low)
        return 0;
    return RoundedQuotient((low - v) * 100, std::int64_t(low) - high);
}
