#pragma once
// A program folder and a USB stick of their own for every test of the error log.

#include "common/uPaths.h"
#include "log/uErrorLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class LogFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Program.isValid() && Stick.isValid());
        Paths().ProgramFolder = Program.path().toStdString();
        Paths().DriveRoots = {Stick.path().toStdString()};
    }
    void TearDown() override
    {
        DoneErrorLog();
        ErrorLogSettings().ShowCriticalErrors = false;
        Paths().DriveRoots.clear();
    }

    QTemporaryDir Program;
    QTemporaryDir Stick;
};
