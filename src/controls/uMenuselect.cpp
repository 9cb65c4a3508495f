/*
 * Draws a column of toggle buttons, of which at most one stays down, and shows the part of it that
 * fits the panel. A release on a button flips its down state and calls Click, which first tells
 * the panel through FOnPanelClick and then raises the button's own OnClick. The panel answers by
 * raising the other buttons and calling OnButtonClicked. Positions and visibility are worked out
 * in LayoutButtons from FTopIndex, FIndent and the panel's height, so a change to any of these has
 * to be followed by a call to it.
 */
#include "controls/uMenuselect.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/uColors.h"
#include "controls/uScrollBar.h"
#include "controls/uVisuals.h"
#include "model/uMenuTable.h"

namespace {

constexpr int FreeBottom = 14;  // the bottom strip of the panel that buttons never cover
constexpr int FirstTop = 5;
constexpr int TintWeight = 48;

} // namespace

TFlatButton::TFlatButton(QWidget* parent) : QWidget(parent)
{
    resize(77, 38);
}

void TFlatButton::SetItemText(const QString& text)
{
    FItemText = text;
    update();
}

void TFlatButton::SetWordWrap(bool wrap)
{
    FWordWrap = wrap;
    update();
}

TMenuSelectButton::TMenuSelectButton(QWidget* parent) : TFlatButton(parent) {}

void TMenuSelectButton::SetItemText(const QString& text)
{
    // An unchanged text causes no repaint.
    if (text != FItemText)
        TFlatButton::SetItemText(text);
}

void TMenuSelectButton::SetAlignment(Qt::Alignment horizontal)
{
    FAlignment = horizontal;
    update();
}

void TMenuSelectButton::SetTextLayout(Qt::Alignment vertical)
{
    FLayout = vertical;
    update();
}

void TMenuSelectButton::SetShowAccelChar(bool show)
{
    FShowAccelChar = show;
    update();
}

void TMenuSelectButton::SetBaseColor(const QColor& color)
{
    FBaseColor = color;
    update();
}

void TMenuSelectButton::SetColorUp(const QColor& color)
{
    FColorUp = color;
    update();
}

void TMenuSelectButton::SetColorDown(const QColor& color)
{
    FColorDown = color;
    update();
}

void TMenuSelectButton::SetDown(bool down)
{
    FDown = down;
    update();
}

void TMenuSelectButton::SetState(TLookState state)
{
    FState = state;
    update();
}

QColor TMenuSelectButton::FaceColor() const
{
    // Chosen by the down state, not by FState: while a raised button is being pressed it still has
    // its up colour, and changes only at the release.
    const QColor face = FDown ? FColorDown : FColorUp;
    const TColor base = FBaseColor.isValid() ? ColorFromQColor(FBaseColor) : 0;
    if (base == 0)
        return face;
    return ToQColor(BlendColors(ColorFromQColor(face), base, TintWeight));
}

void TMenuSelectButton::Click()
{
    // The panel goes first, so the other buttons are already up when OnClick runs.
    if (auto panelClick = FOnPanelClick)
        panelClick(this);
    if (auto handler = OnClick)
        handler(this);
}

// The button's rectangle, cut off where it would reach into the free strip at the panel's bottom.
QRect TMenuSelectButton::PaintRect() const
{
    QRect area = rect();
    if (!parentWidget())
        return area;
    // In a panel 350 high the limit is 336: a button at 309 would end at 347 and is cut to 27
    // rows. The second test keeps the height from going negative; at exactly the limit it becomes
    // 0 and paintEvent draws nothing.
    const int limit = parentWidget()->height() - FreeBottom;
    if (y() + height() > limit && y() <= limit)
        area.setHeight(limit - y());
    return area;
}

void TMenuSelectButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QRect area = PaintRect();
    if (area.height() <= 0)
        return;
    painter.setClipRect(area);
    // An etched line along the bottom, the face two pixels above it.
    painter.setPen(ButtonShadowColor());
    // On a full 38-row button the two lines are rows 36 and 37, the face ends at row 34, and the
    // area left for frame and text is rows 0 to 33.
    painter.drawLine(area.left(), area.bottom() - 1, area.right(), area.bottom() - 1);
    painter.setPen(ButtonHighlightColor());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    area.adjust(0, 1, 0, -1);
    area.translate(0, -2);
    painter.fillRect(area, FaceColor());
    area.adjust(0, 1, 0, -1);
    // Only the pressed state is tested, so normal and hot buttons look alike. The inset and shift
    // leave rows -1 to 28 for the text, which moves vertically centred text up by 3 pixels.
    if (FState == StatePressed) {
        Frame3D(painter, area, Qt::black, ButtonShadowColor());
        area.adjust(2, 2, -2, -2);
        area.translate(1, -3);
    }
    DrawItemText(painter, area);
}

void TMenuSelectButton::DrawItemText(QPainter& painter, QRect area) const
{
    int flags = int(FAlignment) | int(FLayout) | Qt::TextExpandTabs;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    // With this flag Qt turns an ampersand in the text into an underline below the next character;
    // without it the ampersand is drawn as it is.
    if (FShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    painter.setFont(font());
    // Disabled text looks engraved: a light copy one pixel down and right, then the dark text over
    // it, so the order of the two matters.
    if (!isEnabled()) {
        painter.setPen(ButtonHighlightColor());
        painter.drawText(area.translated(1, 1), flags, FItemText);
        painter.setPen(ButtonShadowColor());
    } else {
        painter.setPen(palette().color(QPalette::WindowText));
    }
    painter.drawText(area, flags, FItemText);
}

void TMenuSelectButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    FTracking = true;
    SetState(StatePressed);
}

void TMenuSelectButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Flipped before Click, so the handlers see the new state. A first tap leaves the button down
    // and pressed; a second tap on it raises it again and still raises the click.
    SetDown(!FDown);
    const bool inside = rect().contains(event->position().toPoint());
    if (FTracking) {
        if (FDown)
            SetState(StatePressed);
        else if (FMouseInside && inside)
            SetState(StateNormal);
    }
    FTracking = false;
    if (inside)
        Click();
}

void TMenuSelectButton::enterEvent(QEnterEvent* event)
{
    FMouseInside = true;
    // A held or down button keeps its pressed look while the pointer comes and goes; FMouseInside
    // is recorded regardless, for the release.
    if (!FTracking && !FDown)
        SetState(StateHot);
}

void TMenuSelectButton::leaveEvent(QEvent* event)
{
    FMouseInside = false;
    if (!FTracking && !FDown)
        SetState(StateNormal);
}

TButtonPanel::TButtonPanel(QWidget* parent) : TFlatPanel(parent)
{
    SetColor(QColor(210, 217, 219));
}

TButtonPanel::~TButtonPanel()
{
    // Qt deletes the child buttons later, in the base class destructor, so their callbacks into
    // this panel are cut here first.
    for (TMenuSelectButton* button : FButtons)
        button->FOnPanelClick = nullptr;
}

TMenuSelectButton* TButtonPanel::AddButton(const QString& text, int key, const QColor& baseColor)
{
    TMenuSelectButton* button = ButtonByKey(key);
    // For a key that is already present, the text and colour passed in are ignored and the
    // existing button is returned.
    if (!button) {
        button = new TMenuSelectButton(this);
        FButtons.push_back(button);
        button->move(FIndent, button->height() * int(FButtons.size() - 1) + FirstTop);
        button->SetPageKey(key);
        button->SetItemText(text);
        button->FOnPanelClick = [this](TMenuSelectButton* sender) { ButtonClick(sender); };
        // Puts the new button behind its siblings in the stacking order.
        button->lower();
        button->setCursor(Qt::PointingHandCursor);
        button->SetColorUp(FButtonColorUp);
        button->SetColorDown(FButtonColorDown);
        button->SetBaseColor(baseColor);
    }
    LayoutButtons();
    return button;
}

