#pragma once
// The small progress window of a long task (a USB memory read that reports its progress): a bar
// from 0 to 100 and a Cancel button. It is created on first use and kept until the application
// ends.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TF_Progress : public QWidget {
    Q_OBJECT
public:
    explicit TF_Progress(QWidget* parent = nullptr);

    void SetPercent(int percent);
    // True from creation, and again from EndTask, until Cancel is pressed.
    bool Continue() const { return FContinue; }
    // Hides the window and lets the next task begin with Continue true.
    void EndTask();

    void But_CancelClick();

private:
    bool FContinue = true;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* But_Cancel;
};

// Shows the window (created on first use, centred on the active window) with the bar at percent,
// lets pending events run, and returns false once Cancel has been pressed, so the task stops.
// The call that returns false, or that reports 100 percent, ends the task: the window hides and
// the next task starts afresh.
bool ShowProgress(int percent);
