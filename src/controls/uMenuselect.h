#pragma once
// The column of shortcut buttons at the left of the video adjust and scene file edit pages: a
// TButtonPanel holding one TMenuSelectButton per visible parameter page, each a flat bar with the
// page name tinted with the page's colour. The panel shows as many buttons as fit and scrolls
// them under the control of a TVekScrollBar.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

#include "controls/uSpecialPanels.h"

class TVekScrollBar;

class TFlatButton : public QWidget {
    Q_OBJECT
public:
    explicit TFlatButton(QWidget* parent = nullptr); // 77 x 38, word wrap on

    QString ItemText() const { return FItemText; }
    virtual void SetItemText(const QString& text);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool wrap);

protected:
    QString FItemText;
    bool FWordWrap = true;
};

class TMenuSelectButton : public TFlatButton {
    Q_OBJECT
public:
    enum TLookState { StateNormal = 0, StateHot = 1, StatePressed = 2 };

    explicit TMenuSelectButton(QWidget* parent = nullptr);

    void SetItemText(const QString& text) override;
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment horizontal);
    // Qt::AlignTop, Qt::AlignVCenter or Qt::AlignBottom.
    Qt::Alignment TextLayout() const { return FLayout; }
    void SetTextLayout(Qt::Alignment vertical);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool show);
    int PageKey() const { return FPageKey; }
    void SetPageKey(int key) { FPageKey = key; }
    // The tint; an invalid colour or black leaves the face untinted.
    QColor BaseColor() const { return FBaseColor; }
    void SetBaseColor(const QColor& color);
    QColor ColorUp() const { return FColorUp; }
    void SetColorUp(const QColor& color);
    QColor ColorDown() const { return FColorDown; }
    void SetColorDown(const QColor& color);
    bool Down() const { return FDown; }
    void SetDown(bool down);
    TLookState State() const { return FState; }
    void SetState(TLookState state);
    // The face colour of the current down state, tinted by BaseColor.
    QColor FaceColor() const;

    // Raises the panel's private click event.
    void Click();

    std::function<void(TMenuSelectButton* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TButtonPanel;
    QRect PaintRect() const;
    void DrawItemText(QPainter& painter, QRect rect) const;

    Qt::Alignment FAlignment = Qt::AlignHCenter;
    Qt::Alignment FLayout = Qt::AlignVCenter;
    bool FShowAccelChar = true;
    int FPageKey = 0;
    QColor FBaseColor;
    QColor FColorUp{120, 120, 120};
    QColor FColorDown{92, 92, 92};
    bool FDown = false;
    TLookState FState = StateNormal;
    bool FTracking = false;
    bool FMouseInside = false;
    std::function<void(TMenuSelectButton* sender)> FOnPanelClick;
};

class TButtonPanel : public TFlatPanel {
    Q_OBJECT
public:
    explicit TButtonPanel(QWidget* parent = nullptr);
    ~TButtonPanel() override;

    // Adds a button for the page key unless one exists; lays the buttons out again either way.
    TMenuSelectButton* AddButton(const QString& text, int key, const QColor& baseColor);
    TMenuSelectButton* ButtonByKey(int key) const;
    void ClearButtons();
    // Connected to the scroll bar's position change: the first button shown becomes the bar's
    // position, or, for one of the buttons, that button.
    void ScrollChanged(QObject* sender);

    const QImage& Border() const { return FBorder; }
    void SetBorder(const QImage& picture); // resizes the panel to the picture
    bool Demo() const { return FDemo; }
    void SetDemo(bool demo); // one white button per parameter page, for a preview
    QColor BGColor() const { return FBGColor; }
    void SetBGColor(const QColor& color);
    QColor ButtonColorUp() const { return FButtonColorUp; }
    void SetButtonColorUp(const QColor& color);
    QColor ButtonColorDown() const { return FButtonColorDown; }
    void SetButtonColorDown(const QColor& color);
    int Indent() const { return FIndent; }
    void SetIndent(int indent);
    int TopIndex() const { return FTopIndex; }
    const std::vector<TMenuSelectButton*>& Buttons() const { return FButtons; }

    // Raised with the tapped button.
    std::function<void(TMenuSelectButton* sender)> OnButtonClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutButtons();
    void ButtonClick(TMenuSelectButton* button);

    QImage FBorder;
    bool FDemo = false;
    QColor FBGColor{0, 0, 0};
    QColor FButtonColorUp{120, 120, 120};
    QColor FButtonColorDown{92, 92, 92};
    int FIndent = 1;
    int FTopIndex = 0;
    std::vector<TMenuSelectButton*> FButtons; // children of the panel, in order of adding
};
