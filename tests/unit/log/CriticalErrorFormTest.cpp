/*
 * Drives the critical error form, the save notification and the progress window as real widgets
 * and checks what they show and do. A modal dialog blocks the code that opens it, so a test first
 * queues a handler with WhenModal; it runs inside the dialog's event loop, reads what is shown and
 * must close the dialog, or the test would hang. FatalError wraps this for one thrown error and
 * returns what the form showed, or nothing if none opened. The error log settings, the drive roots
 * and the form factory are global state which the tests set beforehand.
 */
#include "LogFolders.h"
#include "controls/FNotification.h"
#include "log/FCriticalError.h"
#include "log/FProgress.h"

#include "controls/uNewTranBtn.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// What a modal dialog showed, read while it was open, then closed.
struct TSeenDialog {
    QString ClassName;
    QString Text;
    QString History;
};

// Reads and closes the next modal dialog once the event loop runs inside it.
void WhenModal(std::function<void(QWidget*)> handle)
{
    // A zero timer fires only when an event loop runs, which is normally the dialog's own. If no
    // modal widget is active by then, the handler is dropped without being called.
    QTimer::singleShot(0, [handle] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            handle(dialog);
    });
}

class CriticalErrorFormTest : public LogFoldersTest {
protected:
    void SetUp() override
    {
        LogFoldersTest::SetUp();
        // The log gets a factory instead of a form, so a form is built only when an error is to be
        // shown.
        InitErrorLog([] { return std::make_unique<TF_CriticalError>(); });
    }

    static TNewTranBtn* Button(QWidget* form, const char* name)
    {
        // Each lookup also checks that the button has a handler and a picture, so every Click
        // tests the wiring of the button it uses.
        auto* button = form->findChild<TNewTranBtn*>(QLatin1StringView(name));
        EXPECT_TRUE(button && button->OnClick && !button->Picture().isNull()) << name;
        return button;
    }
    static void Click(QWidget* form, const char* name)
    {
        TNewTranBtn* button = Button(form, name);
        // Calls the handler directly instead of sending a mouse event, so its effect is complete
        // when Click returns.
        button->OnClick(button);
    }
    static QPlainTextEdit* Memo(QWidget* form) { return form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")); }

    // Runs a fatal error and reports the form it opened, if any.
    std::optional<TSeenDialog> FatalError()
    {
        // The queued handler refers to this local. It must have run or been dropped before the
        // function returns, which the processEvents call below makes sure of when no form opens.
        std::optional<TSeenDialog> seen;
        WhenModal([&seen](QWidget* form) {
            seen = TSeenDialog{QString::fromLatin1(form->metaObject()->className()),
                               form->findChild<QLabel*>(QStringLiteral("L_Text"))->text(), Memo(form)->toPlainText()};
            Click(form, "But_Cancel");
        });
        try {
            throw std::runtime_error("fatal");
        } catch (const std::exception& e) {
            HandleException(e);
        }
        QCoreApplication::processEvents(); // the single shot, when no form took it
        return seen;
    }
};

TEST_F(CriticalErrorFormTest, OpensOnAServiceInstallationOrWhenTheSettingsAskForIt)
{
    // This error opens no form but still goes into the log, so the history read later holds two
    // entries ending in "fatal".
    EXPECT_FALSE(FatalError()) << "a normal panel logs silently";

    ErrorLogSettings().ShowCriticalErrors = true;
    auto seen = FatalError();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->ClassName, QStringLiteral("TF_CriticalError"));
    EXPECT_EQ(seen->Text, QStringLiteral("A critical error has been detected and logged!\n"
                                         "Insert an USB stick and press \"Save\" to store the logfile\n"
                                         "to .\\errorlog\\tavrin.xml. Send this file to Velmora\n"
                                         "service dept. for further analysis.\n"
                                         "Please reset device to continue working."));
    EXPECT_EQ(seen->History.count(QStringLiteral("\nfatal")), 2) << "both errors, the unshown one too";

