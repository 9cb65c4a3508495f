/*
 * Draws the surface's window and turns mouse input into control steps for the board. A dial
 * gathers drag pixels or wheel angle until they make whole steps, moves its pointer and calls its
 * OnTurned, which the window binds to the board's Turn. The other way, ShowBoard pulls the display
 * texts and the lamp state out of the board and hands them to the widgets, which repaint only when
 * the value differs. The widgets are children of the window, which deletes them; the board is held
 * by reference and must outlive the window.
 */
#include "SurfaceWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>

#include <cmath>

namespace surface {

namespace {

constexpr int WindowWidth = 640;
constexpr int WindowHeight = 220;
constexpr int DragPixelsPerStep = 4;
constexpr int WheelNotch = 120; // angle delta of one notch, in eighths of a degree
// Affects only the drawn pointer: 24 steps a turn move it 15 degrees a step, while the board is
// told bare steps.
constexpr int StepsPerTurn = 24;
// Wider than the 92 pixels between knobs, so neighbours overlap by 8 pixels; the dials stay apart
// because each is drawn 76 pixels wide in the middle.
constexpr int ControlWidth = 100;
constexpr int ControlHeight = 120;
constexpr int ControlTop = 92;
constexpr int DisplayTop = 22;
constexpr int DisplayHeight = 58;

const QColor PlateColor(0x1d, 0x1e, 0x21);
const QColor PlateEdge(0x3a, 0x3c, 0x41);
const QColor LabelColor(0xc4, 0xc6, 0xca);
const QColor AccentColor(0xf0, 0xa0, 0x30);
const QColor DisplayGlass(0x0c, 0x14, 0x0e);
const QColor DisplayText(0x7c, 0xf0, 0x9a);

QFont LabelFont(int pixelSize, bool bold = false)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont DisplayFont()
{
    QFont font("DejaVu Sans Mono");
    // If the named font is missing, the hint asks for another fixed-width one, so the characters
    // keep their columns.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(19);
    font.setBold(true);
    return font;
}

} // namespace

// --- Knob -------------------------------------------------------------------------------------

KnobDial::KnobDial(const QString& label, QWidget* parent) : QWidget(parent), FLabel(label)
{
    setCursor(Qt::SizeVerCursor);
    setToolTip(tr("Drag up or right, or turn the wheel: one notch is one step of the knob"));
}

void KnobDial::TurnBy(int steps)
{
    // Drags and wheel turns shorter than a step arrive here as zero and must not reach the board.
    if (steps == 0)
        return;
    FPosition += steps;
    update();
    if (OnTurned)
        OnTurned(steps);
}

void KnobDial::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button during a left drag ends the drag, as the flag follows the latest
    // press.
    FDragging = event->button() == Qt::LeftButton;
    FLastDrag = event->position().toPoint();
    // A new drag starts from nothing, without the part of a step left by the last one.
    FDragPixels = 0;
    update();
}

void KnobDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging)
        return;
    const QPoint at = event->position().toPoint();
    // Screen y grows downwards, so its difference is taken the other way round to make up
    // positive. Both directions add up: 3 pixels right and 3 up count as 6, which is one step with
    // 2 pixels kept.
    FDragPixels += (at.x() - FLastDrag.x()) + (FLastDrag.y() - at.y());
    FLastDrag = at;
    const int steps = FDragPixels / DragPixelsPerStep;
    // Division rounds towards zero and the remainder keeps its sign, so slow drags lose nothing in
    // either direction: -7 pixels give -1 step and leave -3, and one more pixel down completes the
    // next.
    FDragPixels -= steps * DragPixelsPerStep;
    TurnBy(steps);
}

void KnobDial::mouseReleaseEvent(QMouseEvent*)
{
    FDragging = false;
    update();
}

