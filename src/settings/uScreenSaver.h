#pragma once
// The panel's screen saver: after a time without input the chosen screen saver program starts;
// the next touch, mouse move, key or knob turn ends it and the time counts anew. The programs are
// the executable files of the screen saver folder (the local-machine setting "ScreenSaverFolder",
// by default the folder "ScreenSavers" beside the program); each is run without arguments.

#include "platform/Scheduler.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TNSFunctionBase;

// Lists the screen savers by their display names (the file name without extension, cut to 8
// characters; the file name followed by "~0" where that name is taken), sorted by file name, and
// stores their paths as "ScreensaverName0", "ScreensaverName1", ... True when there is one.
bool ListScreenSavers(std::vector<std::string>& list);
std::string ScreenSaverFolder();

class TScreenSaver : public QObject {
public:
    TScreenSaver();
    ~TScreenSaver() override;

    void SetEnabled(bool value);
    bool Enabled() const { return FEnabled; }
    // Counts the time anew and ends a running screen saver.
    void Restart();
    void SetTimeMinutes(std::int32_t minutes);

    // The handlers of the panel's screen saver functions.
    void SwitchHandler(TNSFunctionBase* function, std::int32_t value);
    void ChooseHandler(TNSFunctionBase* function, std::int32_t value);
    void TimeHandler(TNSFunctionBase* function, std::int32_t step);

protected:
    // Any input to the panel counts as activity.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<platform::ITimer> FTimer;
    // While the screen saver runs: input to its window does not reach the panel, so the pointer
    // is watched instead.
    std::unique_ptr<platform::ITimer> FPointerWatch;
    int FPointerX = 0;
    int FPointerY = 0;
    bool FEnabled = false;

    void StartChosen();
    void WatchPointer();
    void CheckPointer();
};

// The stored settings of the functions: on or off, the chosen program, the time's raw value.
std::int32_t StoredScreenSaverOn();
std::int32_t StoredScreenSaverFile();
std::int32_t StoredScreenSaverTime();
