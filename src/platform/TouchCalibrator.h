#pragma once
// Touch screen calibration: a calibration program is run, and the configuration it prints is kept
// in a file of the display server's configuration, so that the calibration survives a restart and
// a power cut.

#include <string>

namespace platform {

class ITouchCalibrator {
public:
    virtual ~ITouchCalibrator() = default;
    // Runs program (no shell) and waits for it, keeping the user interface alive; when it printed
    // a calibration, keeps it in resultFile. False with the reason in error when nothing was kept
    // (the program could not run, was cancelled, or the file could not be written); an earlier
    // result then stays.
    virtual bool calibrate(const std::string& program, const std::string& resultFile, std::string& error) = 0;
};

// Runs the program and keeps the first "Section ... EndSection" block it prints (the form in which
// xinput_calibrator gives an X server configuration snippet). The file is written beside its
// place, flushed to disk and renamed over it.
class ProgramTouchCalibrator : public ITouchCalibrator {
public:
    bool calibrate(const std::string& program, const std::string& resultFile, std::string& error) override;
};

// The configuration snippet in a program's output, empty when there is none.
std::string CalibrationSection(const std::string& output);

} // namespace platform
