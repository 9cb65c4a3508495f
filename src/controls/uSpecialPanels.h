#pragma once
// The plain panels the pages are built from: no border, no bevel, a fill colour and an optional
// caption. TAdvancedFlatPanel measures the words of its caption and takes the input focus when
// tapped (this is how rows of the parameter pages become focused); TSelectablePanel switches
// between a normal and a selected colour.

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

class TFlatPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFlatPanel(QWidget* parent = nullptr); // 40 x 45, the row height of the parameter pages

    // The fill colour; an invalid colour (the default) leaves the parent's colour showing through.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QString Caption() const { return FCaption; }
    virtual void SetCaption(const QString& caption);
    // Where the caption sits (default centred).
    void SetAlignment(Qt::Alignment alignment);
    Qt::Alignment Alignment() const { return FAlignment; }
    // Inner margin kept free of children and caption.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void FillBackground(QPainter& painter) const;
    // The caption in the client area, or in the given part of it, broken into lines at blanks.
    void DrawCaption(QPainter& painter) const;
    void DrawCaption(QPainter& painter, const QRect& area) const;
    // The panel's colour with a picture over it, drawn from the top left corner.
    void PaintColorAndPicture(const QImage& picture);

private:
    QColor FColor;
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignCenter;
    int FBorderWidth = 0;
};

class TAdvancedFlatPanel : public TFlatPanel {
    Q_OBJECT
public:
    explicit TAdvancedFlatPanel(QWidget* parent = nullptr);

    // Splits the caption at every blank (two blanks give an empty word; trailing blanks are dropped)
    // and raises the longest and widest word; the full caption becomes the text.
    void SetCaption(const QString& caption) override;
    const QStringList& Words() const { return FWords; }
    int LongestWord() const { return FLongestWord; } // in characters
    int WidestWord() const { return FWidestWord; }   // in pixels, in the panel's font made bold

protected:
    // A tap asks for the input focus; the press goes on only when the panel then has it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool TakeFocusOnTap(QMouseEvent* event);
    void EndWord(const QString& word);

    QStringList FWords;
    int FLongestWord = 0;
    int FWidestWord = 0;
};

class TSelectablePanel : public TAdvancedFlatPanel {
    Q_OBJECT
public:
    explicit TSelectablePanel(QWidget* parent = nullptr);

    bool Selected() const { return FSelected; }
    void SetSelected(bool selected);
    QColor NormalColor() const { return FNormalColor; }
    void SetNormalColor(const QColor& color);
    QColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(const QColor& color);

private:
    void ShowState();

    bool FSelected = false;
    QColor FNormalColor;
    QColor FSelectedColor;
};
