#pragma once
// Live changes: a deterministic random walk of the analog functions of all devices, at a given
// number of changes per second in total, each reported to the device's control clients.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

class SimControl;

class SimDrift : public QObject {
public:
    SimDrift(const std::vector<SimControl*>& controls, int changesPerSecond);

private:
    struct Target {
        SimControl* control;
        std::size_t index; // of an analog function in the control's list
    };

    std::vector<Target> FTargets;
    int FRate;
    QTimer FTimer;
    QElapsedTimer FClock;
    std::int64_t FDone = 0; // changes made since the start
    std::uint32_t FRandom = 0x9E3779B9u;

    void Tick();
    std::uint32_t NextRandom();
};
