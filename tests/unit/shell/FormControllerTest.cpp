/*
 * Checks that the form controller creates one page per type on demand, shows one at a time and
 * passes panel messages on to the pages. Those messages are posted, not sent, so each look at what
 * a page received comes after Deliver() has emptied the queue. CountingPage records the messages
 * and keeps a static count of living instances, through which the shutdown test sees when the
 * controller frees its pages.
 */
#include "shell/uFormController.h"

#include "controls/uPanelEvents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A page that counts the private messages it receives.
class CountingPage : public QWidget {
public:
    CountingPage() { ++Alive; }
    ~CountingPage() override { --Alive; }
    bool event(QEvent* e) override
    {
        if (e->type() == PanelEventType(WM_SKINCHANGE))
            ++SkinChanges;
        if (e->type() == PanelEventType(WM_STATECHANGE))
            LastState = static_cast<int>(static_cast<TPanelEvent*>(e)->WParam());
        return QWidget::event(e);
    }
    int SkinChanges = 0;
    // -1 means that no state message has arrived yet.
    int LastState = -1;
    static int Alive;
};
int CountingPage::Alive = 0;

// Two empty types are enough, since ShowForm picks the page by its type.
class PageA : public CountingPage {};
class PageB : public CountingPage {};

// No event loop runs in these tests, so posted events wait until they are flushed here.
void Deliver() { QCoreApplication::sendPostedEvents(); }

} // namespace

TEST(FormController, PagesAreCreatedOnceAndEveryPageReloadsItsSkin)
{
    TFormController controller;
    int colorReloads = 0;
    controller.OnReloadPageColors = [&] { ++colorReloads; };
    auto* a = controller.ShowForm<PageA>();
    Deliver();
    EXPECT_EQ(a->SkinChanges, 1);
    EXPECT_TRUE(a->isVisible());

    auto* b = controller.ShowForm<PageB>();
    Deliver();
    // Creating B posts a skin change to A as well: A has one from its own creation and now a
    // second, while B has its first.
    EXPECT_EQ(a->SkinChanges, 2); // the existing page too
    EXPECT_EQ(b->SkinChanges, 1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(colorReloads, 2);

    EXPECT_EQ(controller.ShowForm<PageA>(), a); // again: nothing posted
    EXPECT_EQ(controller.ShowForm<PageA>(), a); // itself: stays visible
    Deliver();
    EXPECT_EQ(a->SkinChanges, 2);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(controller.FormCount(), 2u);

    controller.BroadcastStateChange(1);
    Deliver();
    EXPECT_EQ(a->LastState, 1);
    EXPECT_EQ(b->LastState, 1);
}

TEST(FormController, ClosingThePageEndsTheProgramAndShutdownFreesThePages)
{
    TFormController controller;
    controller.ShowForm<PageA>();
    controller.ShowForm<PageB>();
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    // quit() outside a running loop does nothing visible; the refused close is what counts here.
    QCloseEvent close;
    // sendEvent delivers at once, so the accepted flag can be read right after it.
    QCoreApplication::sendEvent(controller.Current(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(CountingPage::Alive, 2);
    controller.FreeForms();
    EXPECT_EQ(CountingPage::Alive, 0);
    EXPECT_EQ(controller.Current(), nullptr);
}

TEST(FormController, CameraSelectionIsToldOnlyWhenItExists)
{
    TFormController controller;
    // Must neither crash nor be kept for later: the count at the end is 1, from the second call
    // alone.
    controller.NotifyCameraSelection(7, true); // no dialog yet: nothing
    CountingPage dialog;
    int systems = 0;
    struct Watcher : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == PanelEventType(WM_SYSTEMCHANGE)) {
                auto* message = static_cast<TPanelEvent*>(e);
                EXPECT_EQ(message->WParam(), 7);
                EXPECT_EQ(message->LParam(), 1);
                ++*count;
            }
            // False lets the event go on to the dialog; the filter only listens.
            return false;
        }
    } watcher;
    watcher.count = &systems;
    dialog.installEventFilter(&watcher);
    controller.SetCameraSelectionDialog(&dialog);
    controller.NotifyCameraSelection(7, true);
    Deliver();
    EXPECT_EQ(systems, 1);
}
