#pragma once
// Building blocks of the small borderless dialogs: named panels and picture buttons.

#include "controls/uVisuals.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <string>

class QDialog;
class TBorder;
class TFlatPanel;
class TNewTranBtn;
class TVekScrollBar;

extern const QColor DialogPanelColor; // RGB(173,183,186)

TFlatPanel* DialogPanel(QWidget* parent, const char* name, const QRect& geometry);
// A non-repeating 74 x 37 button at (left, top).
TNewTranBtn* DialogButton(QWidget* parent, const char* name, int left, int top);
// A borderless black modal dialog of the client size, centred on the screen.
void SetUpDialog(QWidget* dialog, const char* name, int width, int height);
// Sets the picture of the skin (or the built-in one) and keeps the button where it is.
void SetButtonPicture(TNewTranBtn* button, const std::string& skinFolder, const std::string& fileName);

// A small modal dialog: a 32-pixel header at the top, a 53-pixel button bar at the bottom and the
// area between them for the content.
struct TSmallDialogFrame {
    TBorder* header;
    QRect content;
    QRect bottomBar;
};
TSmallDialogFrame SetUpSmallDialog(QDialog* dialog, const char* name, int width, int height);

// The scrolling column at the left of a list dialog: a 50 x 375 border holding the repeating
// scroll buttons and the bar between them (which starts with nothing to scroll).
struct TListDialogBorder {
    TBorder* Border;
    TNewTranBtn* ScrollUp;
    TVekScrollBar* Bar;
    TNewTranBtn* ScrollDown;
};
TListDialogBorder CreateListDialogBorder(QWidget* dialog);
