/*
 * Hands each message to Qt's queue as a heap event the queue deletes after delivery, and creates
 * the lists' shared window on first use.
 */
#include "controls/uPanelEvents.h"

#include <QCoreApplication>
#include <QObject>

TPanelEvent::TPanelEvent(int message, qintptr wParam, qintptr lParam)
    : QEvent(PanelEventType(message)), FMessage(message), FWParam(wParam), FLParam(lParam)
{
}

void PostPanelMessage(QObject* receiver, int message, qintptr wParam, qintptr lParam)
{
    QCoreApplication::postEvent(receiver, new TPanelEvent(message, wParam, lParam));
}

QObject* PanelMessageWindow()
{
    static QObject window;
    return &window;
}
