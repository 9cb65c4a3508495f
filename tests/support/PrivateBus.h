#pragma once
// One dbus-daemon for the whole test program, made the process's session bus before anything uses
// it: a test program includes this header once to get it.

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

class PrivateBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        FDaemon = std::make_unique<QProcess>();
        FDaemon->start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(FDaemon->waitForStarted()) << "dbus-daemon cannot be started";
        while (!FDaemon->canReadLine() && FDaemon->waitForReadyRead(10000)) {}
        const QByteArray address = FDaemon->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    void TearDown() override
    {
        FDaemon->kill();
        FDaemon->waitForFinished();
    }

private:
    std::unique_ptr<QProcess> FDaemon;
};

[[maybe_unused]] inline const auto* const privateBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);
