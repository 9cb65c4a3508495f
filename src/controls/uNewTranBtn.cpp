/*
 * Shows a picture as a button and turns pointer presses into OnClick calls. A press first works
 * out FHot, then sets FPressed, grabs the mouse and, on a repeating button, starts the timer whose
 * ticks raise further clicks. A hold ends in EndHold, whether by release, a blocked window or a
 * lost grab, so the timer, the grab and FPressed are reset together. Painting reads the same flags
 * to shift the picture and choose the frame.
 */
#include "controls/uNewTranBtn.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "common/uSystemHelpers.h"
#include "controls/uVisuals.h"
#include "platform/Platform.h"

namespace {

QRgb GreyOf(QRgb pixel)
{
    // The weights add up to 100, so white stays 255, while pure red gives 30 * 255 / 100 = 76.
    // Alpha is kept, so transparent parts stay transparent.
    const int grey = (30 * qRed(pixel) + 59 * qGreen(pixel) + 11 * qBlue(pixel)) / 100;
    return qRgba(grey, grey, grey, qAlpha(pixel));
}

} // namespace

TNewTranBtn::TNewTranBtn(QWidget* parent)
    : QWidget(parent), FRepeatTimer(platform::Scheduler().createTimer(RepeatIntervalMs))
{
    resize(30, 30);
    setFont(PanelFont(12));
    // Without tracking, Qt reports moves only while a button is down, and FHot would not follow a
    // hovering pointer.
    setMouseTracking(true);
    FRepeatTimer->OnTimer = [this] { RepeatTick(); };
}

void TNewTranBtn::SetPicture(const QImage& picture)
{
    FPicture = picture.convertToFormat(QImage::Format_ARGB32);
    // A null picture keeps the old size, but the button then paints nothing and ReactsAt is false
    // everywhere.
    if (!FPicture.isNull())
        resize(FPicture.size());
    update();
}

void TNewTranBtn::SetBorder(BStyle border)
{
    FBorder = border;
    update();
}

void TNewTranBtn::SetCaption(const QString& caption)
{
    FCaption = caption;
    update();
}

int TNewTranBtn::CaptionHeight() const
{
    return QFontMetrics(font()).boundingRect("W").height();
}

QRect TNewTranBtn::PictureRect() const
{
    const int x = (width() - FPicture.width()) / 2;
    // The space left over is split evenly above and below: a 37-row picture in a 60-row button
    // without a caption starts at row 11, and with a 12-row caption at row 5.
    const int free = height() - FPicture.height() - (FCaption.isEmpty() ? 0 : CaptionHeight());
    return QRect(x, free / 2, FPicture.width(), FPicture.height());
}

bool TNewTranBtn::ReactsAt(int x, int y) const
{
    const QRect picRect = PictureRect();
    // The bounds test also keeps the pixel lookup below inside the picture.
    if (FPicture.isNull() || !picRect.contains(x, y))
        return false;
    const QRgb pixel = FPicture.pixel(x - picRect.x(), y - picRect.y());
    return qAlpha(pixel) != 0 && (pixel & 0xFFFFFF) != 0;
}

void TNewTranBtn::paintEvent(QPaintEvent* event)
{
    if (FPicture.isNull())
        return;
    // Drawn off screen first, so that greying out touches only what the button drew.
    QImage face(size(), QImage::Format_ARGB32);
    face.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixels of the image are changed directly.
        QPainter painter(&face);
        const QRect picRect = PictureRect();
        painter.drawImage(picRect.topLeft() + (FPressed ? QPoint(1, 1) : QPoint()), FPicture);
        DrawCaption(painter);
    }
    if (!isEnabled())
        for (int y = 0; y < face.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(face.scanLine(y));
            for (int x = 0; x < face.width(); ++x)
                line[x] = GreyOf(line[x]);
        }
    QPainter painter(this);
    painter.drawImage(0, 0, face);
    // Drawn after the greying, so a disabled button's frame keeps its own colours.
    DrawFrame(painter);
}