void KnobDial::wheelEvent(QWheelEvent* event)
{
    // Fine-grained wheels send parts of a notch; they add up to steps.
    FWheelAngle += event->angleDelta().y();
    // Three events of 50 add up to 150, which gives one step and leaves 30 for the next event.
    const int steps = FWheelAngle / WheelNotch;
    FWheelAngle -= steps * WheelNotch;
    TurnBy(steps);
    event->accept();
}

void KnobDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 100 by 120 pixels this is the smaller of 76 and 86, so 76; the height held back leaves
    // room for the label under the dial.
    const int diameter = std::min(width() - 24, height() - 34);
    const QRectF dial((width() - diameter) / 2.0, 6, diameter, diameter);

    QRadialGradient body(dial.center() - QPointF(diameter * 0.15, diameter * 0.2), diameter * 0.7);
    body.setColorAt(0, QColor(0x5a, 0x5d, 0x63));
    body.setColorAt(1, QColor(0x16, 0x17, 0x19));
    // The rim shows a drag in progress, which is why press and release both ask for a repaint.
    painter.setPen(QPen(FDragging ? AccentColor : PlateEdge, 2));
    painter.setBrush(body);
    painter.drawEllipse(dial);

    // Below zero the remainder is negative too, which sine and cosine take as a turn to the left:
    // position -25 becomes -1, or -15 degrees.
    const double angle = (FPosition % StepsPerTurn) * 2 * M_PI / StepsPerTurn;
    const QPointF centre = dial.center();
    const double reach = diameter * 0.42;
    painter.setPen(QPen(AccentColor, 3, Qt::SolidLine, Qt::RoundCap));
    // Angle 0 points straight up and positive angles run clockwise, hence the sine for x and the
    // negated cosine for y. The line starts at 45 % of its reach, leaving the middle of the dial
    // free.
    painter.drawLine(centre + QPointF(std::sin(angle), -std::cos(angle)) * reach * 0.45,
                     centre + QPointF(std::sin(angle), -std::cos(angle)) * reach);

    painter.setPen(LabelColor);
    painter.setFont(LabelFont(13, true));
    painter.drawText(QRectF(0, dial.bottom() + 4, width(), height() - dial.bottom() - 4), Qt::AlignHCenter | Qt::AlignTop, FLabel);
}

// --- Display ----------------------------------------------------------------------------------

CharacterDisplay::CharacterDisplay(const QString& caption, QWidget* parent)
    : QWidget(parent), FCaption(caption), FText(QString(static_cast<int>(DisplayWidth), ' '))
{
}

void CharacterDisplay::SetText(const std::string& text)
{
    // The panel's 8-bit characters (a degree sign, say) are Latin-1.
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // ShowBoard sets both displays even if only one, or just the lamp, has changed; the unchanged
    // ones stop here without a repaint.
    if (shown == FText)
        return;
    FText = shown;
    update();
}

void CharacterDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(LabelColor);
    painter.setFont(LabelFont(10));
    painter.drawText(QRectF(0, 0, width(), 14), Qt::AlignLeft | Qt::AlignVCenter, FCaption);

    // Starts below the 14-pixel caption and ends one pixel short of the bottom, so the lower half
    // of the 2-pixel border is not cut off.
    const QRectF glass(0, 16, width(), height() - 17);
    painter.setPen(QPen(PlateEdge, 2));
    painter.setBrush(DisplayGlass);
    painter.drawRoundedRect(glass, 4, 4);
    painter.setPen(DisplayText);
    painter.setFont(DisplayFont());
    painter.drawText(glass, Qt::AlignCenter, FText);
}

// --- Lamp -------------------------------------------------------------------------------------

Lamp::Lamp(QWidget* parent) : QWidget(parent) {}

