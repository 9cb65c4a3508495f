// Shots of the colour corrector: simulated camera 1 current, its first set's sector over the
// colour circle, the knobs on the correction row; and the same with the sector row tapped.

#include "Shots.h"

#include "LiveCameras.h"
#include "model/uNSFunctions.h"
#include "model/uNSSystem.h"
#include "shell/FColorCorrector.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint16_t SectorIds[] = {741, 742, 743};                // colour, width and hue, shown with their unit
constexpr std::uint16_t ListIds[] = {986, 985, 987, 988, 1240, 1241}; // switches and modes, shown by their labels

QWidget* ColorCorrectorShot(bool sectorRow)
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    // Units and labels come after the functions: wait until every value can be shown with them.
    TNSSystem* camera = LiveCameras().Registry().CurrentSystem();
    const auto known = [camera](std::uint16_t id, bool TNSFunctionBase::*field) {
        const TNSFunctionBase* function = camera ? camera->FindFunction(id, DeviceCamera) : nullptr;
        return function && function->*field;
    };
    const auto allKnown = [&known] {
        return std::all_of(std::begin(SectorIds), std::end(SectorIds), [&](auto id) { return known(id, &TNSFunctionBase::FUnitKnown); }) &&
               std::all_of(std::begin(ListIds), std::end(ListIds), [&](auto id) { return known(id, &TNSFunctionBase::FInfoComplete); });
    };
    QElapsedTimer waited;
    waited.start();
    while (!allKnown() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* dialog = new TF_ColorCorrector(nullptr, false);
    if (sectorRow)
        dialog->P_SectorPanelClick();
    return dialog;
}

} // namespace

std::vector<TShot> ColorCorrectorShots()
{
    return {{"color_corrector", [] { return ColorCorrectorShot(false); }},
            {"color_corrector_sector", [] { return ColorCorrectorShot(true); }}};
}
