/*
 * Runs the chosen screen saver program after a time without input and ends it when input returns.
 * An event filter on the application restarts the idle timer at each activity; when the timer
 * fires, StartChosen fetches the program's path by its stored position and starts it. From then on
 * a second timer compares the pointer with its position at the start. The paths are written by
 * ListScreenSavers, so a choice has an effect only after a listing has stored them.
 */
#include "settings/uScreenSaver.h"

#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "device/uNSLocalFunctions.h"
#include "model/uNSFunctions.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcScreenSaver, "tavrin.screensaver")

constexpr int UnsetIntervalMs = 5000;
constexpr int PointerWatchMs = 500;
constexpr int MsPerMinute = 60000;
constexpr std::size_t DisplayNameLength = 8;
constexpr std::int32_t LowestMinutes = 1;
constexpr std::int32_t HighestMinutes = 999;
constexpr std::uint16_t ScreenSaverFileId = 2390;
constexpr std::uint16_t ScreenSaverTimeId = 2314;

std::int32_t ReadSetting(const char* name)
{
    std::int32_t value = 0;
    ReadRegInteger(name, value, TRootKey::LocalMachine, RegKeyApplication);
    return value;
}

bool WriteSetting(const char* name, std::int32_t value) { return WriteRegInteger(name, value, TRootKey::LocalMachine, RegKeyApplication); }

std::string PathName(std::size_t position) { return "ScreensaverName" + std::to_string(position); }

// A time step as a signed 12-bit value.
std::int32_t SignedStep(std::int32_t step) { return step > 2048 ? step - 4096 : step; }

bool IsActivity(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

void SetAvailability(std::uint16_t id, std::uint8_t availability)
{
    if (TVek* root = RootObject())
        if (TNSFunctionBase* function = root->Functions().Find(id))
            function->SetAvailability(availability);
}

} // namespace

std::string ScreenSaverFolder()
{
    std::string folder;
    if (ReadRegString("ScreenSaverFolder", folder, TRootKey::LocalMachine, RegKeyApplication))
        return folder;
    return (QDir(QString::fromStdString(Paths().ProgramFolder)).filePath("ScreenSavers")).toStdString();
}

bool ListScreenSavers(std::vector<std::string>& list)
{
    const QFileInfoList files = QDir(QString::fromStdString(ScreenSaverFolder())).entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    // The list may already hold entries, and stored positions count from the first one added here:
    // with two entries present, the first file still becomes "ScreensaverName0".
    const std::size_t before = list.size();
    for (const QFileInfo& file : files) {
        // "starfield.bin" is shown as "starfiel". If "starfield2.bin" follows, its short name is
        // taken, so it appears as "starfield2.bin~0".
        std::string name = file.completeBaseName().toStdString().substr(0, DisplayNameLength);
        if (std::find(list.begin(), list.end(), name) != list.end())
            name = file.fileName().toStdString() + "~0";
        // Must come before push_back, since the position is worked out from the size of the list.
        WriteRegString(PathName(list.size() - before), file.absoluteFilePath().toStdString(), TRootKey::LocalMachine, RegKeyApplication);
        list.push_back(name);
    }
    return list.size() > before;
}

std::int32_t StoredScreenSaverOn() { return ReadSetting("ScreenSaver"); }

std::int32_t StoredScreenSaverFile() { return ReadSetting("ScreenSaverFile"); }

std::int32_t StoredScreenSaverTime() { return ReadSetting("ScreenSaverTime"); }

TScreenSaver::TScreenSaver()
    : FTimer(platform::Scheduler().createTimer(UnsetIntervalMs)), FPointerWatch(platform::Scheduler().createTimer(PointerWatchMs))
{
    FTimer->OnTimer = [this] { StartChosen(); };
    FPointerWatch->OnTimer = [this] { CheckPointer(); };
    // A filter on the application object sees the events of all its objects, so no window has to
    // report input itself.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

TScreenSaver::~TScreenSaver()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // The callbacks hold this, so they are cleared before the object is gone.
    FTimer->OnTimer = nullptr;
    FPointerWatch->OnTimer = nullptr;
    platform::ScreenSaverRunner().end();
}

