#pragma once
// The panel's font and the skinned border strip.

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include "controls/uSpecialPanels.h"

class QPainter;

// The one place the panel's typeface is chosen: Tahoma when installed, else a metric-compatible
// face. Sizes are pixel sizes, as the pages are laid out in pixels.
QFont PanelFont(int pixelSize, bool bold = false);

// The colours of the classic 3D button look the controls share.
QColor ButtonFaceColor();
QColor ButtonShadowColor();
QColor ButtonHighlightColor();
QColor ButtonDarkShadowColor();

// One colour of the widget's palette (its background, text, ...).
void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);

// A one-pixel frame just inside rect: topLeft along the top and left edges, bottomRight along the
// bottom and right edges.
void Frame3D(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// A header or border strip: the parent's colour with a (partly transparent) picture over it,
// drawn from the top left corner. Children such as scroll buttons sit on top.
class TBorder : public TFlatPanel {
    Q_OBJECT
public:
    explicit TBorder(QWidget* parent = nullptr); // 25 x 25

    const QImage& BackGround() const { return FBackGround; }
    void SetBackGround(const QImage& picture); // copies the picture and repaints

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FBackGround;
};

// Names a child for its form (tests and screen readers find it by this name).
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// A new child of the parent with its name and place on the form.
template <typename T>
T* Placed(QWidget* parent, const char* name, const QRect& place)
{
    auto* widget = Named(new T(parent), name);
    widget->setGeometry(place);
    return widget;
}
