/*
 * Builds a tree of line widgets inside a scrolling list and keeps its layout, selection and
 * colours in step. A tap is posted to the shared message window; each list filters that window's
 * events and changes the line only if it is one of its own. Height changes climb upwards: a line
 * lays out its children, then OnResize tells its parent line and finally the list, which places
 * its top lines again. The folder list reuses this with single selection and reads each folder's
 * children from disk once.
 */
#include "controls/uSelectionPanels.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include "common/uPaths.h"
#include "common/uSystemHelpers.h"
#include "controls/uPanelEvents.h"
#include "model/uMenuTable.h"

namespace uSelectionPanels {

namespace {

constexpr int HeaderHeight = 30;   // a line, and the header of a group line
constexpr int TextIndent = 25;
constexpr int SymbolWidth = 40;
constexpr int ChildIndent = 10;
constexpr int ChildGap = 5;
constexpr int ChildBottom = 10;
constexpr int ListMargin = 5;      // around and between the group lines of a list
constexpr int LineStep = 30;

QString LineText(const TMenuDefinition& entry)
{
    // The text is also the key by which a line is found in its group, so the suffix keeps a switch
    // and an analog function with the same caption apart.
    const QString caption = QString::fromUtf8(entry.Caption);
    return entry.Switch ? caption : caption + " (A)";
}

QString GroupNameOf(const TMenuDefinition& entry)
{
    return QString::fromUtf8(GroupNames.at(entry.Group));
}

bool IsWithin(const QString& path, const QString& folder)
{
    // The added slash makes the match end at a whole folder name: /media/usb holds /media/usb/a
    // but not /media/usb2. A root such as / already ends in one.
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

bool HasSubfolders(const QString& path)
{
    return !QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

TCollapsePanel::TCollapsePanel(QWidget* parent) : TFlatPanel(parent)
{
    resize(SymbolWidth, height());
    ShowCaption();
}

void TCollapsePanel::SetExpanded(bool expanded)
{
    FExpanded = expanded;
    ShowCaption();
}

void TCollapsePanel::SetHasChildren(bool has)
{
    FHasChildren = has;
    ShowCaption();
}

void TCollapsePanel::SetShowSymbol(bool show)
{
    FShowSymbol = show;
    setVisible(show);
    ShowCaption();
}

void TCollapsePanel::ShowCaption()
{
    SetCaption(!FShowSymbol ? QString() : (!FExpanded && FHasChildren) ? "+" : "-");
}

void TCollapsePanel::Toggle()
{
    SetExpanded(!FExpanded);
    if (auto handler = OnChange)
        handler(this);
}

void TCollapsePanel::mousePressEvent(QMouseEvent* event)
{
    FTracking = event->button() == Qt::LeftButton;
}

void TCollapsePanel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = FTracking && rect().contains(event->position().toPoint());
    FTracking = false;
    if (tapped)
        Toggle();
}

TSelectionPanel::TSelectionPanel(QWidget* parent) : TFlatPanel(parent), FCollapse(new TCollapsePanel(this))
{
    SetBorderWidth(1);
    resize(230, HeaderHeight);
    SetColor(FNormalColor);
    FCollapse->SetColor(QColor(215, 215, 215));
    FCollapse->OnChange = [this](TCollapsePanel*) { ExpansionChanged(); };
}

void TSelectionPanel::SetText(const QString& text)
{
    FText = text;
    update();
}

void TSelectionPanel::SetSelected(bool selected)
{
    FSelected = selected;
    SetColor(selected ? FSelectedColor : FNormalColor);
    update();
}

void TSelectionPanel::SetNormalColor(const QColor& color)
{
    FNormalColor = color;
    SetSelected(FSelected);
}

void TSelectionPanel::SetSelectedColor(const QColor& color)
{
    FSelectedColor = color;
    SetSelected(FSelected);
}

void TSelectionPanel::SetSymbolColor(const QColor& color)
{
    FCollapse->SetColor(color);
}

void TSelectionPanel::SetFontColor(const QColor& color)
{
    FFontColor = color;
    update();
}

void TSelectionPanel::CopyColors(const TSelectionPanel& other)
{
    FNormalColor = other.FNormalColor;
    FSelectedColor = other.FSelectedColor;
    FFontColor = other.FFontColor;
    SetSymbolColor(other.FCollapse->Color());
    SetSelected(FSelected);
}

bool TSelectionPanel::ApplySelection(qintptr line, bool selected)
{
    // The value is only compared as an address, not followed, because every list receives messages
    // naming other lists' lines.
    if (line != qintptr(this))
        return false;
    SetSelected(selected);
    return true;
}

QRect TSelectionPanel::TextRect() const
{
    return QRect(TextIndent, 0, width() - TextIndent - SymbolWidth, FHeaderOnly ? HeaderHeight : height());
}

void TSelectionPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    DrawContents(painter);
}

void TSelectionPanel::DrawContents(QPainter& painter)
{
    FillBackground(painter);
    painter.setPen(Qt::black);
    for (int i = 0; i < BorderWidth(); ++i)
        painter.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    painter.setPen(FSelected ? QColor(Qt::white) : FFontColor);
    painter.setFont(font());
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, FText);
}

void TSelectionPanel::resizeEvent(QResizeEvent* event)
{
    const int border = BorderWidth();
    // The symbol takes its height from the header and not from the line, so it stays at the top
    // when a group grows. At 230 wide with border 1 it starts at 189 and is 28 high.
    FCollapse->setGeometry(width() - border - SymbolWidth, border, SymbolWidth, HeaderHeight - 2 * border);
    TFlatPanel::resizeEvent(event);
}

void TSelectionPanel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt deliver the release to this line too. Left unaccepted, both
    // would go to the parent widget and this line would miss its tap.
    event->accept();
}

void TSelectionPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(point) && TapCounts(point))
        Tapped();
}

bool TSelectionPanel::TapCounts(const QPoint& point) const
{
    return true;
}

void TSelectionPanel::Tapped()
{
    PostPanelMessage(PanelMessageWindow(), WM_LISTSELECT, qintptr(this), FSelected ? 0 : 1);
}

TChildPanel::TChildPanel(const TMenuDefinition* entry, QWidget* parent) : TSelectionPanel(parent), FEntry(entry)
{
    Collapse()->SetShowSymbol(false);
}

TParentPanel::TParentPanel(QWidget* parent) : TSelectionPanel(parent)
{
    SetHeaderOnly(true);
}

TSelectionPanel* TParentPanel::ChildByText(const QString& text) const
{
    for (TSelectionPanel* child : FChildren)
        if (child->Text() == text)
            return child;
    return nullptr;
}

void TParentPanel::AddChild(TSelectionPanel* child)
{
    child->setParent(this);
    FChildren.push_back(child);
    Collapse()->SetHasChildren(true);
    // A child's height change runs this line's ExpansionChanged, which raises this line's own
    // OnResize, so a change at any depth climbs level by level to the list.
    child->OnResize = [this](TSelectionPanel*) { ExpansionChanged(); };
    LayoutChildren();
}

bool TParentPanel::ApplySelection(qintptr line, bool selected)
{
    if (line == qintptr(this)) {
        SetAllSelected(selected);
        return true;
    }
    for (TSelectionPanel* child : FChildren)
        if (child->ApplySelection(line, selected))
            return true;
    return false;
}

void TParentPanel::SetAllSelected(bool selected)
{
    SetSelected(selected);
    for (TSelectionPanel* child : FChildren) {
        if (auto* group = dynamic_cast<TParentPanel*>(child))
            group->SetAllSelected(selected);
        else
            child->SetSelected(selected);
    }
}

bool TParentPanel::Holds(qintptr line) const
{
    // The line counts as holding itself. Like ApplySelection this compares addresses only, so
    // callers can test a value here before they cast it to a widget.
    if (line == qintptr(this))
        return true;
    for (TSelectionPanel* child : FChildren) {
        auto* group = dynamic_cast<TParentPanel*>(child);
        if (group ? group->Holds(line) : line == qintptr(child))
            return true;
    }
    return false;
}

void TParentPanel::Expand(bool expanded)
{
    // SetExpanded changes the symbol without raising OnChange, so the layout step that a tap would
    // trigger is called here.
    Collapse()->SetExpanded(expanded);
    ExpansionChanged();
}

void TParentPanel::ExpansionChanged()
{
    LayoutChildren();
    if (auto handler = OnResize)
        handler(this);
}

void TParentPanel::LayoutChildren()
{
    const bool open = Collapse()->Expanded() && !FChildren.empty();
    int top = HeaderHeight;
    for (TSelectionPanel* child : FChildren) {
        child->setVisible(open);
        if (!open)
            continue;
        child->setGeometry(ChildIndent, top, width() - ChildIndent, child->height());
        if (auto* group = dynamic_cast<TParentPanel*>(child))
            group->LayoutChildren();
        // The height is read after a nested group has laid itself out, as that can change it. Two
        // children of 30 move top from 30 to 65 and then 100, and the line ends 100 - 5 + 10 = 105
        // high.
        top += child->height() + ChildGap;
    }
    resize(width(), open ? top - ChildGap + ChildBottom : HeaderHeight);
}

