#pragma once
// The folders the panel keeps its files in. Each has a default and is a setting: the program
// fills them from its command line and environment at start-up, tests point them at temporary
// folders.

#include <string>
#include <vector>

struct TPaths {
    // Beside the program: function selections (".vaf", ".sof"), "CameraGroups.dat", the error log.
    std::string ProgramFolder;
    // The settings files of the two hives (current user, local machine).
    std::string SettingsFolder;
    // Roots of the removable drives; empty: the mounted removable drives of the machine.
    std::vector<std::string> DriveRoots;
};

// Defaults: the program's own folder, and $XDG_CONFIG_HOME/tavrin (~/.config/tavrin).
TPaths& Paths();
