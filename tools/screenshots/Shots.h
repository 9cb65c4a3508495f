#pragma once
// The pictures the screenshots program renders: each shot is a name (the PNG's file name) and a
// function that builds the widget to photograph. The caller shows it, grabs it and deletes it.
// Add a page's shots by writing a function that returns its list and naming it in AllShots().

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct TShot {
    QString name;
    std::function<QWidget*()> make;
};

// The notification dialog in its four kinds and every custom control.
std::vector<TShot> ControlShots();
// The critical error form.
std::vector<TShot> LogShots();
// The parameter area of a simulated camera.
std::vector<TShot> ParameterShots();
// The bottom strip's tally LEDs, call indicator and camera type, and the screen lock.
std::vector<TShot> IndicatorShots();
// The camera buttons and the camera-group tiles.
std::vector<TShot> FileShots();
// The video adjust page with a camera current.
std::vector<TShot> VideoAdjustShots();
// The camera selection in its three modes, the group options and the group selection.
std::vector<TShot> CamSelectionShots();
// The system status grid with simulated cameras in its rows.
std::vector<TShot> StatusShots();
// The function selection and the option popup, of one camera and of several.
std::vector<TShot> SelectionShots();
// The colour corrector of a simulated camera, with either knob row.
std::vector<TShot> ColorCorrectorShots();

std::vector<TShot> AllShots();
