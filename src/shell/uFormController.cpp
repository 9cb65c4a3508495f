/*
 * Keeps one widget per page class, shows one of them at a time and posts refresh messages to the
 * pages. ShowForm finds or creates a page and moves the event filter from the page it leaves to
 * the one it shows, so that only a close of the current page quits the event loop.
 */
#include "shell/uFormController.h"

#include "controls/uPanelEvents.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

TFormController& FormController()
{
    static TFormController controller;
    return controller;
}

TFormController::TFormController() = default;

TFormController::~TFormController() { FreeForms(); }

QWidget* TFormController::ShowForm(std::type_index pageClass, const std::function<QWidget*()>& create)
{
    QWidget* previous = FCurrent;
    FCurrent = nullptr;
    for (const TForm& form : FForms)
        if (form.pageClass == pageClass)
            FCurrent = form.page.get();
    if (!FCurrent) {
        FForms.push_back({pageClass, std::unique_ptr<QWidget>(create())});
        FCurrent = FForms.back().page.get();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            FCurrent->move(screen->geometry().center() - FCurrent->rect().center());
        // FCurrent is already the new page, so the broadcast reaches it as well as the older
        // pages.
        BroadcastSkinChange();
    }
    FCurrent->show();
    FCurrent->raise();
    FCurrent->activateWindow();
    // Showing the same page again does not filter twice: Qt keeps one registration per filter
    // object.
    FCurrent->installEventFilter(this);
    // The old page is hidden only after the new one is shown, so there is no gap without a page.
    if (previous && previous != FCurrent) {
        previous->removeEventFilter(this);
        previous->hide();
    }
    return FCurrent;
}

bool TFormController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == FCurrent) {
        event->ignore();
        QCoreApplication::quit();
        return true;
    }
    return false;
}

void TFormController::FreeForms()
{
    // Cleared first, so that Current() never returns a page being destroyed.
    FCurrent = nullptr;
    while (!FForms.empty()) {
        FForms.back().page->removeEventFilter(this);
        FForms.pop_back();
    }
}

void TFormController::PostToPages(int message, int wParam, int lParam)
{
    for (const TForm& form : FForms)
        PostPanelMessage(form.page.get(), message, wParam, lParam);
}

void TFormController::BroadcastSkinChange()
{
    if (FCurrent)
        PostToPages(WM_SKINCHANGE, 0, 0);
    // Works on a copy, so the callback may replace OnReloadPageColors while it runs.
    if (auto reload = OnReloadPageColors)
        reload();
}

void TFormController::BroadcastStateChange(int code) { PostToPages(WM_STATECHANGE, code, 0); }

void TFormController::NotifyCameraSelection(int system, bool online)
{
    if (FCameraSelection)
        PostPanelMessage(FCameraSelection, WM_SYSTEMCHANGE, system, online ? 1 : 0);
}
