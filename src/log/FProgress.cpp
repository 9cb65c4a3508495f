/*
 * Drives a long task's progress window from a single entry point, ShowProgress, which the task
 * calls with its percentage. Each call finds or creates the one shared window, runs pending
 * events, moves the bar and reads the continue flag. The Cancel button only clears that flag, so
 * the task itself must stop when it gets false.
 */
#include "log/FProgress.h"

#include "controls/uVisuals.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

// Becomes null by itself when the window is deleted, so ProgressWindow can test it and the exit
// routine can delete through it in either case.
QPointer<TF_Progress> progressWindow;

// Widgets must go before the application object does; a post routine runs in its destructor.
void DestroyProgressWindow()
{
    delete progressWindow.data();
}

void CentreOnMainForm(QWidget& window)
{
    const QWidget* mainForm = QApplication::activeWindow();
    const QRect area = mainForm ? mainForm->frameGeometry() : window.screen()->availableGeometry();
    // A 300 by 110 window has its centre at (149, 54); on an area centred at (959, 539) it goes to
    // (810, 485).
    window.move(area.center() - window.rect().center());
}

TF_Progress& ProgressWindow()
{
    if (!progressWindow) {
        progressWindow = new TF_Progress;
        qAddPostRoutine(DestroyProgressWindow);
        CentreOnMainForm(*progressWindow);
    }
    return *progressWindow;
}

} // namespace

TF_Progress::TF_Progress(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , Label1(new QLabel(QStringLiteral("Processing task. Please wait..."), this))
    , ProgressBar1(new QProgressBar(this))
    , But_Cancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QStringLiteral("please wait..."));
    setFixedSize(300, 110);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont font = PanelFont(13, true);
    font.setItalic(true);
    Label1->setFont(font);
    Label1->setGeometry(16, 12, 268, 20);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(16, 40, 268, 20);
    But_Cancel->setObjectName(QStringLiteral("But_Cancel"));
    But_Cancel->setGeometry(112, 72, 75, 25);
    connect(But_Cancel, &QPushButton::clicked, this, &TF_Progress::But_CancelClick);
}

void TF_Progress::SetPercent(int percent)
{
    ProgressBar1->setValue(percent);
}

void TF_Progress::EndTask()
{
    hide();
    FContinue = true;
}

void TF_Progress::But_CancelClick()
{
    FContinue = false;
}

bool ShowProgress(int percent)
{
    TF_Progress& window = ProgressWindow();
    QCoreApplication::processEvents();
    window.SetPercent(percent);
    window.show();
    // Read before EndTask, which sets the flag back to true; a cancel pressed during processEvents
    // above is thus still reported by this very call.
    const bool goOn = window.Continue();
    if (!goOn || percent >= 100)
        window.EndTask();
    return goOn;
}
