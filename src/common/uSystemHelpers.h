#pragma once
// Small operating-system services that many parts share: restart, services, running a helper
// program, removable drives, the computer name, pictures built into the program, deleting
// folders, and the numeric and colour helpers for drawing. All run on the user-interface thread.

#include "common/uColors.h"
#include "common/uHelperFuncs.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Asks the system to restart (after a software update); false when it refused.
bool RebootSystem();

// Services by the panel's name for them ("SNMP"). The system unit behind a name is the setting
// "\Software\Velmora\Tavrin\Services\<name>" of the local machine; the default for "SNMP" is
// "snmpd.service", for any other name the name followed by ".service".
std::string ServiceUnitName(const std::string& name);
// Starts the service, showing the busy cursor meanwhile. A service manager that cannot be reached
// is reported as "Error: OpenSCManager", a service that cannot be started as "Error: OpenService".
void StartServiceByName(const std::string& name);
// Stops the service and waits until it has stopped or 9999 ms have passed, processing events.
void StopServiceByName(const std::string& name);

// The busy cursor for as long as it lives, where there is a screen to show it on.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool FShown;
};
// Where the service helpers report their failures to the operator; the program shows the text in
// an error box, until then it goes to the log.
using ServiceErrorReporter = std::function<void(const std::string& text)>;
void SetServiceErrorReporter(ServiceErrorReporter reporter);

// Runs program with the arguments (no shell) and waits for it to end, processing events every
// 10 ms so that the panel keeps painting. False at once when it cannot be started; true when it
// ran to its end, whatever its exit code.
bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments);

// A drive is ready when its size can be read.
bool IsDriveReady(const std::string& root);
// Adds the root of every ready removable drive (Paths().DriveRoots when set, else the mounted
// removable drives of the machine); true when at least one was added.
bool ListRemovableDrives(std::vector<std::string>& list);

// The computer's name, empty when it cannot be read.
std::string GetComputerNameText();
// When serial has more than 5 characters and does not begin with "000000", names the computer
// "Vek-" followed by its first 6 characters; true when the name was set.
bool SetComputerNameFromSerial(const std::string& serial);

// Pictures built into the program: ":/pictures/<name>.gif" or ".png". LoadResourceGraphic is
// false when graphic is null or there is no such picture (graphic untouched); LoadResourceGif
// gives a null image then.
bool LoadResourceGraphic(QImage* graphic, const std::string& name);
QImage LoadResourceGif(const std::string& name);

// Deletes the folder with its contents; false when something could not be deleted.
bool DeleteFolder(const std::string& path);

// The text of a 6-byte identifier: the 6 bytes as characters when the first is above 32, else the
// first 3 as upper-case hexadecimal. Too few bytes are recorded as a caught exception
// "BufferType?" and the text built so far is returned.
std::string IdentifierText(const TBuffer& bytes);

// 0 to 100 for value between low and high (a falling scale when low >= high), rounded to the
// nearest, halves to even. A value above 40000 is taken as a negative 16-bit number.
int LevelPercent(std::int32_t value, std::int32_t low, std::int32_t high);
