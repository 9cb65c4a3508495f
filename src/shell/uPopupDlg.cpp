#include "shell/uPopupDlg.h"

#include "common/uColors.h"
#include "common/uSkins.h"
#include "controls/uSpecialButtons.h"
#include "shell/uFormController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace {

const std::string SkinFolder = "Settings Overview";
const std::string SkinSection = "Functions";
constexpr int WidgetGap = 5;            // between the widget and the popup at its right
constexpr int LeftSideGap = 10;         // taken off when the popup moves to the widget's left
constexpr int DefaultButtonHeight = 45; // the row height of the pages, when no widget sets it
constexpr int ButtonGroup = 1;

QColor Mixed(const QColor& a, const QColor& b) { return ToQColor(HalfMix(ColorFromQColor(a), ColorFromQColor(b))); }

// The rows that must fit below the widget for a column count: the whole rows and one more for each
// button left over, so that a popup rather grows wide than long.
int RowsAllowedFor(int count, int columns) { return count / columns + count % columns; }

int CeilDiv(int count, int parts) { return count / parts + (count % parts != 0 ? 1 : 0); }

} // namespace

TPopupArrangement ArrangeOptionButtons(const QRect& page, const QRect& widget, const QSize& button, int count)
{
    const int a = button.width();
    const int b = button.height();
    const int pageRight = page.x() + page.width();
    const int pageBottom = page.y() + page.height();
    int left = widget.x() + widget.width() + WidgetGap;
    int top = widget.y();

    // Never more columns than buttons: with too little room below, the buttons stand in one row.
    const int roomBelow = pageBottom - top;
    int columns = 1;
    while (columns < count && roomBelow < b * RowsAllowedFor(count, columns))
        ++columns;
    int rows = CeilDiv(count, columns);

    if (left + a * columns > pageRight) {
        // Off the page's right edge: to the left of the widget if that leaves room, else in as
        // few rows as fit beside it, above it.
        if (page.x() < left - a * columns) {
            left = left - a * columns - widget.width() - LeftSideGap;
        } else {
            rows = 1;
            while (rows < count && pageRight < a * (count / rows) + left)
                ++rows;
            columns = std::max(1, CeilDiv(count, rows));
            top -= b * rows;
        }
    }
    // Still below the page's bottom: the bottom row goes level with the widget.
    const int height = b * rows;
    if (top + height > pageBottom)
        top = top + b - height;
    return {QRect(left, top, a * columns, height), columns, rows};
}

TPopupDlg::TPopupDlg() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName("PopupDlg");
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Only the buttons show: the mask cuts the window to them where the platform shapes windows,
    // and the background stays clear where it composes them.
    setAttribute(Qt::WA_TranslucentBackground);
    FSharedColor = Mixed(QColor(64, 191, 64), QColor(159, 159, 159));
    FSelectedColor = Mixed(QColor(191, 191, 64), FSharedColor);
    FNonSharedColor = Mixed(QColor(191, 64, 64), QColor(159, 159, 159));
    FSelectedNonSharedColor = Mixed(QColor(191, 191, 64), FNonSharedColor);
    QCoreApplication::instance()->installEventFilter(this);
}

TPopupDlg::~TPopupDlg()
{
    QCoreApplication::instance()->removeEventFilter(this);
    if (FWidget)
        FWidget->OnRelease = FSavedOnRelease;
}

void TPopupDlg::Prepare(TNSWidget* widget, const std::vector<TFunctionOption>& options)
{
    if (widget) {
        FWidget = widget;
        FSavedOnRelease = widget->OnRelease;
        widget->OnRelease = [this](TNSWidget*) { WidgetGone(); };
        setFont(widget->font());
        move(widget->mapToGlobal(QPoint(widget->width() + WidgetGap, 0)));
    }
    LoadColors();
    BuildButtons(options);
    ArrangeButtons();
}

void TPopupDlg::LoadColors()
{
    for (const auto& [key, color] :
         {std::pair{"SelectedSquareColor", &FSelectedColor}, std::pair{"SharedValueColor", &FSharedColor},
          std::pair{"SelectedNonSharedSquareColor", &FSelectedNonSharedColor}, std::pair{"NonSharedValueColor", &FNonSharedColor}}) {
        TColor skinColor;
        if (ReadSkinColor(skinColor, SkinFolder, SkinSection, key))
            *color = ToQColor(skinColor);
    }
}