bool TParentPanel::TapCounts(const QPoint& point) const
{
    // The indent and gaps around the children belong to this widget; without the limit a tap there
    // would select the whole group.
    return point.y() < HeaderHeight;
}

TFunctionsPanel::TFunctionsPanel(QWidget* parent) : TFlatPanel(parent)
{
    PanelMessageWindow()->installEventFilter(this);
}

TFunctionsPanel::~TFunctionsPanel()
{
    PanelMessageWindow()->removeEventFilter(this);
}

void TFunctionsPanel::AddFunction(std::uint16_t id)
{
    const TMenuDefinition* entry = FindMenuDefinition(id);
    if (!entry || (ActiveTableHolds && !ActiveTableHolds(id)))
        return;
    TParentPanel* group = ParentByName(GroupNameOf(*entry));
    if (!group) {
        group = new TParentPanel(this);
        group->SetText(GroupNameOf(*entry));
        PrepareLine(group, FParentColor);
        AddParent(group);
    }
    const QString text = LineText(*entry);
    if (group->ChildByText(text))
        return;
    auto* line = new TChildPanel(entry, group);
    line->SetText(text);
    PrepareLine(line, FChildColor);
    group->AddChild(line);
    FChildren.push_back(line);
}

TParentPanel* TFunctionsPanel::ParentByName(const QString& name) const
{
    for (TParentPanel* line : FParents)
        if (line->Text() == name)
            return line;
    return nullptr;
}

TChildPanel* TFunctionsPanel::FunctionLine(std::uint16_t id) const
{
    const TMenuDefinition* entry = FindMenuDefinition(id);
    TParentPanel* group = entry ? ParentByName(GroupNameOf(*entry)) : nullptr;
    return group ? dynamic_cast<TChildPanel*>(group->ChildByText(LineText(*entry))) : nullptr;
}

bool TFunctionsPanel::IsSelected(std::uint16_t id) const
{
    const TChildPanel* line = FunctionLine(id);
    return line && line->Selected();
}

QString TFunctionsPanel::FunctionText(std::uint16_t id) const
{
    const TMenuDefinition* entry = FindMenuDefinition(id);
    return entry ? LineText(*entry) : QString();
}

QString TFunctionsPanel::FunctionGroupName(std::uint16_t id) const
{
    const TMenuDefinition* entry = FindMenuDefinition(id);
    return entry ? GroupNameOf(*entry) : QString();
}

void TFunctionsPanel::PrepareLine(TSelectionPanel* line, const QColor& normalColor) const
{
    line->SetNormalColor(normalColor);
    line->SetSelectedColor(FSelectedColor);
    line->SetSymbolColor(FSymbolColor);
    line->SetFontColor(FFontColor);
}

void TFunctionsPanel::AddParent(TParentPanel* line)
{
    line->OnResize = [this](TSelectionPanel* sender) { LineResized(sender); };
    FParents.push_back(line);
    // Qt keeps a widget hidden when it is created under a parent that is already visible, so it
    // has to be shown here.
    line->show();
    Relayout();
}

void TFunctionsPanel::LineResized(TSelectionPanel* line)
{
    // The new places must be set first, as EnsureVisible measures them. The posted relayout raises
    // OnChange later, once the event loop runs, and in the other lists as well.
    PlaceLines();
    EnsureVisible(line);
    PostPanelMessage(PanelMessageWindow(), WM_LISTRELAYOUT);
}

void TFunctionsPanel::PlaceLines()
{
    int top = ListMargin;
    FLastLineTop = ListMargin;
    for (TParentPanel* line : FParents) {
        // Tops are counted in content coordinates and the scroll offset is taken off only for the
        // widget. LayoutChildren needs the width set here and may change the height, so the height
        // is read after it. Two lines of 30 get tops 5 and 40 and a content height of 75.
        line->setGeometry(ListMargin, top - FScrollOffset, width() - 2 * ListMargin, line->height());
        line->LayoutChildren();
        FLastLineTop = top;
        top += line->height() + ListMargin;
    }
    FContentHeight = top;
}

void TFunctionsPanel::Relayout()
{
    PlaceLines();
    if (auto handler = OnChange)
        handler(this);
}

void TFunctionsPanel::ScrollBy(int pixels)
{
    // The limit lets the last line's top rise to the margin but no further: with tops 5 and 40 the
    // offset runs from 0 to 35. A list of one line or none does not scroll.
    FScrollOffset = std::clamp(FScrollOffset - pixels, 0, std::max(0, FLastLineTop - ListMargin));
    Relayout();
}

