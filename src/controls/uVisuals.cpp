/*
 * Supplies the shared font, button colours and frame drawing, plus a strip that paints a picture
 * over its colour. The font family is looked up once and kept for the whole run.
 */
#include "controls/uVisuals.h"

#include <QFontDatabase>
#include <QPainter>

namespace {

// Wine's Tahoma has Tahoma's metrics; Debian ships it (fonts-wine) outside the font path.
const char* const MetricCompatibleTahoma[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

QString ChooseFamily()
{
    if (QFontDatabase::families().contains("Tahoma"))
        return "Tahoma";
    // Load failures are not checked here; the second lookup decides whether the name is now known.
    for (const char* file : MetricCompatibleTahoma)
        QFontDatabase::addApplicationFont(file);
    if (QFontDatabase::families().contains("Tahoma"))
        return "Tahoma";
    return "DejaVu Sans";
}

} // namespace

QFont PanelFont(int pixelSize, bool bold)
{
    // Chosen at the first call, so the Qt application object must exist by then.
    static const QString family = ChooseFamily();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QColor ButtonFaceColor() { return QColor(240, 240, 240); }
QColor ButtonShadowColor() { return QColor(160, 160, 160); }
QColor ButtonHighlightColor() { return QColor(255, 255, 255); }
QColor ButtonDarkShadowColor() { return QColor(105, 105, 105); }

void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    // Changes a copy of the whole palette, so the other roles keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

void Frame3D(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so the bottom left and top right corner pixels take this colour.
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

TBorder::TBorder(QWidget* parent) : TFlatPanel(parent)
{
    resize(25, 25);
}

void TBorder::SetBackGround(const QImage& picture)
{
    FBackGround = picture;
    update();
}

void TBorder::paintEvent(QPaintEvent* event)
{
    // Replaces the base painting, so a caption set on the strip is not shown.
    PaintColorAndPicture(FBackGround);
}
