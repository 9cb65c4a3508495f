#pragma once
// The parts every operating page is built of: the menu strip at the right (the page's menu
// picture with its hot spots, the screen lock, the call indicator and the diagnose button), the
// bottom strip (the knob display and the current camera's number, type and tally), and the column
// of page shortcuts at the left; and the skin and knob helpers the pages share.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QFrame;
class TBorder;
class TBottomStrip;
class TMenuStrip;
class TButtonPanel;
class TCallIndicator;
class TDiagnoseButton;
class TFlatPanel;
class TGroup;
class TKnobStrip;
class TMenuSelectButton;
class TNewTranBtn;
class TNSCamTypeWidgets;
class TNSLedWidgets;
class TNSSystem;
class TPage;
class TVekScrollBar;

// A picture or plain area that reacts to a tap.
class THotspot : public QLabel {
public:
    explicit THotspot(QWidget* parent);

    std::function<void(THotspot* sender)> OnMouseDown;
    std::function<void(THotspot* sender)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

constexpr QColor PageFormColor(195, 208, 212);
// The file management menu's hot spots below its own: the scene files page and the editor.
constexpr QRect SceneFilesMenuButton(7, 176, 65, 32);
constexpr QRect EditMenuButton(7, 209, 65, 32);
constexpr QColor PageStripColor(48, 48, 48);

// A full-screen operating page: frameless, the panel's size, the form colour and font.
void SetUpPage(QWidget* page, const char* name, const char* title);

void SetFontColor(QWidget* widget, const QColor& color);
// The skin's colour, when the skin has it.
bool SkinColor(QColor& color, const std::string& pageFolder, const std::string& section, const std::string& key);
// The active skin's picture, else the built-in one; false when neither exists.
bool SkinPicture(QImage& picture, const std::string& pageFolder, const std::string& fileName);
void SetSkinPixmap(QLabel* label, const std::string& pageFolder, const std::string& fileName);
// The skin's "Scroll Up.gif", "Scroll Down.gif", "Scroll Left.gif" and "Scroll Right.gif" on the
// buttons, in that order.
void LoadScrollPictures(const std::string& pageFolder, const std::array<TNewTranBtn*, 4>& upDownLeftRight);
// A grid's cell colours from the skin's "Functions" / "ColorsEven" and "ColorsOdd" lists; false
// (and nothing changed) unless both hold exactly two colours.
bool SkinCellColors(std::array<QColor, 4>& cells, const std::string& pageFolder);

// A repeating scroll button that steps on every tap and while held.
TNewTranBtn* ScrollButton(QWidget* parent, const char* name, const QRect& place, std::function<void()> step);

// The control surface's knobs follow the page, when the program has a control surface. A page
// that the form controller does not show leaves them alone: hidden pages rebuild as well.
void BindKnobsToSystem(const QWidget* page, int selectionIndex);
// The knobs drive the row when a knob turns one of its widgets, else nothing.
void BindKnobsToRow(const QWidget* page, TGroup* row);

// The two messages every page takes, a skin change and a state change; true when the event was one
// of them (and handled).
bool TakePageMessage(QEvent* event, const std::function<void()>& skinChanged, const std::function<void()>& stateChanged);

// The skin of a grid page: the border pictures, the bottom border, the scroll buttons and the
// form colour of the page and its panels.
struct TGridPageSkin {
    QWidget* Page;
    TMenuStrip* Menu;
    TBottomStrip* Bottom;
    TBorder* LeftBorder;
    TBorder* TopBorder;
    std::array<TNewTranBtn*, 4> ScrollUpDownLeftRight;
    std::vector<TFlatPanel*> Panels;
};
void LoadGridPageSkin(const TGridPageSkin& parts, const std::string& pageFolder);

// Whether a selected system is not in the healthy diagnose state.
bool SelectionHasDiagnoseAlarm();

class TMenuStrip {
public:
    TMenuStrip(QWidget* page, const QColor& borderColor);

    // What every page's menu leads to: the video adjust page, the overview, its diagnose view.
    struct TActions {
        std::function<void()> VideoAdjust;
        std::function<void()> Overview;
        std::function<void()> Diagnose;
    };
    // The hot spots every page's menu has, the diagnose button, and the screen lock over page.
    TMenuStrip(QWidget* page, const QColor& borderColor, const TActions& actions);

    // A hot spot of the menu picture.
    THotspot* AddButton(const char* name, const QRect& place, std::function<void()> onClick);
    // Lights the diagnose button while a selected system has an alarm.
    void UpdateDiagnoseButton();

    TFlatPanel* P_RightBorder;
    TFlatPanel* P_MainMenu;
    QLabel* MainMenu;
    THotspot* ScreenLock;
    TCallIndicator* CallIndicator1;
    TDiagnoseButton* DiagnoseButton1;
};

class TBottomStrip {
public:
    // onCameras: the tap on the camera number and type.
    TBottomStrip(QWidget* page, std::function<void()> onCameras);
    ~TBottomStrip();
    TBottomStrip(const TBottomStrip&) = delete;
    TBottomStrip& operator=(const TBottomStrip&) = delete;

    TKnobStrip& Knobs() { return *FKnobStrip; }
    // The camera's number and type ("select" and "cam" without one, "--" while its camera head
    // is not connected); hides the knob display.
    void ShowCamera(const TNSSystem* current);
    // The tally LED and the type follow the camera's functions; none lets go of them.
    void BindCamera(TNSSystem* current);
    // The skin's font colour of the strip's texts.
    void SetTextColor(const QColor& color);

    TFlatPanel* P_Bottom;
    QFrame* Bevel1;
    QLabel* BottomBorder;
    THotspot* CamSelect_Hotspot;
    TNSCamTypeWidgets* NSCamTypeWidgets1;
    QLabel* L_CamNr;
    TNSLedWidgets* NSLedWidgets1;

private:
    std::unique_ptr<TKnobStrip> FKnobStrip;

    QLabel* AddLabel(const char* name, const QRect& place, int pixelSize, bool bold);
};

class TShortcutColumn {
public:
    static constexpr int ButtonHeight = 38;

    TShortcutColumn(QWidget* page, const QRect& place, std::function<void(TMenuSelectButton*)> onClick);

    // One button per shown page, in order; the scroll bar covers those that do not fit.
    void Build(const std::vector<TPage*>& pages);
    void Clear();
    // Shows the page's button pressed and scrolled into view.
    void Press(const TPage& page);
    // The skin's border picture (the column keeps its place) and scroll button pictures.
    void LoadSkin(const std::string& pageFolder, const std::string& borderFile);

    TButtonPanel* ButtonPanel1;
    TNewTranBtn* But_ScrollUp;
    TVekScrollBar* VScrollBar;
    TNewTranBtn* But_ScrollDown;

private:
    QRect FPlace;
};
