// Shots of the pages' bottom strip indicators (tally LEDs, call indicator, camera type) and of the
// screen lock.

#include "Shots.h"
#include "controls/uVisuals.h"
#include "shell/FScreenLock.h"
#include "widgets/uCallIndicator.h"
#include "widgets/uNSCamTypeWidgets.h"
#include "widgets/uNSLedWidgets.h"

#include <QLabel>

#include <memory>

namespace {

constexpr std::uint16_t ModeKind = 1;

// A piece of the dark bottom strip that keeps the call list and the functions its widgets show.
class BottomStrip : public QWidget {
public:
    BottomStrip(int width, int height)
    {
        resize(width, height);
        setAutoFillBackground(true);
        QPalette colors = palette();
        colors.setColor(QPalette::Window, QColor(48, 48, 48));
        setPalette(colors);
        setFont(PanelFont(11, true));
    }
    TNSFunctionEx3* Function(std::uint16_t id, const std::vector<std::int32_t>& values = {},
                             const std::vector<std::string>& labels = {})
    {
        auto& function = FFunctions.emplace_back(std::make_unique<TNSFunctionEx3>(id, 1));
        function->SetDescriptor(ModeKind);
        function->AddItems(values, labels);
        return function.get();
    }

    CallListScope Calls;

private:
    std::vector<std::unique_ptr<TNSFunctionEx3>> FFunctions;
};

// The four tally states, large above and small below.
QWidget* TallyShot()
{
    auto* strip = new BottomStrip(130, 62);
    for (int tally = tsNone; tally <= tsOnairISO; ++tally) {
        TNSFunctionEx3* function = strip->Function(1809);
        function->SetValue(tally);
        for (bool smallLeds : {false, true}) {
            auto* leds = new TNSLedWidgets(strip);
            leds->SetTransparent(true);
            leds->SetSmallLeds(smallLeds);
            leds->SetDisplayFunctions({function});
            leds->move(5 + tally * 31, smallLeds ? 36 : 5);
        }
    }
    return strip;
}

// System 7 calls: the lamp is lit and shows its number.
QWidget* CallShot()
{
    auto* strip = new BottomStrip(82, 46);
    auto* indicator = new TCallIndicator(strip);
    indicator->move(5, 5);
    CallList()->SetCall(7, true);
    return strip;
}

QWidget* CamTypeShot()
{
    auto* strip = new BottomStrip(100, 27);
    TNSFunctionEx3* type = strip->Function(1055, {10, 11}, {"LDX 86", "LDX 100"});
    type->SetValue(11);
    auto* widget = new TNSCamTypeWidgets(strip);
    widget->setGeometry(8, 5, 83, 17);
    widget->SetTransparent(true);
    widget->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    widget->SetDisplayFunctions({type});
    return strip;
}

QWidget* ScreenLockShot(bool firstPressed)
{
    auto* lock = new TF_ScreenLock;
    if (firstPressed)
        lock->BtnMouseDown(lock->findChild<QLabel*>(QStringLiteral("Btn_Lock1")));
    return lock;
}

} // namespace

std::vector<TShot> IndicatorShots()
{
    return {{"tally_leds", TallyShot},
            {"call_indicator", CallShot},
            {"camera_type", CamTypeShot},
            {"screen_lock", [] { return ScreenLockShot(false); }},
            {"screen_lock_first_pressed", [] { return ScreenLockShot(true); }}};
}
