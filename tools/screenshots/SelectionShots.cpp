// Shots of choosing: the function selection with a few pages ticked and one of them opened, and
// the option popup of the video adjust page's gain mode beside its widget, once with the values
// of one camera and once as several cameras offer them (reddish: not every camera has the value).

#include "LiveCameras.h"
#include "Shots.h"
#include "controls/uSelectionPanels.h"
#include "files/FFunctionSelect.h"
#include "model/uNSGroups.h"
#include "shell/FMain.h"
#include "shell/uPopupDlg.h"
#include "shell/uVAParameters.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace {

constexpr std::uint16_t GainModeId = 1026; // the first row of the Gain page, a mode of six values

// Black and Knee ticked and two rows of Gain; the Gain page opened at the top of the list.
QWidget* FunctionSelectShot()
{
    FillFromMaster(ActiveTable(), TGroupSet().set(2).set(9));
    for (std::uint16_t id : {1026, 513})
        CopyEntry(MasterTable(), ActiveTable(), id);
    auto* dialog = new TF_FunctionSelect;
    if (auto* gain = dialog->Functions()->ParentByName("Gain"))
        gain->Collapse()->Toggle();
    QCoreApplication::sendPostedEvents();
    return dialog;
}

// The gain values as four cameras offer them: the common ones first, then those of two only; more
// than one column holds.
std::vector<TFunctionOption> SeveralCamerasOptions()
{
    const char* texts[] = {"-6 dB",  "-3 dB",  "0 dB",   "+3 dB",  "+6 dB",  "+9 dB",  "+12 dB",
                           "+15 dB", "+18 dB", "+21 dB", "+24 dB", "+30 dB", "+36 dB", "+42 dB"};
    constexpr std::uint16_t sharedCount = 7;
    std::vector<TFunctionOption> options;
    for (std::uint16_t value = 0; value < std::size(texts); ++value) {
        TFunctionOption option;
        option.Value = value;
        option.Text = texts[value];
        option.Count = value < sharedCount ? 4 : 2;
        option.Shared = value < sharedCount;
        option.Selected = value == 2;
        options.push_back(option);
    }
    return options;
}

// The page with the popup over it where it stands: only its buttons show.
QWidget* PopupOverPage(QWidget& page, TPopupDlg& popup)
{
    QPixmap picture = page.grab();
    const QPoint at = popup.pos() - page.mapToGlobal(QPoint(0, 0));
    QPainter painter(&picture);
    painter.setClipRegion(popup.mask().translated(at));
    painter.drawPixmap(at, popup.grab());
    painter.end();
    auto* shot = new QLabel;
    shot->setPixmap(picture);
    shot->resize(picture.size());
    return shot;
}

// The video adjust page of camera 1 with the popup of its gain mode.
QWidget* OptionPopupShot(bool severalCameras)
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    const auto page = std::make_unique<TF_VideoAdjust>();
    page->FormShow();
    page->show();
    auto* area = page->findChild<TVek3Parameters*>("Vek3Parameters1");
    area->LayoutPages();
    QCoreApplication::processEvents();
    auto* mode = dynamic_cast<TNSModeWidget*>(area->FindWidget(GainModeId));
    if (!mode)
        return new QLabel("the gain mode is missing");
    // The values the widget offers, as it hands them to the popup.
    std::vector<TFunctionOption> offered;
    WidgetHooks().ShowOptionPopup = [&offered](TNSWidget*, const std::vector<TFunctionOption>& options) {
        offered = options;
        return std::optional<std::uint16_t>();
    };
    mode->Choose();
    WidgetHooks().ShowOptionPopup = ShowOptionPopup;

    TPopupDlg popup;
    popup.Prepare(mode, severalCameras ? SeveralCamerasOptions() : offered);
    return PopupOverPage(*page, popup);
}

} // namespace

std::vector<TShot> SelectionShots()
{
    return {{"function_select", FunctionSelectShot},
            {"option_popup", [] { return OptionPopupShot(false); }},
            {"option_popup_cameras", [] { return OptionPopupShot(true); }}};
}