void TFunctionsPanel::ScrollLineUp()
{
    ScrollBy(LineStep);
}

void TFunctionsPanel::ScrollLineDown()
{
    ScrollBy(-LineStep);
}

void TFunctionsPanel::EnsureVisible(TSelectionPanel* line)
{
    if (!line)
        return;
    const int top = line->mapTo(this, QPoint(0, 0)).y();
    const int bottom = top + line->height();
    // A line reaching below the list moves up by the overflow, but at most until its top edge is
    // at 0, so the header of a tall group stays in sight. In a list 200 high, a line from 150 to
    // 400 moves by 150, not 200.
    if (top < 0)
        ScrollBy(-top);
    else if (bottom > height())
        ScrollBy(-std::min(bottom - height(), top));
}

void TFunctionsPanel::ToggleAll()
{
    FAllSelected = !FAllSelected;
    SetAll(FAllSelected);
}

void TFunctionsPanel::SetAll(bool selected)
{
    for (TParentPanel* line : FParents)
        line->SetAllSelected(selected);
}

TParentPanel* TFunctionsPanel::TopLineHolding(qintptr line) const
{
    for (TParentPanel* top : FParents)
        if (top->Holds(line))
            return top;
    return nullptr;
}

void TFunctionsPanel::ApplySelection(qintptr line, bool selected)
{
    if (TParentPanel* top = TopLineHolding(line))
        top->ApplySelection(line, selected);
}

void TFunctionsPanel::ScrollToTop(qintptr line)
{
    if (!TopLineHolding(line))
        return;
    // Only now is the value known to be one of this list's lines.
    const auto* widget = reinterpret_cast<const QWidget*>(line);
    // Moving by the margin minus the present top puts the line at 5: from 100 that is -95. The
    // limit in ScrollBy still applies, so a line nested in the last group may stop lower.
    ScrollBy(ListMargin - widget->mapTo(this, QPoint(0, 0)).y());
}

bool TFunctionsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The range test comes before the cast because the window can also get Qt's own events, which
    // are not TPanelEvent objects.
    if (watched != PanelMessageWindow() || event->type() < PanelEventType(WM_LISTRELAYOUT) ||
        event->type() > PanelEventType(WM_LISTSHOWLINE))
        return false;
    const auto* message = static_cast<const TPanelEvent*>(event);
    switch (message->Message()) {
    case WM_LISTRELAYOUT: Relayout(); break;
    case WM_LISTSCROLLUP: ScrollBy(int(message->WParam())); break;
    case WM_LISTSCROLLDOWN: ScrollBy(-int(message->WParam())); break;
    case WM_LISTSELECT: ApplySelection(message->WParam(), message->LParam() != 0); break;
    case WM_LISTSHOWLINE: ScrollToTop(message->LParam()); break;
    default: break;
    }
    // Returning true would stop the event before the filters of the other lists.
    return false;
}

void TFunctionsPanel::resizeEvent(QResizeEvent* event)
{
    Relayout();
    TFlatPanel::resizeEvent(event);
}

void TFunctionsPanel::SetParentColor(const QColor& color)
{
    FParentColor = color;
    for (TParentPanel* line : FParents)
        line->SetNormalColor(color);
}

void TFunctionsPanel::SetChildColor(const QColor& color)
{
    FChildColor = color;
    for (TChildPanel* line : FChildren)
        line->SetNormalColor(color);
}

void TFunctionsPanel::SetSymbolColor(const QColor& color)
{
    FSymbolColor = color;
    for (TParentPanel* line : FParents)
        line->SetSymbolColor(color);
}

void TFunctionsPanel::SetSelectedColor(const QColor& color)
{
    FSelectedColor = color;
    for (TParentPanel* line : FParents)
        line->SetSelectedColor(color);
    for (TChildPanel* line : FChildren)
        line->SetSelectedColor(color);
}

void TFunctionsPanel::SetFontColor(const QColor& color)
{
    FFontColor = color;
    for (TParentPanel* line : FParents)
        line->SetFontColor(color);
    for (TChildPanel* line : FChildren)
        line->SetFontColor(color);
}

TParentFolder::TParentFolder(const QString& path, const QImage& picture, QWidget* parent)
    : TParentPanel(parent), FPath(path), FPicture(picture)
{
}

void TParentFolder::SetSubfolderLook(const QImage& picture, const QColor& normalColor)
{
    // Has to be set before ReadSubfolders, which gives the picture and colour to the lines it
    // creates and passes them on for the next level.
    FSubfolderPicture = picture;
    FSubfolderColor = normalColor;
}

