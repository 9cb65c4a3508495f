#pragma once
// Xvfb on a display number of its own choosing, which it writes once it accepts clients; it dies
// with the test program, so that a failed test never leaves a display behind.

#include <QProcess>
#include <QString>

#include <csignal>

#include <sys/prctl.h>

class PrivateXServer {
public:
    bool Start()
    {
        FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start("Xvfb", {"-displayfd", "1", "-screen", "0", "642x480x24", "-nolisten", "tcp"});
        if (!FProcess.waitForStarted(5000))
            return false;
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(10000))
                return false;
        FDisplay = ':' + QString::fromLatin1(FProcess.readLine()).trimmed();
        return true;
    }
    const QString& Display() const { return FDisplay; }
    void Kill() { FProcess.kill(); }
    ~PrivateXServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
    QString FDisplay;
};