    ErrorLogSettings().ShowCriticalErrors = false;
    // With the setting off again, an empty tavrin.map in the program folder is enough to bring up
    // the form.
    QFile marker(Program.filePath(QStringLiteral("tavrin.map")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    EXPECT_TRUE(FatalError());
}

TEST_F(CriticalErrorFormTest, AnErrorWhileTheFormIsOpenIsLoggedWithoutASecondForm)
{
    ErrorLogSettings().ShowCriticalErrors = true;
    int forms = 0;
    // Replaces the factory from SetUp with one that counts the forms it builds.
    InitErrorLog([&forms] {
        ++forms;
        return std::make_unique<TF_CriticalError>();
    });
    const auto fail = [](const char* text) {
        try {
            throw std::logic_error(text);
        } catch (const std::exception& e) {
            HandleException(e);
        }
    };
    WhenModal([&fail](QWidget* form) {
        // Only a safeguard: a second form would otherwise block here forever. When none opens, the
        // shot finds no modal widget and does nothing.
        WhenModal([](QWidget* second) { Click(second, "But_Cancel"); }); // should a second one open
        fail("inside the form");
        Click(form, "But_Cancel");
    });
    fail("first");
    QCoreApplication::processEvents();
    EXPECT_EQ(forms, 1);
    // Two errors at two lines each, a stamp and a message, so the inner error was logged although
    // it got no form.
    EXPECT_EQ(ReadLogEntries().size(), 4);
}

TEST_F(CriticalErrorFormTest, ShowsTheHistoryAndScrollsItLineByLine)
{
    TF_CriticalError form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("CriticalError"));
    EXPECT_EQ(form.size(), QSize(462, 408));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xAD, 0xB7, 0xBA));
    for (const char* name : {"Header", "HeaderIcon", "Label2", "Memo1", "L_Text", "Label1"})
        EXPECT_TRUE(form.findChild<QWidget*>(QLatin1StringView(name))) << name;
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("history:"));

    // Three entries go into the log for the second showing; the first showing uses 40 made-up
    // lines instead, enough to need scrolling.
    LogLines({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("line %1").arg(i);
    WhenModal([&](QWidget*) {
        EXPECT_EQ(Memo(&form)->document()->blockCount(), 40);
        QScrollBar* bar = Memo(&form)->verticalScrollBar();
        // The position on opening. It must be above 2, so that two clicks up have room to move:
        // the bar goes to newest - 2, then one click down brings it to newest - 1.
        const int newest = bar->value();
        EXPECT_GT(newest, 2) << "the newest entries in sight";
        Click(&form, "ScrollUp");
        Click(&form, "ScrollUp");
        EXPECT_EQ(bar->value(), newest - 2);
        Click(&form, "ScrollDown");
        EXPECT_EQ(bar->value(), newest - 1);
        Click(&form, "But_Cancel");
    });
    form.ShowForm(many, QStringLiteral("text"));

    WhenModal([&](QWidget*) { Click(&form, "But_Cancel"); });
    // The same form is shown again. Six blocks, two for each of the three log entries, prove that
    // the memo is refilled and not added to the 40 lines from before.
    form.ShowForm(ReadLogEntries(), QStringLiteral("text"));
    EXPECT_EQ(Memo(&form)->document()->blockCount(), 6);
}

TEST_F(CriticalErrorFormTest, ClearEmptiesTheLogAndTheHistory)
{
    LogMessage(QStringLiteral("old"));
    TF_CriticalError form;
    WhenModal([&](QWidget*) {
        // The memo must be empty at once, while the form is open; the log itself is read again
        // after the form has closed.
        Click(&form, "But_ClearLog");
        EXPECT_TRUE(Memo(&form)->toPlainText().isEmpty());
        Click(&form, "But_Cancel");
    });
    form.ShowForm(ReadLogEntries(), QString());
    EXPECT_TRUE(ReadLogEntries().isEmpty());
}

TEST_F(CriticalErrorFormTest, SaveClosesTheFormOrTellsWhyNot)
{
    LogMessage(QStringLiteral("for the service dept."));
    TF_CriticalError form;
    // Shown without a modal loop, so the test can click Save itself, and the only modal dialog is
    // then the notification.
    form.show();

    // The only stick is the program's own drive: the notification, and the form stays.
    Paths().DriveRoots = {QFileInfo(Program.path()).path().toStdString()};
    TSeenDialog notification;
    WhenModal([&notification](QWidget* dialog) {
        notification = {QString::fromLatin1(dialog->metaObject()->className()),
                        dialog->findChild<QLabel*>(QStringLiteral("L_Text"))->text(), QString()};
        // Ends the notification's modal loop; the click on Save below does not return before that.
        static_cast<TF_Notification*>(dialog)->But_OkClick();
    });
    Click(&form, "But_Save");
    EXPECT_EQ(notification.ClassName, QStringLiteral("TF_Notification"));
    EXPECT_EQ(notification.Text, QStringLiteral("The file could not be saved to your usb memorystick.\n"
                                                "Please check your memorystick and try again."));
    EXPECT_TRUE(form.isVisible());

    // With a stick that does not hold the program the copy succeeds, and the form closes as
    // accepted.
    Paths().DriveRoots = {Stick.path().toStdString()};
    Click(&form, "But_Save");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo::exists(Stick.filePath(QStringLiteral("errorlog/tavrin.xml"))));
}

TEST(ProgressWindow, CancelStopsTheTaskAndTheNextTaskStartsAfresh)
{
    EXPECT_TRUE(ShowProgress(10));
    TF_Progress* window = nullptr;
    // The window is created inside ShowProgress and not handed out, so it is searched for among
    // the top-level widgets; the first match is kept.
    for (QWidget* widget : QApplication::topLevelWidgets())
        window = window ? window : qobject_cast<TF_Progress*>(widget);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("please wait..."));

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("But_Cancel")), Qt::LeftButton);
    // The return value tells the task whether to go on. After the click the next call answers
    // false and hides the window.
    EXPECT_FALSE(ShowProgress(20));
    EXPECT_FALSE(window->isVisible());

    // Progress 0 forgets the earlier cancel and shows the same window again. Reaching 100 hides it
    // but still returns true, because a finished task was not cancelled.
    EXPECT_TRUE(ShowProgress(0)); // a new task
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(ShowProgress(100));
    EXPECT_FALSE(window->isVisible());
}

} // namespace
