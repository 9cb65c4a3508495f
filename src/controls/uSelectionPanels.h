#pragma once
// A two-level, collapsible list of tappable lines. TFunctionsPanel lists the functions of the
// parameter menu grouped by page (the function selection dialog); TFoldersPanel lists storage
// drives and their folders (the folder browser). A tap does not change a line at once: it posts
// WM_LISTSELECT to the lists' message window, and every list applies it to the line it names.
//
// The classes live in namespace uSelectionPanels because the camera buttons have a toggle tile
// of their own called TSelectionPanel; the two lists are also available without the namespace.

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "controls/uSpecialPanels.h"

struct TMenuDefinition;

namespace uSelectionPanels {

// The +/- symbol at the right of a line; a tap toggles the line's expansion.
class TCollapsePanel : public TFlatPanel {
    Q_OBJECT
public:
    explicit TCollapsePanel(QWidget* parent = nullptr); // 40 wide, text centred

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool expanded);
    bool HasChildren() const { return FHasChildren; }
    void SetHasChildren(bool has);
    bool ShowSymbol() const { return FShowSymbol; }
    void SetShowSymbol(bool show);
    void Toggle();

    // Raised after each toggle.
    std::function<void(TCollapsePanel* sender)> OnChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowCaption();

    bool FExpanded = false;
    bool FHasChildren = false;
    bool FShowSymbol = true;
    bool FTracking = false;
};

// One line of a list: a frame, a fill colour and a text indented 25 pixels.
class TSelectionPanel : public TFlatPanel {
    Q_OBJECT
public:
    explicit TSelectionPanel(QWidget* parent = nullptr); // 230 x 30, border width 1

    QString Text() const { return FText; }
    void SetText(const QString& text);
    bool Selected() const { return FSelected; }
    void SetSelected(bool selected);
    void SetNormalColor(const QColor& color);
    void SetSelectedColor(const QColor& color);
    void SetSymbolColor(const QColor& color);
    void SetFontColor(const QColor& color);
    // Takes the colours of another line (a new line below it).
    void CopyColors(const TSelectionPanel& other);
    bool HeaderOnly() const { return FHeaderOnly; }
    TCollapsePanel* Collapse() const { return FCollapse; }

    // Applies a WM_LISTSELECT message: true when it named this line (or, for a group, a child).
    virtual bool ApplySelection(qintptr line, bool selected);

    // Raised when the line changed its height after an expansion (the list lays itself out).
    std::function<void(TSelectionPanel* sender)> OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The collapse symbol was tapped.
    virtual void ExpansionChanged() {}
    // Whether a tap at the point counts (a group line counts only its top 30 pixels).
    virtual bool TapCounts(const QPoint& point) const;
    virtual void Tapped();
    void SetHeaderOnly(bool headerOnly) { FHeaderOnly = headerOnly; }
    // The part of the line the text is centred in: the top 30 pixels of a group line, else all.
    QRect TextRect() const;
    virtual void DrawContents(QPainter& painter);
    void resizeEvent(QResizeEvent* event) override;

    QColor FNormalColor{200, 200, 200};
    QColor FSelectedColor{86, 86, 86};
    QColor FFontColor{0, 0, 0};

private:
    QString FText;
    bool FSelected = false;
    bool FHeaderOnly = false;
    TCollapsePanel* FCollapse;
};

// A function line; it stands for a menu entry.
class TChildPanel : public TSelectionPanel {
    Q_OBJECT
public:
    TChildPanel(const TMenuDefinition* entry, QWidget* parent = nullptr);
    const TMenuDefinition* Entry() const { return FEntry; }

private:
    const TMenuDefinition* FEntry;
};

// A group line with its child lines below it while expanded.
class TParentPanel : public TSelectionPanel {
    Q_OBJECT
public:
    explicit TParentPanel(QWidget* parent = nullptr);

    const std::vector<TSelectionPanel*>& Children() const { return FChildren; }
    TSelectionPanel* ChildByText(const QString& text) const;
    void AddChild(TSelectionPanel* child); // the line becomes a child widget of this line
    bool ApplySelection(qintptr line, bool selected) override;
    void SetAllSelected(bool selected); // this line and every line below it
    // The line holds the given line somewhere below it.
    bool Holds(qintptr line) const;
    void Expand(bool expanded);
    // Height and child places: 30 high when collapsed, else the children stacked below the header.
    void LayoutChildren();

protected:
    bool TapCounts(const QPoint& point) const override;
    // Lays the line out again and tells its owner.
    void ExpansionChanged() override;

private:
    std::vector<TSelectionPanel*> FChildren;
};

class TFunctionsPanel : public TFlatPanel {
    Q_OBJECT
public:
    explicit TFunctionsPanel(QWidget* parent = nullptr);
    ~TFunctionsPanel() override;

