/*
 * Runs a modal, frameless dialog that ends once both squares have been pressed before the timer
 * clears them. Presses on the squares and the text arrive through the event filter, presses on the
 * bare background through mousePressEvent, and both paths end in BtnMouseDown. The constructor and
 * destructor count the open locks and switch the knobs off and on, so the lock state follows the
 * dialog's lifetime.
 */
#include "shell/FScreenLock.h"

#include "controls/uVisuals.h"
#include "hardware/uUSBWidgets.h"

#include "platform/Platform.h"

#include <QEvent>
#include <QLabel>

namespace {

// The two tags joined: 1 | 2 = 3. Pressing one square twice leaves the mask at 1 or 2, so it
// cannot unlock.
constexpr std::uint32_t BothSquares = 3;
const QColor LockedColor(Qt::red);
const QColor PressedColor(0, 128, 0);

int OpenLocks = 0;

} // namespace

TF_ScreenLock::TF_ScreenLock(const QWidget* panelWindow)
    : lblText(new QLabel(QStringLiteral("Press both buttons to unlock screen"), this)),
      Btn_Lock1(MakeSquare("Btn_Lock1", 90)),
      Btn_Lock2(MakeSquare("Btn_Lock2", 480)),
      FResetTimer(platform::Scheduler().createTimer(ResetIntervalMs))
{
    setObjectName(QStringLiteral("F_ScreenLock"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    const QRect panel = panelWindow ? panelWindow->window()->geometry() : QRect(0, 0, 640, 480);
    setFixedSize(panel.size());
    if (panelWindow)
        setGeometry(panel);
    setAutoFillBackground(true);
    SetPaletteColor(this, QPalette::Window, Qt::black);
    setFont(PanelFont(11, true));

    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setGeometry(264, 210, 112, 60);
    lblText->setFont(PanelFont(16, true));
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setWordWrap(true);
    SetPaletteColor(lblText, QPalette::WindowText, Qt::white);
    // The filter consumes a press on the text, whose tag is 0, so it clears the squares as a press
    // on the background does.
    lblText->installEventFilter(this);

    FResetTimer->OnTimer = [this] { ResetLock(); };
    ++OpenLocks;
    if (TUSBWidgets* knobs = USBWidgets())
        knobs->SetActive(false);
}

TF_ScreenLock::~TF_ScreenLock()
{
    // The unlocking press enables the timer again after accept(), so it may still be running here.
    FResetTimer->setEnabled(false);
    --OpenLocks;
    if (TUSBWidgets* knobs = USBWidgets())
        knobs->SetActive(true);
}

QLabel* TF_ScreenLock::MakeSquare(const char* name, int left)
{
    auto* square = new QLabel(this);
    square->setObjectName(QString::fromLatin1(name));
    square->setGeometry(left, 205, 70, 70);
    square->setAutoFillBackground(true);
    SetPaletteColor(square, QPalette::Window, LockedColor);
    square->installEventFilter(this);
    return square;
}

int TF_ScreenLock::Tag(const QObject* sender) const
{
    if (sender == Btn_Lock1)
        return 1;
    return sender == Btn_Lock2 ? 2 : 0;
}

bool TF_ScreenLock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        BtnMouseDown(watched);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_ScreenLock::mousePressEvent(QMouseEvent*)
{
    BtnMouseDown(this);
}

void TF_ScreenLock::BtnMouseDown(QObject* sender)
{
    const int tag = Tag(sender);
    if (tag <= 0) {
        ResetLock();
        return;
    }
    FPressedMask |= static_cast<std::uint32_t>(tag);
    SetPaletteColor(static_cast<QLabel*>(sender), QPalette::Window, PressedColor);
    if (FPressedMask == BothSquares)
        accept();
    // The time counts from the first press: with one square pressed at 0 s and the other at 4 s
    // the lock opens, while at 5 s ResetLock clears the mark.
    FResetTimer->setEnabled(true); // a running timer keeps its phase
}

void TF_ScreenLock::ResetLock()
{
    FPressedMask = 0;
    SetPaletteColor(Btn_Lock1, QPalette::Window, LockedColor);
    SetPaletteColor(Btn_Lock2, QPalette::Window, LockedColor);
    FResetTimer->setEnabled(false);
}

void RunScreenLock(const QWidget* panelWindow)
{
    // exec() blocks in its own event loop, and the lock lives on the stack just as long, so
    // ScreenLocked() stays true until the unlocking.
    TF_ScreenLock lock(panelWindow);
    lock.exec();
}

bool ScreenLocked()
{
    return OpenLocks > 0;
}