TMenuSelectButton* TButtonPanel::ButtonByKey(int key) const
{
    for (TMenuSelectButton* button : FButtons)
        if (button->PageKey() == key)
            return button;
    return nullptr;
}

void TButtonPanel::ClearButtons()
{
    FTopIndex = 0;
    for (TMenuSelectButton* button : FButtons) {
        // FButtons holds plain pointers, so a button must not be deleted elsewhere while it is
        // listed there.
        button->FOnPanelClick = nullptr;
        delete button;
    }
    FButtons.clear();
}

void TButtonPanel::ScrollChanged(QObject* sender)
{
    // The sender's type decides how the top index is found. Any other sender, or a button not in
    // this panel, leaves the index as it is and only repeats the layout.
    if (auto* bar = dynamic_cast<TVekScrollBar*>(sender)) {
        FTopIndex = bar->Cur();
    } else if (auto* button = dynamic_cast<TMenuSelectButton*>(sender)) {
        const auto found = std::find(FButtons.begin(), FButtons.end(), button);
        if (found != FButtons.end())
            FTopIndex = int(found - FButtons.begin());
    }
    LayoutButtons();
}

void TButtonPanel::LayoutButtons()
{
    for (std::size_t i = 0; i < FButtons.size(); ++i) {
        TMenuSelectButton* button = FButtons[i];
        // With FTopIndex 2, button 2 lies at 5, button 3 at 43, and button 0 at -71, where it is
        // hidden. At the lower end a button is shown only if it fits whole: a panel 375 high
        // allows tops up to 337, so nine buttons show, the last at 309.
        const int top = button->height() * (int(i) - FTopIndex) + FirstTop;
        button->move(FIndent, top);
        button->setVisible(top >= FirstTop && top <= height() - button->height());
    }
}

void TButtonPanel::ButtonClick(TMenuSelectButton* button)
{
    // The clicked button has already flipped itself, so only the others are changed here.
    for (TMenuSelectButton* other : FButtons)
        if (other != button) {
            other->SetDown(false);
            other->SetState(TMenuSelectButton::StateHot);
        }
    if (auto handler = OnButtonClicked)
        handler(button);
}

void TButtonPanel::SetBorder(const QImage& picture)
{
    FBorder = picture;
    if (!picture.isNull())
        resize(picture.size());
    update();
}

void TButtonPanel::SetDemo(bool demo)
{
    FDemo = demo;
    // Cleared when switching either way, so real and preview buttons never share the column and
    // the group numbers used as keys below cannot meet existing ones.
    ClearButtons();
    if (!demo)
        return;
    for (std::size_t group = 0; group < GroupNames.size(); ++group)
        AddButton(QString::fromUtf8(GroupNames[group]), int(group), Qt::white);
}

void TButtonPanel::SetBGColor(const QColor& color)
{
    if (color == FBGColor)
        return;
    FBGColor = color;
    SetColor(color);
}

void TButtonPanel::SetButtonColorUp(const QColor& color)
{
    // Kept for buttons that AddButton creates later, besides being passed to the present ones.
    FButtonColorUp = color;
    for (TMenuSelectButton* button : FButtons)
        button->SetColorUp(color);
}

void TButtonPanel::SetButtonColorDown(const QColor& color)
{
    FButtonColorDown = color;
    for (TMenuSelectButton* button : FButtons)
        button->SetColorDown(color);
}

void TButtonPanel::SetIndent(int indent)
{
    FIndent = indent;
    LayoutButtons();
}

void TButtonPanel::paintEvent(QPaintEvent* event)
{
    PaintColorAndPicture(FBorder);
}

void TButtonPanel::resizeEvent(QResizeEvent* event)
{
    // The height decides how many buttons fit, so each resize lays them out again.
    LayoutButtons();
    TFlatPanel::resizeEvent(event);
}