    // Whether the active table holds the function; unset, every function of the menu counts.
    std::function<bool(std::uint16_t id)> ActiveTableHolds;

    // Adds the function's line (and its group line when missing); functions of one group with the
    // same caption and kind share a line. Nothing when the active table lacks the function.
    void AddFunction(std::uint16_t id);
    bool IsSelected(std::uint16_t id) const;
    // The line of the function, or none.
    TChildPanel* FunctionLine(std::uint16_t id) const;
    // The caption of the function's line (" (A)" appended for analog functions).
    QString FunctionText(std::uint16_t id) const;
    QString FunctionGroupName(std::uint16_t id) const;

    // Moves the content by pixels (positive: towards the start), clamped to the content.
    void ScrollBy(int pixels);
    void ScrollLineUp();
    void ScrollLineDown();
    void EnsureVisible(TSelectionPanel* line);
    void ToggleAll();
    void SetAll(bool selected);
    void Relayout();

    void SetParentColor(const QColor& color);
    void SetChildColor(const QColor& color);
    void SetSymbolColor(const QColor& color);
    void SetSelectedColor(const QColor& color);
    void SetFontColor(const QColor& color);

    int ScrollOffset() const { return FScrollOffset; }
    int ContentHeight() const { return FContentHeight; }
    const std::vector<TParentPanel*>& Parents() const { return FParents; }
    TParentPanel* ParentByName(const QString& name) const;

    // Raised after layout and scrolling.
    std::function<void(TFunctionsPanel* sender)> OnChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void AddParent(TParentPanel* line);
    void PrepareLine(TSelectionPanel* line, const QColor& normalColor) const;
    virtual void ApplySelection(qintptr line, bool selected);
    void LineResized(TSelectionPanel* line);
    TParentPanel* TopLineHolding(qintptr line) const;
    void ScrollToTop(qintptr line);
    void PlaceLines();

    QColor FParentColor{210, 210, 210};
    QColor FChildColor{200, 200, 200};
    QColor FSymbolColor{215, 215, 215};
    QColor FSelectedColor{86, 86, 86};
    QColor FFontColor{0, 0, 0};

private:
    std::vector<TParentPanel*> FParents;  // children of the panel, in order of adding
    std::vector<TChildPanel*> FChildren; // every function line
    bool FAllSelected = false;
    int FScrollOffset = 0;
    int FContentHeight = 0;
    int FLastLineTop = 0; // in content coordinates
};

// A drive or folder line: a picture and the folder it stands for; its children are its subfolders,
// read when the line is expanded.
class TParentFolder : public TParentPanel {
    Q_OBJECT
public:
    TParentFolder(const QString& path, const QImage& picture, QWidget* parent = nullptr);

    QString Path() const { return FPath; }
    // Reads the subfolders once into child lines.
    void ReadSubfolders();
    void SetSubfolderLook(const QImage& picture, const QColor& normalColor);

protected:
    void DrawContents(QPainter& painter) override;
    void Tapped() override;
    void ExpansionChanged() override;

private:
    QString FPath;
    QImage FPicture;
    QImage FSubfolderPicture;
    QColor FSubfolderColor;
    bool FRead = false;
};

class TFoldersPanel : public TFunctionsPanel {
    Q_OBJECT
public:
    explicit TFoldersPanel(QWidget* parent = nullptr);

    // A line for every ready removable drive not listed yet, except the drive the program runs
    // from: "Local storage" for the system root, else "USB Storage #1", "#2", ...
    void AddDrives();
    // When the folder exists: remembers it and expands the drive lines down to it.
    void OpenPath(const QString& path);
    // The folder chosen last (tapped or opened).
    QString CurrentFolder() const { return FCurrentFolder; }

    const QImage& ImageDrive() const { return FImageDrive; }
    void SetImageDrive(const QImage& picture) { FImageDrive = picture; }
    const QImage& ImageFolder() const { return FImageFolder; }
    void SetImageFolder(const QImage& picture) { FImageFolder = picture; }
    const QImage& ImageFile() const { return FImageFile; }
    void SetImageFile(const QImage& picture) { FImageFile = picture; }

protected:
    void ApplySelection(qintptr line, bool selected) override;

private:
    TParentFolder* OpenBelow(TParentFolder* line, const QString& path);
    void SelectFolder(TParentFolder* line);

    QImage FImageDrive;
    QImage FImageFolder;
    QImage FImageFile;
    QString FCurrentFolder;
    int FUsbCount = 0;
};

} // namespace uSelectionPanels

using uSelectionPanels::TFoldersPanel;
using uSelectionPanels::TFunctionsPanel;
