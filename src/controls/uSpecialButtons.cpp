/*
 * Turns mouse events into button states and paints the button from them. FDown is the lasting
 * state of a grouped button, FState the look shown at the moment, so the two can differ during a
 * press. A press changes the look; a release inside the button settles FDown through SetDown and
 * then runs Click. A group has no object of its own: UpdateExclusive finds the siblings under the
 * parent and writes their fields directly.
 */
#include "controls/uSpecialButtons.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "controls/uVisuals.h"

namespace {

const QColor ExclusiveFace(70, 103, 112);
const QColor ButtonLight(227, 227, 227);

// Replaces each pixel's colour by one grey and keeps its alpha, so only the glyph's outline
// survives. ARGB32 is not premultiplied, which lets the colour be set without scaling it by alpha.
QImage Greyed(const QImage& glyph)
{
    QImage grey = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            line[x] = qRgba(160, 160, 160, qAlpha(line[x]));
    }
    return grey;
}

} // namespace

TVek3Button::TVek3Button(QWidget* parent) : QWidget(parent), FColor(ButtonFaceColor())
{
    resize(22, 23);
}

void TVek3Button::SetCaption(const QString& caption)
{
    FCaption = caption;
    update();
}

void TVek3Button::SetColor(const QColor& color)
{
    FColor = color;
    update();
}

// The newcomer's settings win: its AllowAllUp is copied to the group, and if it is down the others
// are released.
void TVek3Button::SetGroupIndex(int index)
{
    FGroupIndex = index;
    UpdateExclusive();
}

void TVek3Button::SetDown(bool down)
{
    if (FGroupIndex == 0)
        down = false;
    // Without AllowAllUp a down button cannot be released from here; it goes up when a sibling
    // goes down.
    if (down == FDown || (FDown && !FAllowAllUp))
        return;
    FDown = down;
    FState = down ? bsExclusive : bsUp;
    update();
    if (down)
        UpdateExclusive();
}

void TVek3Button::SetAllowAllUp(bool allow)
{
    FAllowAllUp = allow;
    UpdateExclusive();
}

void TVek3Button::SetFlat(bool flat)
{
    FFlat = flat;
    update();
}

void TVek3Button::SetTransparent(bool transparent)
{
    FTransparent = transparent;
    update();
}

void TVek3Button::SetGlyph(const QImage& glyph)
{
    FGlyph = glyph;
    update();
}

void TVek3Button::SetNumGlyphs(int count)
{
    // At least 1, because GlyphForState divides by it; at most 4, one image for each state.
    FNumGlyphs = std::clamp(count, 1, 4);
    update();
}

void TVek3Button::SetLayout(TButtonLayout layout)
{
    FLayout = layout;
    update();
}

void TVek3Button::SetMargin(int margin)
{
    FMargin = margin;
    update();
}

void TVek3Button::SetSpacing(int spacing)
{
    FSpacing = spacing;
    update();
}

// Tells the buttons of the same group: a down button releases the others; the group shares AllowAllUp.
void TVek3Button::UpdateExclusive()
{
    if (FGroupIndex == 0 || !parentWidget())
        return;
    // Direct children only, so equal indexes under different parents are separate groups.
    for (auto* sibling : parentWidget()->findChildren<TVek3Button*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == this || sibling->FGroupIndex != FGroupIndex)
            continue;
        // Set as a field: SetAllowAllUp would call UpdateExclusive on the sibling, which would
        // come back here without end.
        sibling->FAllowAllUp = FAllowAllUp;
        // SetDown(false) would refuse this release while AllowAllUp is off, so the state is
        // written directly.
        if (FDown && sibling->FDown) {
            sibling->FDown = false;
            sibling->FState = bsUp;
            sibling->update();
        }
    }
}

void TVek3Button::Click()
{
    // Runs a copy, so the handler may replace OnClick while it is running.
    if (auto handler = OnClick)
        handler(this);
}

void TVek3Button::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // A button that is already down keeps its exclusive look, but still starts a drag so that the
    // release can toggle it.
    if (!FDown) {
        FState = bsDown;
        update();
    }
    FDragging = true;
}

void TVek3Button::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a quick pair as a double click; without this the second of
    // two fast clicks would be lost.
    mousePressEvent(event);
}

void TVek3Button::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging)
        return;
    // Moves keep arriving outside the button while the mouse button is held. Leaving shows it up
    // again, and a release out there does not click.
    const bool inside = rect().contains(event->position().toPoint());
    const TButtonState state = FDown ? bsExclusive : (inside ? bsDown : bsUp);
    if (state != FState) {
        FState = state;
        update();
    }
}

void TVek3Button::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FDragging)
        return;
    FDragging = false;
    const bool doClick = rect().contains(event->position().toPoint());
    if (FGroupIndex == 0) {
        FState = bsUp;
    } else {
        // SetDown may refuse, so the look is taken from FDown afterwards. Clicking a down button
        // without AllowAllUp leaves it bsExclusive, yet Click still runs.
        if (doClick)
            SetDown(!FDown);
        FState = FDown ? bsExclusive : bsUp;
    }
    update();
    if (doClick)
        Click();
}

void TVek3Button::enterEvent(QEnterEvent* event)
{
    FMouseInControl = true;
    // Hovering changes only the flat look, so other buttons just record the flag.
    if (FFlat && isEnabled())
        update();
}

void TVek3Button::leaveEvent(QEvent* event)
{
    FMouseInControl = false;
    if (FFlat && isEnabled())
        update();
}

