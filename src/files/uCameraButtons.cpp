/*
 * Implements pressable tiles, a list of named camera groups built from them, and a panel of
 * numbered camera buttons. A tile settles its state on release, 0 being down, and then calls its
 * handlers; TCamFiles hooks into that to keep FSelected and passes the click on to its own
 * OnClick. Groups travel between the tiles and a file as bytes, without the two built-in groups,
 * which are created anew on loading. The button panel packs its shown buttons into rows and, after
 * a click, releases the other buttons with the same group index. Both panels recompute their
 * places in Layout, which has to run after a change in what is shown.
 */
#include "files/uCameraButtons.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

#include "controls/uVisuals.h"
#include "model/uNSSystem.h"

namespace {

constexpr int TileWidth = 100;
constexpr int TileHeight = 40;
constexpr int CameraButtonSize = 49;

// The classic one-pixel edges: sunken outer (a pressed face) and raised inner (a released one).
void DrawEdge(QPainter& painter, const QRect& rect, bool sunken)
{
    if (sunken)
        Frame3D(painter, rect, ButtonShadowColor(), ButtonHighlightColor());
    else
        Frame3D(painter, rect, ButtonHighlightColor(), ButtonShadowColor());
}

// Camera numbers start at 1, so index 0 holds 1. They are stored in a byte, so a ButtonCount above
// 255 would wrap round.
std::vector<std::uint8_t> AllNumbers()
{
    std::vector<std::uint8_t> numbers(TCamButtonPanel::ButtonCount);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<std::uint8_t>(i + 1);
    return numbers;
}

// Loading and saving both skip these names: the two groups come from AddBuiltInGroups, and a
// stored copy would appear a second time.
bool IsBuiltIn(const QString& name)
{
    return name == TCamFiles::AllAvailable || name == TCamFiles::ContSearch;
}

} // namespace

// --- TSelectionPanel ---

TSelectionPanel::TSelectionPanel(QWidget* parent) : QWidget(parent) {}

void TSelectionPanel::SetState(std::uint8_t state)
{
    if (state == FState)
        return;
    FState = state;
    update();
}

// The outermost pixel on each side does not count: in a tile 100 wide, x from 1 to 98 is inside, 0
// and 99 are not.
bool TSelectionPanel::StrictlyInside(const QPoint& point) const
{
    return point.x() > 0 && point.x() < width() - 1 && point.y() > 0 && point.y() < height() - 1;
}

void TSelectionPanel::mousePressEvent(QMouseEvent* event)
{
    // Qt captures the mouse for the widget pressed on; the press itself changes nothing.
    if (StrictlyInside(event->position().toPoint())) {
        // FPressed tells the release that a valid press came before it. FMouseInside is set as
        // well, so that the release does not depend on an enter event having arrived first.
        FPressed = true;
        FMouseInside = true;
    }
}

// Settles the state first, so that the handlers can read the new one. A press on the outermost
// pixels left FPressed false: the state then stays, but the handlers still run.
void TSelectionPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (FPressed) {
        // A grouped tile toggles: 0 becomes 1, anything else becomes 0. An ungrouped one gets 1
        // when released inside and 2 when released outside, so a release never leaves it in the
        // down state 0.
        if (FGrouped)
            SetState(FState == 0 ? 1 : 0);
        else
            SetState(FMouseInside && StrictlyInside(point) ? 1 : 2);
        FPressed = false;
    }
    // The point may lie outside the tile. This handler must not delete the tile, because OnClick
    // is read from it afterwards.
    if (OnMouseUp)
        OnMouseUp(this, point);
    if (auto handler = OnClick) // the handler may delete this tile
        handler(this);
}

void TSelectionPanel::enterEvent(QEnterEvent*)
{
    FMouseInside = true;
}

void TSelectionPanel::leaveEvent(QEvent*)
{
    FMouseInside = false;
}

// --- TCamFile ---

TCamFile::TCamFile(QWidget* parent) : TSelectionPanel(parent)
{
    resize(TileWidth, TileHeight);
}