void TParentFolder::ReadSubfolders()
{
    if (FRead)
        return;
    FRead = true;
    const QDir folder(FPath);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                QDir::Name | QDir::IgnoreCase)) {
        auto* line = new TParentFolder(folder.filePath(name), FSubfolderPicture);
        line->SetText(name);
        line->CopyColors(*this);
        // The copied normal colour is this line's own, which for a drive is the group colour, so
        // the subfolder colour has to be set after it.
        line->SetNormalColor(FSubfolderColor);
        line->SetSubfolderLook(FSubfolderPicture, FSubfolderColor);
        line->Collapse()->SetHasChildren(HasSubfolders(line->Path()));
        AddChild(line);
    }
}

void TParentFolder::ExpansionChanged()
{
    // Reading comes first so that the base class lays out and reports a height that includes the
    // new lines.
    if (Collapse()->Expanded())
        ReadSubfolders();
    TParentPanel::ExpansionChanged();
}

void TParentFolder::Tapped()
{
    // The value is always 1, so tapping the chosen folder again leaves it chosen.
    PostPanelMessage(PanelMessageWindow(), WM_LISTSELECT, qintptr(this), 1);
}

void TParentFolder::DrawContents(QPainter& painter)
{
    // The base class fills the background, so the picture is drawn after it. It is centred in the
    // header: a picture 16 high starts (30 - 16) / 2 = 7 from the top.
    TParentPanel::DrawContents(painter);
    painter.drawImage(BorderWidth() + 3, (HeaderHeight - FPicture.height()) / 2, FPicture);
}

TFoldersPanel::TFoldersPanel(QWidget* parent)
    : TFunctionsPanel(parent), FImageDrive(LoadResourceGif("SMALL_DRIVE")), FImageFolder(LoadResourceGif("SMALL_FOLDER")),
      FImageFile(LoadResourceGif("SMALL_FILE"))
{
}

void TFoldersPanel::AddDrives()
{
    std::vector<std::string> roots;
    ListRemovableDrives(roots);
    const QString programFolder = QString::fromStdString(Paths().ProgramFolder);
    for (const std::string& rootText : roots) {
        const QString root = QString::fromStdString(rootText);
        // The cast relies on every top line of this list being a folder line, so AddFunction,
        // which adds plain group lines, must not be used on it.
        const bool listed = std::any_of(Parents().begin(), Parents().end(), [&](TParentPanel* line) {
            return static_cast<TParentFolder*>(line)->Path() == root;
        });
        if (listed || IsWithin(programFolder, root))
            continue;
        auto* line = new TParentFolder(root, FImageDrive, this);
        // The count rises only for lines that are added, so a skipped program drive uses up no
        // number.
        line->SetText(root == "/" ? QString("Local storage") : QString("USB Storage #%1").arg(++FUsbCount));
        PrepareLine(line, FParentColor);
        line->SetSubfolderLook(FImageFolder, FChildColor);
        // Reading now lets AddChild mark the drive as having children, which gives it its plus
        // sign before the first expansion.
        line->ReadSubfolders();
        AddParent(line);
    }
}

void TFoldersPanel::OpenPath(const QString& path)
{
    if (path.isEmpty() || !QDir(path).exists())
        return;
    FCurrentFolder = path;
    for (TParentPanel* line : Parents()) {
        auto* drive = static_cast<TParentFolder*>(line);
        if (!IsWithin(path, drive->Path()))
            continue;
        TParentFolder* folder = OpenBelow(drive, QDir::cleanPath(path));
        SelectFolder(folder);
        EnsureVisible(folder);
    }
}

// Expands line and the subfolder lines down to path; the deepest line reached.
TParentFolder* TFoldersPanel::OpenBelow(TParentFolder* line, const QString& path)
{
    // Expanding first fills Children from the disk. For /media/usb/a/b the search goes from
    // /media/usb to a and then b; if b has no line, a is returned.
    line->Expand(true);
    for (TSelectionPanel* child : line->Children()) {
        auto* folder = static_cast<TParentFolder*>(child);
        if (IsWithin(path, QDir::cleanPath(folder->Path())))
            return OpenBelow(folder, path);
    }
    return line;
}

void TFoldersPanel::SelectFolder(TParentFolder* line)
{
    SetAll(false);
    line->SetSelected(true);
    FCurrentFolder = line->Path();
}

void TFoldersPanel::ApplySelection(qintptr line, bool selected)
{
    // The address must be found among this list's lines before it is cast. The selected flag is
    // ignored, as a tap can move the choice to another folder but not clear it.
    if (TopLineHolding(line))
        SelectFolder(static_cast<TParentFolder*>(reinterpret_cast<TSelectionPanel*>(line)));
}

} // namespace uSelectionPanels
