// Shots of the video adjust page: simulated cameras 1 to 4 selected, camera 1 current, its Gain row
// focused so that the bottom strip shows what the knobs control.

#include "Shots.h"

#include "FMain.h"
#include "LiveCameras.h"
#include "uFunctionGroups.h"
#include "uNSWidgets.h"
#include "uVAParameters.h"

#include <QCoreApplication>

namespace {

constexpr std::uint16_t RedGainId = 513; // a knob row of the Gain page

QWidget* VideoAdjustShot()
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    auto* page = new TF_VideoAdjust;
    page->FormShow();
    auto* area = page->findChild<TVek3Parameters*>("Vek3Parameters1");
    area->LayoutPages();
    QCoreApplication::processEvents();
    if (TNSWidget* widget = area->FindWidget(RedGainId))
        if (auto* row = dynamic_cast<TGroup*>(widget->parentWidget())) {
            area->SetFocusedGroup(row);
            page->Vek3Parameters1FocusChanged(row);
            row->SetFocused(true);
        }
    return page;
}

} // namespace

std::vector<TShot> VideoAdjustShots()
{
    return {{"video_adjust", VideoAdjustShot}};
}
