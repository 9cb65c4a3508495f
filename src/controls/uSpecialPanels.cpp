/*
 * Paints plain coloured panels and adds caption measuring, focus on tap and a selected state in
 * layers. Painting fills the background first and then draws the caption within the contents
 * margins. The word measures are taken when the caption is set, not when it is painted. Selection
 * only picks a colour and hands it to SetColor, which repaints if it differs.
 */
#include "controls/uSpecialPanels.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TFlatPanel::TFlatPanel(QWidget* parent) : QWidget(parent)
{
    resize(40, 45);
}

void TFlatPanel::SetColor(const QColor& color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TFlatPanel::SetCaption(const QString& caption)
{
    FCaption = caption;
    update();
}

void TFlatPanel::SetAlignment(Qt::Alignment alignment)
{
    FAlignment = alignment;
    update();
}

void TFlatPanel::SetBorderWidth(int width)
{
    FBorderWidth = width;
    // The margins shrink contentsRect, where the caption goes; the fill still covers the whole
    // panel.
    setContentsMargins(width, width, width, width);
    update();
}

void TFlatPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    FillBackground(painter);
    DrawCaption(painter);
}

void TFlatPanel::FillBackground(QPainter& painter) const
{
    if (FColor.isValid())
        painter.fillRect(rect(), FColor);
}

// Opens its own painter, so call it from a paint event with no other painter active on the panel.
// The caption is not drawn.
void TFlatPanel::PaintColorAndPicture(const QImage& picture)
{
    QPainter painter(this);
    FillBackground(painter);
    painter.drawImage(0, 0, picture);
}

void TFlatPanel::DrawCaption(QPainter& painter) const
{
    DrawCaption(painter, contentsRect());
}

void TFlatPanel::DrawCaption(QPainter& painter, const QRect& area) const
{
    if (FCaption.isEmpty())
        return;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(area, int(FAlignment) | Qt::TextWordWrap, FCaption);
}

TAdvancedFlatPanel::TAdvancedFlatPanel(QWidget* parent) : TFlatPanel(parent)
{
    // Focus comes by clicking; Tab does not stop here.
    setFocusPolicy(Qt::ClickFocus);
}

void TAdvancedFlatPanel::SetCaption(const QString& caption)
{
    // Only the list starts afresh. The longest and widest word are kept from earlier captions and
    // never shrink.
    FWords.clear();
    qsizetype length = caption.size();
    // Drops control characters such as tabs and line ends too. "Set  point " is cut to 10
    // characters and gives "Set", "" and "point".
    while (length > 0 && caption[length - 1] <= QChar(' '))
        --length;
    QString word;
    for (qsizetype i = 0; i < length; ++i) {
        if (caption[i] == QChar(' ')) {
            EndWord(word);
            word.clear();
        } else {
            word += caption[i];
        }
    }
    // The last word has no blank after it to end it; an empty caption adds no word.
    if (length > 0)
        EndWord(word);
    TFlatPanel::SetCaption(caption);
}

void TAdvancedFlatPanel::EndWord(const QString& word)
{
    // Uses the font of this moment; a later font change does not measure again.
    QFont bold = font();
    bold.setBold(true);
    FLongestWord = std::max(FLongestWord, int(word.size()));
    FWidestWord = std::max(FWidestWord, QFontMetrics(bold).horizontalAdvance(word));
    FWords.append(word);
}

// True means the event may go on to the base class: another button, focus already held, or focus
// just gained.
bool TAdvancedFlatPanel::TakeFocusOnTap(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || hasFocus())
        return true;
    setFocus(Qt::MouseFocusReason);
    // Asked again because focus handlers run inside setFocus and may move the focus elsewhere.
    return hasFocus();
}

// The tap ends here: passed on to the parent (a group panel around a row) it would take the
// focus away from the panel that was tapped.
void TAdvancedFlatPanel::mousePressEvent(QMouseEvent* event)
{
    if (TakeFocusOnTap(event))
        TFlatPanel::mousePressEvent(event);
    // Comes last because QWidget's handler ignores the event, which would send it to the parent.
    event->accept();
}

void TAdvancedFlatPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (TakeFocusOnTap(event))
        TFlatPanel::mouseDoubleClickEvent(event);
    event->accept();
}

TSelectablePanel::TSelectablePanel(QWidget* parent) : TAdvancedFlatPanel(parent) {}

void TSelectablePanel::SetSelected(bool selected)
{
    if (selected == FSelected)
        return;
    FSelected = selected;
    ShowState();
}

void TSelectablePanel::SetNormalColor(const QColor& color)
{
    if (color == FNormalColor)
        return;
    FNormalColor = color;
    ShowState();
}

void TSelectablePanel::SetSelectedColor(const QColor& color)
{
    if (color == FSelectedColor)
        return;
    FSelectedColor = color;
    ShowState();
}

void TSelectablePanel::ShowState()
{
    // Changing the colour not in use ends here without a repaint.
    SetColor(FSelected ? FSelectedColor : FNormalColor);
}
