#pragma once
// Control tests run on settings in a temporary folder, so no skin is active and every control
// shows its built-in pictures and colours; widgets sit on a host of a known colour so that
// grabbed pixels show what a control drew and where it left its parent showing.

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/uPaths.h"

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedPaths = Paths();
        Paths().SettingsFolder = FSettings.path().toStdString();
        Host.resize(640, 480);
        Host.setAutoFillBackground(true);
        QPalette palette = Host.palette();
        palette.setColor(QPalette::Window, HostColor);
        Host.setPalette(palette);
    }
    void TearDown() override { Paths() = FSavedPaths; }

    // The host as the screen would show it.
    QColor PixelAt(int x, int y) { return Host.grab().toImage().pixelColor(x, y); }

    const QColor HostColor{0, 128, 0};
    QWidget Host;

private:
    QTemporaryDir FSettings;
    TPaths FSavedPaths;
};

// A picture of the given size in one colour.
inline QImage Filled(int width, int height, const QColor& color)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(color);
    return picture;
}
