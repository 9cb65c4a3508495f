#pragma once
// The screen lock: covers the touch screen so that accidental touches (while the panel is being
// cleaned, say) operate nothing, the knobs included. The operator unlocks by pressing the two red
// squares at opposite sides of the screen within five seconds of each other; nothing else (no key,
// no close request) ends the lock.

#include "platform/Scheduler.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QLabel;

class TF_ScreenLock : public QDialog {
public:
    static constexpr int ResetIntervalMs = 5000;

    // Covers the panel window exactly (its place and size, not the screen's); without one, a
    // panel-sized lock in the middle of the screen.
    explicit TF_ScreenLock(const QWidget* panelWindow = nullptr);
    ~TF_ScreenLock() override;

    // The only input handler: a press on a square marks it, any other press starts over.
    void BtnMouseDown(QObject* sender);
    // Escape and close requests would reject the dialog: only the squares unlock.
    void reject() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* lblText;
    QLabel* Btn_Lock1;
    QLabel* Btn_Lock2;
    std::uint32_t FPressedMask = 0; // bit value 1 for Btn_Lock1, 2 for Btn_Lock2
    std::unique_ptr<platform::ITimer> FResetTimer;

    QLabel* MakeSquare(const char* name, int left);
    int Tag(const QObject* sender) const;
    void ResetLock();
};

// Shows the lock over the panel window until the operator unlocks it.
void RunScreenLock(const QWidget* panelWindow);
// A lock is shown: the knobs must do nothing.
bool ScreenLocked();