void TVek3Button::changeEvent(QEvent* event)
{
    // FDown outlasts disabling, so a grouped button that was down returns to bsExclusive when
    // enabled again.
    if (event->type() == QEvent::EnabledChange) {
        FState = !isEnabled() ? bsDisabled : (FDown && FGroupIndex != 0 ? bsExclusive : bsUp);
        update();
    }
    QWidget::changeEvent(event);
}

void TVek3Button::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QRect face = rect();
    // Must come first: it shrinks face to the area inside the frame, which DrawContents then uses.
    DrawFace(painter, face);
    DrawContents(painter, face);
}

// The frame and fill; face becomes the area left for glyph and caption.
void TVek3Button::DrawFace(QPainter& painter, QRect& face) const
{
    const bool down = FState == bsDown || FState == bsExclusive;
    const bool hot = FMouseInControl && FState != bsDisabled;
    if (!FFlat) {
        painter.fillRect(face, ButtonFaceColor());
        // Swapping the light and dark edges makes the face look sunken. Two frames take two pixels
        // a side: 22 x 23 leaves 18 x 19.
        if (down) {
            Frame3D(painter, face, ButtonDarkShadowColor(), ButtonHighlightColor());
            Frame3D(painter, face.adjusted(1, 1, -1, -1), ButtonShadowColor(), ButtonLight);
        } else {
            Frame3D(painter, face, ButtonHighlightColor(), ButtonDarkShadowColor());
            Frame3D(painter, face.adjusted(1, 1, -1, -1), ButtonLight, ButtonShadowColor());
        }
        face.adjust(2, 2, -2, -2);
    } else {
        // Down wins over hovering. FColor shows only while the button is neither, and not
        // transparent.
        if (down)
            Frame3D(painter, face, ButtonShadowColor(), ButtonHighlightColor());
        else if (hot)
            Frame3D(painter, face, ButtonHighlightColor(), ButtonShadowColor());
        else if (!FTransparent)
            painter.fillRect(face, FColor);
        face.adjust(1, 1, -1, -1);
    }
    if (FState == bsExclusive && !(FFlat && hot))
        painter.fillRect(face, ExclusiveFace);
}

QImage TVek3Button::GlyphForState() const
{
    if (FGlyph.isNull())
        return {};
    const int width = FGlyph.width() / FNumGlyphs;
    // The state's enum value is the image number. A 64 pixel wide glyph with 4 images gives 16
    // each, and bsExclusive (3) starts at x = 48. With 2 images bsDown (2) has none and falls back
    // to image 0; a disabled button without its own image gets image 0 greyed.
    const int index = int(FState) < FNumGlyphs ? int(FState) : 0;
    const QImage glyph = FGlyph.copy(index * width, 0, width, FGlyph.height());
    return FState == bsDisabled && index == 0 ? Greyed(glyph) : glyph;
}

void TVek3Button::DrawContents(QPainter& painter, const QRect& face) const
{
    QFont captionFont = font();
    // Bold is set before measuring, so the text rectangle fits the wider letters.
    if (FState == bsExclusive)
        captionFont.setBold(true);
    painter.setFont(captionFont);
    const QImage glyph = GlyphForState();
    const QSize textSize = FCaption.isEmpty() ? QSize()
        : QFontMetrics(captionFont).size(Qt::TextShowMnemonic, FCaption);
    const bool horizontal = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphRight;
    const int spacing = glyph.isNull() || FCaption.isEmpty() ? 0 : FSpacing;
    const int glyphExtent = horizontal ? glyph.width() : glyph.height();
    const int textExtent = horizontal ? textSize.width() : textSize.height();
    const int room = horizontal ? face.width() : face.height();
    // Positions run along the layout's axis from the face's edge. With room 56, glyph 16, spacing
    // 4 and text 20, start is 8: glyph left puts the glyph at 8 and the text at 28, glyph right
    // puts the text at 8 and the glyph at 32. A margin of 0 or more replaces the centring and
    // counts from the left or top in either order.
    const int start = FMargin < 0 ? (room - glyphExtent - spacing - textExtent) / 2 : FMargin;
    const bool glyphFirst = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphTop;
    const int glyphAt = glyphFirst ? start : start + textExtent + spacing;
    const int textAt = glyphFirst ? start + glyphExtent + spacing : start;
    const QPoint offset = FState == bsDown || FState == bsExclusive ? QPoint(1, 1) : QPoint();

    QRect glyphRect(QPoint(), glyph.size());
    QRect textRect(QPoint(), textSize);
    if (horizontal) {
        glyphRect.moveTo(face.left() + glyphAt, face.top() + (face.height() - glyph.height()) / 2);
        textRect.moveTo(face.left() + textAt, face.top() + (face.height() - textSize.height()) / 2);
    } else {
        glyphRect.moveTo(face.left() + (face.width() - glyph.width()) / 2, face.top() + glyphAt);
        textRect.moveTo(face.left() + (face.width() - textSize.width()) / 2, face.top() + textAt);
    }
    if (!glyph.isNull())
        painter.drawImage(glyphRect.topLeft() + offset, glyph);
    if (FCaption.isEmpty())
        return;
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    textRect.translate(offset);
    // The light copy goes down first, one pixel lower right, so the grey text over it looks
    // engraved.
    if (FState == bsDisabled) {
        painter.setPen(ButtonHighlightColor());
        painter.drawText(textRect.translated(1, 1), flags, FCaption);
        painter.setPen(ButtonShadowColor());
    } else {
        painter.setPen(FState == bsExclusive ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    }
    painter.drawText(textRect, flags, FCaption);
}
