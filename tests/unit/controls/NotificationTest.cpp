/*
 * These tests open the notification dialog, answer it as a user would and check the returned
 * number: 1 for Ok, 2 for every other way of closing tried here. ShowNotification blocks until the
 * dialog closes, so WhenShown has to be called before it; the queued step then runs inside the
 * dialog's event loop, records what is visible and closes the dialog. The layout and text tests
 * need no answer and use an unshown TF_Notification directly.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "ControlsFixture.h"
#include "common/uSystemHelpers.h"
#include "controls/FNotification.h"
#include "controls/uNewTranBtn.h"
#include "controls/uVisuals.h"

namespace {

struct TSeenDialog {
    bool cancelShown = false;
    QString text;
    QImage header;
};

// Once the dialog runs: records what it shows, then acts on it.
void WhenShown(TSeenDialog& seen, const std::function<void(QWidget* dialog)>& act)
{
    // The zero timer fires only once an event loop runs, which here is the dialog's own. The
    // record is held by reference and must outlive the dialog, while the action is copied.
    QTimer::singleShot(0, [&seen, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        // This has to be read before the action closes the dialog, since the children of a hidden
        // window do not count as visible.
        seen.cancelShown = dialog->findChild<QWidget*>("But_Cancel")->isVisible();
        seen.text = dialog->findChild<QLabel*>("L_Text")->text();
        seen.header = static_cast<TBorder*>(dialog->findChild<QWidget*>("Header"))->BackGround();
        act(dialog);
    });
}

void ClickButton(QWidget* dialog, const char* name)
{
    auto* button = dialog->findChild<TNewTranBtn*>(name);
    ASSERT_TRUE(button);
    // A button of this type can ignore clicks on transparent or black parts of its picture, so the
    // centre has to be a part that reacts.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

using NotificationTest = ControlsTest;

TEST_F(NotificationTest, EveryKindAnswersOkWithOne)
{
    // Indexed by the kind's value, so the order must follow the Notify constants.
    const char* headers[] = {"HEADER_ERROR", "HEADER_CONFIRMATION", "HEADER_NOTIFICATION", "HEADER_WARNING"};
    for (int kind = NotifyError; kind <= NotifyWarning; ++kind) {
        TSeenDialog seen;
        WhenShown(seen, [](QWidget* dialog) { ClickButton(dialog, "But_Ok"); });
        EXPECT_EQ(ShowNotification(kind, "Illegal filename \"a:b\"! Please select a valid name."), 1) << kind;
        EXPECT_EQ(seen.cancelShown, kind == NotifyConfirmation) << kind;
        EXPECT_EQ(seen.text, "Illegal filename \"a:b\"! Please select a valid name.");
        // Without a skin the header built into the program appears.
        EXPECT_EQ(seen.header, LoadResourceGif(headers[kind])) << kind;
    }
}

TEST_F(NotificationTest, CancelOrAnyOtherCloseAnswersTwo)
{
    TSeenDialog seen;
    WhenShown(seen, [](QWidget* dialog) { ClickButton(dialog, "But_Cancel"); });
    EXPECT_EQ(ShowNotification(NotifyConfirmation, "Overwrite file?"), 2);

    // This kind has no Cancel button, yet closing the window still counts as a cancel.
    WhenShown(seen, [](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(ShowNotification(NotifyNotification, "Ready"), 2);
    EXPECT_FALSE(seen.cancelShown);

    WhenShown(seen, [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(ShowNotification(NotifyWarning, "Warning"), 2);
}

TEST_F(NotificationTest, DialogHasTheFormsLayout)
{
    TF_Notification dialog;
    dialog.SetKind(NotifyConfirmation);
    EXPECT_EQ(dialog.size(), QSize(318, 223));
    // Header and Panel2 leave a rim of 2 on the sides: 318 - 2 * 2 = 314. Panel2 ends at 167 + 54
    // = 221, which leaves the same 2 at the bottom.
    EXPECT_EQ(dialog.findChild<QWidget*>("Header")->geometry(), QRect(2, 2, 314, 31));
    EXPECT_EQ(dialog.findChild<QWidget*>("Panel2")->geometry(), QRect(2, 167, 314, 54));
    EXPECT_EQ(dialog.findChild<QWidget*>("But_Ok")->pos(), QPoint(137, 10));
    EXPECT_EQ(dialog.findChild<QWidget*>("But_Cancel")->pos(), QPoint(224, 10));
    EXPECT_EQ(dialog.findChild<QWidget*>("L_Text")->width(), 303);
}

// The panel's texts break lines with carriage returns, as the critical error form shows them.
TEST_F(NotificationTest, CarriageReturnsBreakTheLines)
{
    // A carriage return followed by a line feed must give one break, not two, or the second text
    // would show an empty line after "one".
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"The file could not be saved.\rPlease try again.", "The file could not be saved.\nPlease try again."},
        {"one\r\ntwo\rthree", "one\ntwo\nthree"},
        {"no break", "no break"},
    };
    for (const auto& c : cases) {
        TF_Notification dialog;
        dialog.SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.findChild<QLabel*>("L_Text")->text(), QString::fromLatin1(c.shown)) << c.text;
    }
}
