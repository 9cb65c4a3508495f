/*
 * Keeps one call state for the whole program and repaints the registered indicators when it
 * changes. Call functions reach SetCall through the hook that CallListScope installs. SetCall and
 * the blink timer change the state, then refresh the indicators, which read number and lamp back
 * through CallList(). Indicators register in their constructor, so the scope has to exist before
 * the first one is built.
 */
#include "widgets/uCallIndicator.h"

#include "common/uSystemHelpers.h"
#include "controls/uVisuals.h"
#include "model/uNSFunctions.h"

#include "platform/Platform.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

TCallList* TheCallList = nullptr;

// A round lamp, drawn when the program has no picture for it.
QImage DrawnLamp(const QColor& color)
{
    QImage lamp(36, 36, QImage::Format_ARGB32);
    lamp.fill(Qt::transparent);
    QPainter painter(&lamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(color);
    painter.drawEllipse(QRect(4, 4, 28, 28));
    return lamp;
}

QImage LoadLampPicture(const std::string& name, const QColor& drawnColor)
{
    QImage picture = LoadResourceGif(name);
    return picture.isNull() ? DrawnLamp(drawnColor) : picture;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCallList

TCallList::TCallList()
    : FBlinkTimer(platform::Scheduler().createTimer(BlinkIntervalMs)),
      FInactivePicture(LoadLampPicture("CALL_INACTIVE", QColor(64, 64, 64))),
      FActivePicture(LoadLampPicture("CALL_ACTIVE", QColor(255, 60, 40)))
{
    FBlinkTimer->OnTimer = [this] { BlinkTick(); };
}

TCallList::~TCallList() = default;

// The newest call wins: if system 2 calls and then system 3, the number becomes 3, and the later
// release of 2 is ignored because it no longer matches FCallingSystem. The -1 case is tested
// first, so the value of on has no effect there.
void TCallList::SetCall(std::int32_t system, bool on)
{
    if (system == -1) {
        FCallingSystem = -1;
        FBlinking = false;
        FBlinkTimer->setEnabled(false);
    } else if (on) {
        FCallingSystem = system;
        FBlinking = true;
        // A call that arrives during the blinking stops the timer, and FTicks 0 is even, so the
        // lamp stays lit until the release.
        FBlinkTimer->setEnabled(false);
        FTicks = 0;
    } else if (system == FCallingSystem) {
        FBlinkTimer->setEnabled(true);
    }
    RefreshIndicators();
}

// Even FTicks are lit, odd ones dark. The first tick after a release makes it 1, the tenth makes
// it 10; the eleventh finds 10, stops the timer and leaves the lamp dark, about 5.5 seconds after
// the release. FCallingSystem is untouched, so the number stays.
void TCallList::BlinkTick()
{
    if (FTicks++ == BlinkTicks) {
        FBlinkTimer->setEnabled(false);
        FBlinking = false;
    }
    RefreshIndicators();
}

void TCallList::RefreshIndicators()
{
    for (TCallIndicator* indicator : FIndicators)
        indicator->RefreshIndicator();
}

void TCallList::Register(TCallIndicator* indicator)
{
    FIndicators.push_back(indicator);
}

void TCallList::Unregister(TCallIndicator* indicator)
{
    std::erase(FIndicators, indicator);
}

TCallList* CallList()
{
    return TheCallList;
}

CallListScope::CallListScope() : FList(std::make_unique<TCallList>())
{
    TheCallList = FList.get();
    // The hook uses TheCallList unchecked, so the pointer is set before the hook and cleared after
    // it in the destructor.
    ModelHooks().SetCall = [](std::int32_t system, bool calling) { TheCallList->SetCall(system, calling); };
}

CallListScope::~CallListScope()
{
    ModelHooks().SetCall = nullptr;
    TheCallList = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TCallIndicator

TCallIndicator::TCallIndicator(QWidget* parent) : QWidget(parent), FNumberLabel(new QLabel(this))
{
    resize(72, 36);
    FNumberLabel->hide();
    FNumberLabel->setGeometry(43, 7, 20, 20);
    FNumberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FNumberLabel->setFont(PanelFont(16, true)); // 12 points
    SetPaletteColor(FNumberLabel, QPalette::WindowText, Qt::white);
    // A tap on the number does not clear the call.
    FNumberLabel->setAttribute(Qt::WA_NoMousePropagation);
    if (TCallList* list = CallList())
        list->Register(this);
    RefreshIndicator();
}

TCallIndicator::~TCallIndicator()
{
    // An indicator may outlive the scope: CallList() is then null and there is no list to leave.
    if (TCallList* list = CallList())
        list->Unregister(this);
}

void TCallIndicator::RefreshIndicator()
{
    const TCallList* list = CallList();
    const bool calling = list && list->CallingSystem() >= 0;
    if (calling)
        FNumberLabel->setText(QString::number(list->CallingSystem()));
    FNumberLabel->setVisible(calling);
    update();
}

void TCallIndicator::paintEvent(QPaintEvent*)
{
    if (const TCallList* list = CallList()) {
        QPainter painter(this);
        painter.drawImage(0, 0, list->LampPicture());
    }
}

void TCallIndicator::mousePressEvent(QMouseEvent*)
{
    if (TCallList* list = CallList())
        list->SetCall(-1, true);
}