void TScreenSaver::SetEnabled(bool value)
{
    // Kept apart from the timer's own state, because Restart switches the timer off and needs to
    // know whether to switch it on again.
    FEnabled = value;
    FTimer->setEnabled(value);
}

void TScreenSaver::Restart()
{
    // Off and on again, so that the waiting time begins anew; with the screen saver disabled the
    // timer stays off.
    FTimer->setEnabled(false);
    FTimer->setEnabled(FEnabled);
    FPointerWatch->setEnabled(false);
    platform::ScreenSaverRunner().end();
}

void TScreenSaver::SetTimeMinutes(std::int32_t minutes)
{
    // The longest time TimeHandler sets, 999 minutes, gives 59,940,000 ms and fits an int.
    FTimer->setInterval(minutes * MsPerMinute);
    Restart();
}

bool TScreenSaver::eventFilter(QObject* watched, QEvent* event)
{
    if (IsActivity(event->type()))
        Restart();
    // The base class returns false, so the event still reaches its receiver: the key press that
    // ends the screen saver also does its normal work.
    return QObject::eventFilter(watched, event);
}

// Started again after each further interval without input, unless it still runs.
void TScreenSaver::StartChosen()
{
    platform::IProgramRunner& runner = platform::ScreenSaverRunner();
    if (runner.running())
        return;
    std::string path;
    // Position and path are read at each start, so a new choice applies from the next start on
    // without a restart of the timer.
    if (!ReadRegString(PathName(static_cast<std::size_t>(StoredScreenSaverFile())), path, TRootKey::LocalMachine, RegKeyApplication))
        return;
    if (runner.start(path, {}))
        WatchPointer();
    else
        qCWarning(lcScreenSaver, "the screen saver %s cannot be started", path.c_str());
}

void TScreenSaver::WatchPointer()
{
    // The screen saver is a program of its own, and pointer moves over its window do not pass
    // through this application's filter, hence the polling. Without a known position the watch
    // stays off.
    if (platform::Display().pointerPosition(FPointerX, FPointerY))
        FPointerWatch->setEnabled(true);
}

void TScreenSaver::CheckPointer()
{
    int x = 0;
    int y = 0;
    // A single pixel of difference is enough. A failed query does not count as movement.
    if (platform::Display().pointerPosition(x, y) && (x != FPointerX || y != FPointerY))
        Restart();
}

void TScreenSaver::SwitchHandler(TNSFunctionBase* function, std::int32_t value)
{
    // Stored first: if that fails, the function, the timer and the availability of the other two
    // functions stay as they were.
    if (!WriteSetting("ScreenSaver", value))
        return;
    function->SetValue(value);
    SetEnabled(value == 1);
    const std::uint8_t availability = value == 1 ? 0 : 2;
    SetAvailability(ScreenSaverFileId, availability);
    SetAvailability(ScreenSaverTimeId, availability);
}

void TScreenSaver::ChooseHandler(TNSFunctionBase* function, std::int32_t value)
{
    if (WriteSetting("ScreenSaverFile", value))
        function->SetValue(value);
}

void TScreenSaver::TimeHandler(TNSFunctionBase* function, std::int32_t step)
{
    const std::int32_t delta = SignedStep(step);
    // The step applies to the displayed minutes, and ToRaw converts the result back for SetValue.
    // A step of 4095 means -1, so 10 becomes 9; 998 with a step of 5 stops at 999.
    if (delta != 0)
        function->SetValue(function->ToRaw(std::clamp(function->DisplayValue() + delta, LowestMinutes, HighestMinutes)));
    // Reached for a step of 0 as well, which stores the present time and sets the timer to it.
    if (WriteSetting("ScreenSaverTime", function->Value()))
        SetTimeMinutes(function->DisplayValue());
}