void TCamFile::SetGroupName(const QString& name)
{
    FGroupName = name;
    update();
}

void TCamFile::SetColors(const QColor& up, const QColor& down)
{
    FUpColor = up;
    FDownColor = down;
}

void TCamFile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One pixel is left free on each side, so neighbouring tiles stand two pixels apart.
    QRect rect = this->rect().adjusted(1, 1, -1, -1);
    const bool down = State() == 0;
    DrawEdge(painter, rect, down);
    painter.fillRect(rect.adjusted(1, 1, -1, -1), down ? FDownColor : FUpColor);

    const int textHeight = fontMetrics().height();
    // Centres one line of text. In a tile 40 high the rectangle runs from 1 to 38; a text height
    // of 16 gives (1 + 38 - 16) / 2 = 11.
    const int top = (rect.top() + rect.bottom() - textHeight) / 2;
    const QRect band(rect.left() + 5, top, rect.width() - 10, textHeight);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextExpandTabs, FGroupName);
}

// --- TCamFiles ---

const QString TCamFiles::AllAvailable = QStringLiteral("All available");
const QString TCamFiles::ContSearch = QStringLiteral("Cont. Search");

TCamFiles::TCamFiles(QWidget* parent) : TFlatPanel(parent)
{
    AddBuiltInGroups();
}

// Appends a tile without checking its name. The tile has no place and no click handler until
// Layout runs, so callers run that afterwards. The panel owns it as its Qt parent; FGroups only
// refers to it.
TCamFile* TCamFiles::CreateTile(const TCameraGroup& group)
{
    auto* tile = new TCamFile(this);
    tile->SetGroupName(group.Name);
    tile->SetMembers(group.Members);
    tile->SetColors(FUpColor, FDownColor);
    // A child added to a panel already on screen stays hidden until it is shown.
    tile->show();
    FGroups.push_back(tile);
    return tile;
}