QColor TPopupDlg::ColorOf(const TFunctionOption& option) const
{
    if (option.Selected)
        return option.Shared ? FSelectedColor : FSelectedNonSharedColor;
    return option.Shared ? FSharedColor : FNonSharedColor;
}

void TPopupDlg::BuildButtons(const std::vector<TFunctionOption>& options)
{
    for (TVek3Button* button : FButtons)
        delete button;
    FButtons.clear();
    const int buttonHeight = FWidget ? FWidget->height() : DefaultButtonHeight;
    QFont plain = font();
    plain.setBold(false);
    int y = 0;
    for (const TFunctionOption& option : options) {
        if (std::any_of(FButtons.begin(), FButtons.end(), [&option](const TVek3Button* b) { return b->Tag() == option.Value; }))
            continue;
        auto* button = new TVek3Button(this);
        button->setObjectName(QStringLiteral("Option%1").arg(option.Value));
        button->SetTag(option.Value);
        QFont buttonFont = plain;
        buttonFont.setBold(option.Selected);
        button->setFont(buttonFont);
        button->SetTransparent(false);
        button->SetCaption(option.Text);
        button->SetGroupIndex(ButtonGroup);
        button->SetAllowAllUp(false);
        button->SetFlat(true);
        button->SetColor(ColorOf(option));
        if (option.Selected)
            FValue = option.Value;
        button->setGeometry(0, y, ButtonWidth, buttonHeight);
        button->OnClick = [this](TVek3Button* sender) { OptionClick(sender); };
        button->show();
        FButtons.push_back(button);
        y += buttonHeight;
    }
    resize(ButtonWidth, y);
}

QRect TPopupDlg::PageRect() const
{
    const QWidget* page = FormController().Current();
    if (!page && FWidget)
        page = FWidget->window();
    if (page)
        return QRect(page->mapToGlobal(QPoint(0, 0)), page->size());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void TPopupDlg::ArrangeButtons()
{
    const int buttonHeight = FButtons.empty() ? 0 : FButtons.front()->height();
    const int count = int(FButtons.size());
    // Without a widget the popup stays where it stands.
    const QRect widget =
        FWidget ? QRect(FWidget->mapToGlobal(QPoint(0, 0)), FWidget->size()) : QRect(pos() - QPoint(WidgetGap, 0), QSize(0, buttonHeight));
    const TPopupArrangement arrangement = ArrangeOptionButtons(PageRect(), widget, QSize(ButtonWidth, buttonHeight), count);
    FColumns = arrangement.Columns;
    setGeometry(arrangement.Place);
    QRegion buttons;
    for (int i = 0; i < count; ++i) {
        FButtons[i]->move(ButtonWidth * (i % FColumns), buttonHeight * (i / FColumns));
        buttons += FButtons[i]->geometry();
    }
    // A tap between the buttons reaches the page under the popup.
    setMask(buttons);
}

int TPopupDlg::Run()
{
    show();
    raise();
    if (!FDone)
        FLoop.exec();
    hide();
    return FChosen ? PopupChosen : PopupNotChosen;
}

void TPopupDlg::Finish()
{
    FDone = true;
    FLoop.quit();
}

void TPopupDlg::OptionClick(TVek3Button* button)
{
    FValue = std::uint16_t(button->Tag());
    FChosen = true;
    Finish();
}

void TPopupDlg::WidgetGone()
{
    Finish();
    // The widget may only have been hidden: it must not call into a popup that is gone.
    FWidget->OnRelease = FSavedOnRelease;
    FWidget = nullptr;
}

bool TPopupDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<const QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && !rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
            FChosen = false;
            Finish();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPopupDlg::closeEvent(QCloseEvent* event)
{
    Finish();
    QWidget::closeEvent(event);
}

void TPopupDlg::paintEvent(QPaintEvent*)
{
    // A flat button paints no face while pressed or hot; its colour stays under it.
    QPainter painter(this);
    for (const TVek3Button* button : FButtons)
        painter.fillRect(button->geometry(), button->Color());
}

std::optional<std::uint16_t> ShowOptionPopup(TNSWidget* widget, const std::vector<TFunctionOption>& options)
{
    TPopupDlg popup;
    popup.Prepare(widget, options);
    if (popup.Run() != PopupChosen)
        return std::nullopt;
    return popup.Value();
}
