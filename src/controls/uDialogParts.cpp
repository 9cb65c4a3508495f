/*
 * Creates and places the common parts of dialogs: coloured panels, picture buttons, the dialog's
 * own look and the scroll column. SetUpSmallDialog builds on SetUpDialog and returns the
 * rectangles that the caller fills with its own widgets. The widgets are created with a Qt parent,
 * which owns and deletes them, so the returned pointers are for use only.
 */
#include "controls/uDialogParts.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "common/uSkins.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"

// The extern declaration in the header gives this constant external linkage; const alone would
// keep it private here.
const QColor DialogPanelColor(173, 183, 186);

TFlatPanel* DialogPanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* panel = Named(new TFlatPanel(parent), name);
    panel->setGeometry(geometry);
    panel->SetColor(DialogPanelColor);
    return panel;
}

TNewTranBtn* DialogButton(QWidget* parent, const char* name, int left, int top)
{
    auto* button = Named(new TNewTranBtn(parent), name);
    button->setGeometry(left, top, 74, 37);
    button->SetRepeating(false);
    return button;
}

void SetUpDialog(QWidget* dialog, const char* name, int width, int height)
{
    dialog->setObjectName(name);
    dialog->setFixedSize(width, height);
    dialog->setFont(PanelFont(16, true));
    dialog->setAutoFillBackground(true);
    SetPaletteColor(dialog, QPalette::Window, Qt::black);
    SetPaletteColor(dialog, QPalette::WindowText, Qt::white);
    // Relies on the fixed size set above, because rect() supplies the half width and height that
    // are subtracted.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->geometry().center() - dialog->rect().center());
}

void SetButtonPicture(TNewTranBtn* button, const std::string& skinFolder, const std::string& fileName)
{
    const QImage picture = LoadSkinPicture(skinFolder, fileName);
    // A null picture is skipped, so the button keeps the picture and size it had.
    if (!picture.isNull())
        button->SetPicture(picture);
}

TSmallDialogFrame SetUpSmallDialog(QDialog* dialog, const char* name, int width, int height)
{
    constexpr int border = 2;
    constexpr int headerHeight = 32;
    constexpr int bottomBarHeight = 53;
    SetUpDialog(dialog, name, width, height);
    dialog->setModal(true);
    const int inner = width - 2 * border;
    // For a 318 x 223 dialog the bar starts at row 168, and the content gets rows 34 to 167, 134
    // in all.
    const int bottomBar = height - border - bottomBarHeight;
    auto* header = Named(new TBorder(dialog), "Header");
    header->setGeometry(border, border, inner, headerHeight);
    header->SetColor(QColor(48, 48, 48));
    return {header, QRect(border, border + headerHeight, inner, bottomBar - border - headerHeight),
            QRect(border, bottomBar, inner, bottomBarHeight)};
}

TListDialogBorder CreateListDialogBorder(QWidget* dialog)
{
    constexpr int width = 50;
    constexpr int height = 375;
    constexpr int button = 50;
    const auto scrollButton = [](QWidget* parent, const char* name, const QRect& place) {
        auto* b = Placed<TNewTranBtn>(parent, name, place);
        b->SetRepeating(true);
        return b;
    };
    auto* border = Placed<TBorder>(dialog, "LeftBorder", QRect(0, 0, width, height));
    border->SetColor(QColor(48, 48, 48));
    // The bar covers rows 52 to 322, which leaves a gap of 2 pixels to each scroll button; 11
    // pixels on either side centre its 28 in the width of 50.
    TListDialogBorder parts{border, scrollButton(border, "But_ScrollUp", QRect(0, 0, button, button)),
                            Placed<TVekScrollBar>(border, "VScrollBar", QRect(11, button + 2, 28, height - 2 * button - 4)),
                            scrollButton(border, "But_ScrollDown", QRect(0, height - button, button, button))};
    parts.Bar->SetMax(0);
    return parts;
}