// Returns the index of the new group, or -1 when the name is taken, upper and lower case being
// equal. The first group added after the two built-in ones gets index 2.
std::int32_t TCamFiles::AddGroup(const QString& name, const std::vector<std::uint8_t>& members)
{
    const bool exists = std::any_of(FGroups.begin(), FGroups.end(), [&](const TCamFile* tile) {
        return tile->GroupName().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (exists)
        return -1;
    CreateTile({name, members});
    Layout();
    return Count() - 1;
}

void TCamFiles::AddBuiltInGroups()
{
    AddGroup(AllAvailable, AllNumbers());
    AddGroup(ContSearch, AllNumbers());
}

// The tiles are deleted at once, so pointers obtained from Get must not be used afterwards.
void TCamFiles::Clear()
{
    for (TCamFile* tile : FGroups)
        delete tile;
    FGroups.clear();
}

// Null for an index outside the list, which includes the -1 that stands for no selection.
TCamFile* TCamFiles::Get(std::int32_t index) const
{
    return index >= 0 && index < Count() ? FGroups[static_cast<std::size_t>(index)] : nullptr;
}

bool TCamFiles::Delete(std::int32_t index)
{
    TCamFile* tile = Get(index);
    if (!tile)
        return false;
    FGroups.erase(FGroups.begin() + index);
    delete tile;
    // FSelected is an index, so it has to move along when a tile before it goes.
    FSelected = GroupIndexAfterDelete(FSelected, index);
    return true;
}

// With 3 deleted, 5 becomes 4, 3 becomes -1 and 2 stays 2. An index of -1 stays -1 whichever group
// goes.
std::int32_t GroupIndexAfterDelete(std::int32_t index, std::int32_t deleted)
{
    if (index == deleted)
        return -1;
    return index > deleted ? index - 1 : index;
}

// Fails for a bad index or a name that another tile has, ignoring case. The tile itself is left
// out of the comparison, so changing only the case of its own name works.
bool TCamFiles::Rename(std::int32_t index, const QString& name)
{
    TCamFile* tile = Get(index);
    if (!tile)
        return false;
    for (const TCamFile* other : FGroups)
        if (other != tile && other->GroupName().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    tile->SetGroupName(name);
    return true;
}

// An index past the end changes nothing. A negative one is stored as it stands, and Get then finds
// no tile to press. OnClick is not called.
void TCamFiles::Select(std::int32_t index)
{
    if (index >= Count())
        return;
    FSelected = index;
    if (TCamFile* tile = Get(index))
        tile->SetState(0);
}

// Places the tiles row by row and connects their clicks. At 400 by 120 there is room for 4 columns
// and 3 rows. With 13 tiles the 12 places are too few, so the columns become (13 + 2) / 3 = 5 and
// each tile 80 wide.
void TCamFiles::Layout()
{
    // At least one column, even in a panel narrower than a tile, because the placing below divides
    // by it.
    int columns = std::max(1, width() / TileWidth);
    int tileWidth = TileWidth;
    const int rows = height() / TileHeight;
    // A panel lower than one tile has no full row; the test keeps the normal width then and avoids
    // a division by zero.
    if (rows > 0 && columns * rows < Count()) {
        columns = (Count() + rows - 1) / rows;
        tileWidth = width() / columns;
    }
    for (int i = 0; i < Count(); ++i) {
        TCamFile* tile = FGroups[static_cast<std::size_t>(i)];
        tile->setGeometry((i % columns) * tileWidth, (i / columns) * TileHeight, tileWidth, TileHeight);
        tile->OnClick = [this](TSelectionPanel* sender) { TileClick(sender); };
        tile->SetColors(FUpColor, FDownColor);
    }
    update();
}

// Runs after the tile has changed its own state. Raising the others leaves at most the clicked one
// down; clicking the tile that was down raises it, and FSelected becomes -1.
void TCamFiles::TileClick(TSelectionPanel* sender)
{
    for (TCamFile* tile : FGroups)
        if (tile != sender)
            tile->SetState(1);
    const auto position = std::find(FGroups.begin(), FGroups.end(), sender);
    FSelected = sender->State() == 0 && position != FGroups.end() ? static_cast<std::int32_t>(position - FGroups.begin()) : -1;
    if (auto handler = OnClick)
        handler(sender);
}

// Replaces the list. The built-in groups go in first and so keep indices 0 and 1. The groups that
// ReadCameraGroups returns are shown even when it reports an error, and its error text is passed
// on, empty when there was none.
QString TCamFiles::LoadFromStream(const QByteArray& data)
{
    Clear();
    AddBuiltInGroups();
    TCameraGroupsRead read = ReadCameraGroups(data);
    for (const TCameraGroup& group : read.Groups)
        if (!IsBuiltIn(group.Name))
            CreateTile(group);
    Layout();
    return read.Error;
}

QByteArray TCamFiles::SaveToStream() const
{
    std::vector<TCameraGroup> groups;
    for (const TCamFile* tile : FGroups)
        if (!IsBuiltIn(tile->GroupName()))
            groups.push_back(tile->Group());
    return WriteCameraGroups(groups);
}

// A missing file counts as success and leaves the list as it is, since there may be nothing saved
// yet. False means the file exists but cannot be opened; a damaged one gives a warning and still
// returns true.
bool TCamFiles::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Camera groups file %s cannot be read: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    const QString error = LoadFromStream(file.readAll());
    if (!error.isEmpty())
        qWarning("Camera groups file %s is damaged (%s); groups kept from before the damage: %d", qPrintable(path),
                 qPrintable(error), Count() - 2);
    return true;
}

bool TCamFiles::SaveToFile(const QString& path) const
{
    // A temporary file renamed over the old one: a power loss leaves the old file or the new one.
    QSaveFile file(path);
    // The order matters: commit replaces the old file only after the write has succeeded. Zero
    // bytes written is no failure, as write reports errors with -1. Without a commit QSaveFile
    // discards its temporary file.
    if (file.open(QIODevice::WriteOnly) && file.write(SaveToStream()) >= 0 && file.commit())
        return true;
    qWarning("Camera groups file %s cannot be written: %s", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

void TCamFiles::SetDownColor(const QColor& color)
{
    SetTileColors(FUpColor, color);
}

void TCamFiles::SetUpColor(const QColor& color)
{
    SetTileColors(color, FDownColor);
}

// Both setters come here, each passing the other colour unchanged. The colours are also kept in
// the panel, so that tiles created later get them.
void TCamFiles::SetTileColors(const QColor& up, const QColor& down)
{
    if (up == FUpColor && down == FDownColor)
        return;
    FUpColor = up;
    FDownColor = down;
    for (TCamFile* tile : FGroups)
        tile->SetColors(FUpColor, FDownColor);
}

// Reached by a release on the bare area, as the tiles accept their own mouse events. Handlers can
// tell the two apart by the sender, which is the panel here.
void TCamFiles::mouseReleaseEvent(QMouseEvent*)
{
    if (auto handler = OnClick)
        handler(this);
}

void TCamFiles::resizeEvent(QResizeEvent*)
{
    Layout();
}

// --- TCameraButton ---

TCameraButton::TCameraButton(int number, QWidget* parent)
    : QAbstractButton(parent), FGroupIndex(number), FDisabledColor(ButtonFaceColor())
{
    // The text doubles as the camera number: FollowSystems and ButtonClick read it back with
    // toInt, so it must stay a plain number.
    setText(QString::number(number));
    setCheckable(true);
    setEnabled(false);
    resize(CameraButtonSize, CameraButtonSize);
}

void TCameraButton::SetUpColor(const QColor& color)
{
    Recolor(FUpColor, color);
}

void TCameraButton::SetDownColor(const QColor& color)
{
    Recolor(FDownColor, color);
}

void TCameraButton::SetDisabledColor(const QColor& color)
{
    Recolor(FDisabledColor, color);
}

void TCameraButton::Recolor(QColor& field, const QColor& color)
{
    field = color;
    update();
}

void TCameraButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    // isDown covers the time the button is held, before the release switches its checked state.
    const bool down = isChecked() || isDown();
    DrawEdge(painter, rect, down);
    QColor fill = down ? FDownColor : FUpColor;
    if (down)
        rect.adjust(1, 1, -1, -1);
    // The disabled colour wins over both others, but a checked button keeps its sunken edge.
    if (!isEnabled())
        fill = FDisabledColor;
    painter.fillRect(rect.adjusted(1, 1, -1, -1), fill);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect, Qt::AlignCenter, text());
}

// --- TCamButtonPanel ---

TCamButtonPanel::TCamButtonPanel(QWidget* parent) : TFlatPanel(parent)
{
    // Created in order of number, so that button n stands at index n - 1, which Button relies on.
    for (int number = 1; number <= ButtonCount; ++number) {
        auto* button = new TCameraButton(number, this);
        connect(button, &QAbstractButton::clicked, this, [this, button] { ButtonClick(button); });
        FButtons.push_back(button);
    }
    // The first button sets the cell size of the grid. Both values must be known before Layout,
    // since UpdateColumns divides by the width.
    FButtonWidth = FButtons.front()->width();
    FButtonHeight = FButtons.front()->height();
}

TCameraButton* TCamButtonPanel::Button(int number) const
{
    return number >= 1 && number <= ButtonCount ? FButtons[static_cast<std::size_t>(number - 1)] : nullptr;
}

// Each flag sets its property and a missing flag clears it; an unknown number is ignored. Hiding
// or showing a button moves those behind it, hence the Layout.
void TCamButtonPanel::SetButtonState(int number, std::uint8_t flags)
{
    TCameraButton* button = Button(number);
    if (!button)
        return;
    button->setEnabled(flags & StateEnabled);
    button->setChecked(flags & StateDown);
    button->setHidden(!(flags & StateShown));
    Layout();
}

std::uint8_t TCamButtonPanel::GetButtonState(int number) const
{
    const TCameraButton* button = Button(number);
    if (!button)
        return 0;
    // isHidden looks only at the button's own setting, so StateShown is right even while the panel
    // itself is not on screen.
    return (button->isEnabled() ? StateEnabled : 0) | (button->isChecked() ? StateDown : 0)
        | (button->isHidden() ? 0 : StateShown);
}

// Shows and enables just the buttons whose system is online. A number without a system gives null
// and is treated as offline. The checked state follows the selection separately, so a selected
// system that is offline stays checked while hidden.
void TCamButtonPanel::FollowSystems(TAllSystems& systems)
{
    for (TCameraButton* button : FButtons) {
        const TNSSystem* system = systems.SystemByNumber(button->text().toInt());
        const bool online = system && system->Online();
        button->setEnabled(online);
        button->setHidden(!online);
        button->setChecked(system && systems.Selection().IndexOf(system) >= 0);
    }
    Layout();
}

// setChecked does not emit clicked, so neither ButtonClick nor OnClick runs.
void TCamButtonPanel::ClearDown()
{
    for (TCameraButton* button : FButtons)
        button->setChecked(false);
}

// With an index of its own each button toggles by itself; with the shared index 1 a press releases
// the others. Buttons already down stay so until the next click.
void TCamButtonPanel::SetGrouping(bool independent)
{
    for (int number = 1; number <= ButtonCount; ++number)
        Button(number)->SetGroupIndex(independent ? number : 1);
}

std::int32_t TCamButtonPanel::EnabledCount() const
{
    return static_cast<std::int32_t>(
        std::count_if(FButtons.begin(), FButtons.end(), [](const TCameraButton* button) { return button->isEnabled(); }));
}

void TCamButtonPanel::UpdateColumns()
{
    FColumns = std::max(1, width() / FButtonWidth);
}

// Hidden buttons take no cell, so the shown ones close up. With 10 columns and FTopRow 1, the
// thirteenth shown button (shown = 12) goes to x = 2 * 49 = 98 and y = 0. Rows above the top one
// get a negative y and are cut off by the panel.
void TCamButtonPanel::Layout()
{
    UpdateColumns();
    int shown = 0;
    for (TCameraButton* button : FButtons) {
        if (button->isHidden())
            continue;
        button->move(FButtonWidth * (shown % FColumns), (shown / FColumns - FTopRow) * FButtonHeight);
        ++shown;
    }
}

void TCamButtonPanel::ScrollDown()
{
    UpdateColumns();
    // With 25 enabled buttons in 10 columns the top row can go up to 25 / 10 = 2, the row that
    // holds the last five.
    if (FTopRow < EnabledCount() / FColumns) {
        ++FTopRow;
        Layout();
    }
}

void TCamButtonPanel::ScrollUp()
{
    if (FTopRow > 0) {
        --FTopRow;
        Layout();
    }
}

void TCamButtonPanel::SetDownColor(const QColor& color)
{
    SetButtonColors(FUpColor, color);
}

void TCamButtonPanel::SetUpColor(const QColor& color)
{
    SetButtonColors(color, FDownColor);
}

void TCamButtonPanel::SetButtonColors(const QColor& up, const QColor& down)
{
    if (up == FUpColor && down == FDownColor)
        return;
    FUpColor = up;
    FDownColor = down;
    for (TCameraButton* button : FButtons) {
        button->SetUpColor(up);
        button->SetDownColor(down);
    }
}

// clicked arrives after the button has toggled, so isChecked is already the new state, and a click
// that raises the button releases no others.
void TCamButtonPanel::ButtonClick(TCameraButton* button)
{
    // Buttons sharing a group index behave as one group: pressing one releases the others.
    if (button->isChecked())
        for (TCameraButton* other : FButtons)
            if (other != button && other->GroupIndex() == button->GroupIndex())
                other->setChecked(false);
    // Zero-based, unlike the caption: button 7 stores 6. It is set before the handler runs, so the
    // handler can use it.
    FClicked = button->text().toInt() - 1;
    if (auto handler = OnClick)
        handler(button);
}

void TCamButtonPanel::mouseReleaseEvent(QMouseEvent*)
{
    if (auto handler = OnClick)
        handler(this);
}

void TCamButtonPanel::resizeEvent(QResizeEvent*)
{
    Layout();
}
