// Shots of the camera selection's controls: the 99 camera buttons with some systems on line and
// selected, a row of camera-group tiles with one group selected, and the on-screen keyboard.

#include <QPalette>

#include "Shots.h"
#include "controls/uVisuals.h"
#include "files/FKeyBoard.h"
#include "files/uCameraButtons.h"

namespace {

const QColor DialogColor(173, 183, 186);
const QColor PressedColor(36, 204, 200);

void SetLook(QWidget* widget, int fontSize)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, DialogColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    widget->setPalette(palette);
    widget->setFont(PanelFont(fontSize, true));
}

QWidget* CameraSelectionControls()
{
    auto* page = new QWidget;
    page->resize(490, 590);
    SetLook(page, 16);

    auto* buttons = new TCamButtonPanel(page);
    buttons->setGeometry(0, 0, 490, 490); // all ten rows
    buttons->SetDownColor(PressedColor);
    for (int n = 1; n <= TCamButtonPanel::ButtonCount; ++n) {
        const bool online = n % 4 != 0;
        const bool selected = n % 7 == 1;
        buttons->SetButtonState(n, (online ? TCamButtonPanel::StateEnabled : 0)
                                       | (selected ? TCamButtonPanel::StateDown : 0) | TCamButtonPanel::StateShown);
    }

    auto* groups = new TCamFiles(page);
    groups->setGeometry(0, 500, 490, 80);
    groups->setFont(PanelFont(13, true));
    groups->SetDownColor(PressedColor);
    groups->AddGroup("Studio 1", {1, 2, 3});
    groups->AddGroup("Stage", {5, 6});
    groups->AddGroup("Outside", {40, 41, 42});
    groups->Select(2);
    return page;
}

QWidget* KeyboardShot()
{
    return new TF_KeyBoard("Studio 2", "Enter group name", 10);
}

} // namespace

std::vector<TShot> FileShots()
{
    return {{"CameraSelectionControls", CameraSelectionControls}, {"keyboard", KeyboardShot}};
}