void Lamp::SetLit(bool lit)
{
    if (lit == FLit)
        return;
    FLit = lit;
    update();
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 18 pixels held back are for the caption: a widget of 48 by 58 gets a lens of 36, from y
    // 2 to 38, with the text from 40 to 56.
    const int diameter = std::min(width(), height() - 18) - 4;
    const QRectF lens((width() - diameter) / 2.0, 2, diameter, diameter);
    QRadialGradient glow(lens.center(), diameter / 2.0);
    glow.setColorAt(0, FLit ? QColor(0xff, 0x6a, 0x4a) : QColor(0x4a, 0x1c, 0x18));
    glow.setColorAt(1, FLit ? QColor(0xc0, 0x1a, 0x10) : QColor(0x22, 0x0c, 0x0a));
    painter.setPen(QPen(PlateEdge, 2));
    painter.setBrush(glow);
    painter.drawEllipse(lens);
    painter.setPen(LabelColor);
    painter.setFont(LabelFont(10));
    painter.drawText(QRectF(0, lens.bottom() + 2, width(), 16), Qt::AlignHCenter | Qt::AlignTop, tr("LAMP"));
}

// --- Window -----------------------------------------------------------------------------------

SurfaceWindow::SurfaceWindow(SurfaceBoard& board) : FBoard(board)
{
    setWindowTitle("Vek3 i/o surface");
    // Everything is placed at absolute coordinates, so the window must not be resized.
    setFixedSize(WindowWidth, WindowHeight);

    const QStringList knobLabels{"1", "2", "3", "M"};
    // The index is also the board's control number, so the order of the labels matters: M must
    // stay fourth, just before IrisControl.
    for (int knob = 0; knob < knobLabels.size(); ++knob)
        AddControl(knob, knobLabels[knob], 12 + knob * 92);
    AddControl(IrisControl, "IRIS", 418);
    AddControl(MasterBlackControl, "M.BLACK", 528);

    FLamp = new Lamp(this);
    FLamp->setGeometry(330, DisplayTop, 48, DisplayHeight);
    FDisplays[0] = new CharacterDisplay(tr("DISPLAY 0"), this);
    FDisplays[0]->setGeometry(410, DisplayTop, 108, DisplayHeight);
    FDisplays[1] = new CharacterDisplay(tr("DISPLAY 1"), this);
    FDisplays[1]->setGeometry(522, DisplayTop, 108, DisplayHeight);
    // Shows the board's state from the start, before any change is reported. The lamp and both
    // displays must exist by now, as ShowBoard uses them unchecked.
    ShowBoard();
}

void SurfaceWindow::AddControl(int control, const QString& label, int x)
{
    auto* dial = new KnobDial(label, this);
    dial->setGeometry(x, ControlTop, ControlWidth, ControlHeight);
    dial->OnTurned = [this, control](int steps) { FBoard.Turn(control, steps); };
}

void SurfaceWindow::ShowBoard()
{
    // Reads the present state instead of being handed a change, so several queued calls may run
    // late and still end on the latest text.
    for (std::size_t display = 0; display < FDisplays.size(); ++display)
        FDisplays[display]->SetText(FBoard.DisplayText(static_cast<int>(display)));
    FLamp->SetLit(FBoard.LampLit());
}

void SurfaceWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient plate(0, 0, 0, height());
    plate.setColorAt(0, PlateColor.lighter(115));
    plate.setColorAt(1, PlateColor);
    painter.fillRect(rect(), plate);
    painter.setPen(QPen(PlateEdge, 1));
    painter.drawLine(12, ControlTop - 6, width() - 12, ControlTop - 6);
    // Divides the knobs, the last of which ends at 388, from the iris and master black controls,
    // which begin at 418.
    painter.drawLine(402, ControlTop, 402, height() - 12);

    painter.setPen(LabelColor);
    painter.setFont(LabelFont(18, true));
    painter.drawText(QRectF(16, DisplayTop + 10, 220, 26), Qt::AlignLeft | Qt::AlignVCenter, "Vek3 i/o");
    painter.setPen(LabelColor.darker(140));
    painter.setFont(LabelFont(11));
    painter.drawText(QRectF(16, DisplayTop + 36, 300, 18), Qt::AlignLeft | Qt::AlignVCenter, tr("virtual control surface"));
}

} // namespace surface
