#pragma once
// The private window messages of the panel, carried as posted Qt events. Each message is a
// QEvent type of its own, QEvent::User + the message number, so a trace of the event loop shows
// the same number as the message tables. They are always posted (QCoreApplication::postEvent),
// never sent, so the receiver handles them after the poster has returned.

#include <QEvent>
#include <QtGlobal>

class QObject;

enum TPanelMessage : int {
    WM_SKINCHANGE = 0x1436,   // to every page: reload pictures and colours
    WM_STATECHANGE = 0x1437,  // to every page: re-evaluate the diagnose indication (wParam: state code)
    WM_SYSTEMCHANGE = 0x1438, // to the camera selection: wParam system number, lParam online state
    // The selection lists share one message window (PanelMessageWindow below).
    WM_LISTRELAYOUT = 0x1438,  // lay every list out again (the same number as WM_SYSTEMCHANGE)
    WM_LISTSCROLLUP = 0x1439,  // scroll by wParam pixels towards the start
    WM_LISTSCROLLDOWN = 0x1440, // scroll by wParam pixels towards the end (0x1440 follows 0x1439)
    WM_LISTSELECT = 0x1441,    // wParam: the line (a QWidget pointer), lParam: non-zero selects
    WM_LISTSHOWLINE = 0x1442,  // lParam: the line to scroll to the top
};

constexpr QEvent::Type PanelEventType(int message)
{
    return static_cast<QEvent::Type>(QEvent::User + message);
}

class TPanelEvent : public QEvent {
public:
    TPanelEvent(int message, qintptr wParam = 0, qintptr lParam = 0);

    int Message() const { return FMessage; }
    qintptr WParam() const { return FWParam; }
    qintptr LParam() const { return FLParam; }

private:
    int FMessage;
    qintptr FWParam;
    qintptr FLParam;
};

// Posts the message to receiver; the event loop delivers it later.
void PostPanelMessage(QObject* receiver, int message, qintptr wParam = 0, qintptr lParam = 0);

// The message window of the selection lists: every list watches it for the WM_LIST... messages.
QObject* PanelMessageWindow();
