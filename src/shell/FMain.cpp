#include "FMain.h"

#include "uPanelEvents.h"
#include "uVisuals.h"

#include <QPainter>

TF_VideoAdjust::TF_VideoAdjust()
{
    setObjectName("F_VideoAdjust");
    setWindowTitle("Tavrin");
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(642, 480);
}

bool TF_VideoAdjust::event(QEvent* event)
{
    if (event->type() == PanelEventType(WM_SKINCHANGE)) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void TF_VideoAdjust::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x30, 0x33, 0x36));
    painter.setPen(QColor(0xC8, 0xCC, 0xD0));
    painter.setFont(PanelFont(13, false));
    painter.drawText(rect(), Qt::AlignCenter, "Video Adjust");
}
