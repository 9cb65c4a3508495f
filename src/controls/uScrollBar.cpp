/*
 * Turns pointer positions into whole steps between a minimum and a maximum and paints the matching
 * square thumb. A left press or drag goes through PositionAt to SetCur, which limits the value,
 * calls the handler and schedules a repaint. Moving a limit past the position changes it too and
 * also calls the handler. ThumbRect runs the mapping the other way when painting.
 */
#include "controls/uScrollBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/uSkins.h"

namespace {

QColor SchemeColor(const char* key, TColor fallback)
{
    TColor color = fallback;
    ReadSkinColor(color, "Generic", "Scrollbar", key);
    return ToQColor(color);
}

void FramedRect(QPainter& painter, const QRect& rect, const QColor& fill, const QColor& outline)
{
    painter.fillRect(rect, fill);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

} // namespace

TVekScrollBar::TVekScrollBar(QWidget* parent) : QWidget(parent) {}

void TVekScrollBar::RaiseCurChange()
{
    // The handler is called through a copy, so it may replace or clear OnCurChange while it runs.
    if (auto handler = OnCurChange)
        handler(this);
}

void TVekScrollBar::SetCur(int value)
{
    if (value < FMin)
        value = FMin;
    if (value > FMax)
        value = FMax;
    if (value == FCur)
        return;
    // The inner minimum keeps the bounds of clamp in order when FMin has been set above FMax.
    FPrevCur = std::clamp(FCur, std::min(FMin, FMax), FMax);
    FCur = value;
    RaiseCurChange();
    update();
}

void TVekScrollBar::SetMax(int value)
{
    if (value == FMax)
        return;
    FMax = value;
    if (FCur > value) {
        // The handler sees the old position unclipped: at 80, SetMax(50) reports 80 then 50. Only
        // afterwards is FPrevCur brought into the new range.
        FPrevCur = FCur;
        FCur = value;
        RaiseCurChange();
        FPrevCur = std::min(FPrevCur, value);
    }
    update();
}

void TVekScrollBar::SetMin(int value)
{
    if (value == FMin)
        return;
    FMin = value;
    if (FCur < value) {
        FPrevCur = FCur;
        FCur = value;
        RaiseCurChange();
        FPrevCur = std::max(FPrevCur, value);
    }
    update();
}

void TVekScrollBar::SetRLeft(int value)
{
    FRLeft = value;
    update();
}

void TVekScrollBar::SetRTop(int value)
{
    FRTop = value;
    update();
}

void TVekScrollBar::StepUp()
{
    if (FCur > FMin)
        SetCur(FCur - 1);
}

void TVekScrollBar::StepDown()
{
    if (FCur < FMax)
        SetCur(FCur + 1);
}

// The thumb's centre follows the pointer, rounded to the nearest step.
int TVekScrollBar::PositionAt(const QPoint& point) const
{
    const int along = Vertical() ? point.y() : point.x();
    const int across = Vertical() ? width() : height();
    const int travel = (Vertical() ? height() : width()) - across;
    if (travel <= 0)
        return FMin;
    // Adding half the travel rounds to the nearest step. A 20 by 120 bar with range 0 to 100 has
    // travel 100, so y 60 gives (50 * 100 + 50) / 100 = 50. Near the ends the result can leave the
    // range; SetCur limits it.
    return FMin + ((along - across / 2) * (FMax - FMin) + travel / 2) / travel;
}

void TVekScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FTracking = true;
    SetCur(PositionAt(event->position().toPoint()));
}

void TVekScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (FTracking)
        SetCur(PositionAt(event->position().toPoint()));
}

void TVekScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    FTracking = false;
}

QRect TVekScrollBar::ThumbRect() const
{
    const QRect track(FRLeft, FRTop, width() - FRLeft, height() - FRTop);
    // Returning here also keeps FMax - FMin from being a zero divisor below.
    if (FMin >= FMax)
        return track;
    if (Vertical()) {
        const int side = width() - FRLeft;
        const int top = (FCur - FMin) * (height() + FRLeft - width()) / (FMax - FMin);
        return QRect(FRLeft, top, side, side);
    }
    const int side = height() - FRTop;
    const int left = (FCur - FMin) * (width() + FRTop - height()) / (FMax - FMin);
    return QRect(left, FRTop, side, side);
}

void TVekScrollBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect track(FRLeft, FRTop, width() - FRLeft, height() - FRTop);
    FramedRect(painter, track, SchemeColor("BgColor", RgbColor(128, 128, 128)),
               SchemeColor("OutlineColor", RgbColor(255, 255, 255)));
    FramedRect(painter, ThumbRect(), SchemeColor("BoxColor", RgbColor(192, 192, 192)),
               SchemeColor("BoxOutlineColor", RgbColor(0, 0, 0)));
}