void TNewTranBtn::DrawCaption(QPainter& painter) const
{
    if (FCaption.isEmpty())
        return;
    const QRect picRect = PictureRect();
    // The pressed line starts 2 pixels in and is 2 narrower, which moves the centre by one: from
    // 37 to 38 at a width of 74. With the extra row down, the caption follows the picture's shift
    // of (1, 1).
    const QRect line = FPressed ? QRect(2, picRect.bottom() + 2, width() - 2, CaptionHeight())
                                : QRect(0, picRect.bottom() + 1, width(), CaptionHeight());
    painter.setFont(font());
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText) : ButtonFaceColor());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, FCaption);
}

void TNewTranBtn::DrawFrame(QPainter& painter) const
{
    const bool raised = FBorder == BStyle::BsNormal || (FBorder == BStyle::BsIe && FHot);
    const QRect frame = rect();
    // Swapping the two colours makes the frame look sunken.
    if (FBorder != BStyle::BSnone && FPressed)
        Frame3D(painter, frame, ButtonShadowColor(), ButtonHighlightColor());
    else if (raised)
        Frame3D(painter, frame, ButtonHighlightColor(), ButtonShadowColor());
}

void TNewTranBtn::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    FHot = FBorder != BStyle::BSnone || ReactsAt(point.x(), point.y()) || FExtendedReach;
}

void TNewTranBtn::enterEvent(QEnterEvent* event)
{
    FHot = true;
    if (FBorder == BStyle::BsIe)
        repaint();
}

void TNewTranBtn::leaveEvent(QEvent* event)
{
    FHot = false;
    if (FBorder == BStyle::BsIe)
        update();
}

void TNewTranBtn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A tap arrives without a move before it: judge the point as a move there would.
    mouseMoveEvent(event);
    FPressed = FBorder != BStyle::BSnone || FHot;
    if (!FPressed)
        return;
    // The grab keeps moves and the release coming here when the pointer leaves the button, and its
    // loss is what RepeatTick looks for.
    grabMouse();
    update();
    if (FRepeating)
        FRepeatTimer->setEnabled(true);
}

void TNewTranBtn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembered first because EndHold clears FPressed. The hold ends before the click, so a
    // handler that opens a dialog finds the pointer already free. A repeating button also gets
    // this click, on top of those from the timer.
    const bool held = FPressed;
    EndHold();
    if (held && (FBorder != BStyle::BSnone || FHot))
        RaiseClick();
}

// A modal dialog takes the pointer from every window it blocks.
bool TNewTranBtn::event(QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked && FPressed)
        EndHold();
    return QWidget::event(event);
}

bool TNewTranBtn::HoldsPointer() const
{
    return FPressed && QWidget::mouseGrabber() == this;
}

void TNewTranBtn::EndHold()
{
    FRepeatTimer->setEnabled(false);
    // Only the button's own grab is released; a control that has taken the pointer since keeps it.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    FPressed = false;
    update();
}

void TNewTranBtn::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void TNewTranBtn::RepeatTick()
{
    if (!HoldsPointer()) {
        EndHold();
        return;
    }
    try {
        RaiseClick();
    } catch (...) {
        // A handler that throws is not called again by the timer; the exception still goes on to
        // the caller.
        FRepeatTimer->setEnabled(false);
        throw;
    }
}

void TNewTranBtn::RaiseClick()
{
    if (auto handler = OnClick)
        handler(this);
}

TDiagnoseButton::TDiagnoseButton(QWidget* parent)
    : TNewTranBtn(parent), FInactive(LoadResourceGif("DIAG_INACTIVE")), FActive(LoadResourceGif("DIAG_ACTIVE"))
{
    SetPicture(FInactive);
}

void TDiagnoseButton::SetDiagError(bool error)
{
    FDiagError = error;
    // Both pictures were loaded once in the constructor; the button takes the size of the one
    // shown.
    SetPicture(error ? FActive : FInactive);
}
