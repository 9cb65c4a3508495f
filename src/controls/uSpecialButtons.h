#pragma once
// TVek3Button: a speed button (group exclusivity, down state, flat hot tracking, glyph) with a
// colour of its own, used for the values of the option popup. Down within a group it shows white
// bold text on a dark petrol face.

#include <QImage>
#include <QWidget>

#include <functional>

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TVek3Button : public QWidget {
    Q_OBJECT
public:
    enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

    explicit TVek3Button(QWidget* parent = nullptr); // 22 x 23

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    // Buttons of one parent with the same non-zero index form a group: at most one is down.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return FDown; }
    void SetDown(bool down);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool allow);
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);
    // The glyph holds NumGlyphs images side by side: up, disabled, down, exclusive.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int count);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return FMargin; }   // -1: glyph and caption centred together
    void SetMargin(int margin);
    int Spacing() const { return FSpacing; } // between glyph and caption
    void SetSpacing(int spacing);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    TButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }

    void Click();

    std::function<void(TVek3Button* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateExclusive();
    QImage GlyphForState() const;
    void DrawFace(QPainter& painter, QRect& face) const;
    void DrawContents(QPainter& painter, const QRect& face) const;

    QString FCaption;
    QColor FColor;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FAllowAllUp = false;
    bool FFlat = false;
    bool FTransparent = true;
    QImage FGlyph;
    int FNumGlyphs = 1;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    int FTag = 0;
    TButtonState FState = bsUp;
    bool FDragging = false;
    bool FMouseInControl = false;
};
