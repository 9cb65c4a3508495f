#pragma once
// Camera systems from the simulator for the shots of the pages: camsim runs beside the program and
// the registry finds its devices over loopback, as the panel does on the network.

#include <string>
#include <vector>

class TAllSystems;

class TLiveCameras {
public:
    // Starts camsim with systems 1 to count (the last one's generator lock in alarm) and waits
    // until every system is on line; false with the reason when that fails.
    bool Start(int count, std::string& error);
    void Stop();

    TAllSystems& Registry();
    // Makes exactly these systems the selection, activated, with the first one current; waits
    // until the current one's devices have given all their functions.
    void SelectOnly(const std::vector<int>& numbers);
};

// The program's simulated cameras (started by main before the first shot).
TLiveCameras& LiveCameras();
