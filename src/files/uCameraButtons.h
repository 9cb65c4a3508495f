#pragma once
// The touch controls of the camera selection: the 99 numbered camera buttons (TCamButtonPanel),
// the row of named camera-group tiles (TCamFiles, which also keeps the groups file) and the
// toggle tile TSelectionPanel that the group tiles and the keyboard keys derive from. None of them
// reads the skin: the pages set their colours and fonts.
//
// TSelectionPanel here is a tile of its own, unrelated to uSelectionPanels::TSelectionPanel.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "controls/uSpecialPanels.h"
#include "files/uCameraGroupsFile.h"

class TAllSystems;

// A tile with a toggle state: 0 down (selected), 1 up, 2 up after a release outside.
class TSelectionPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSelectionPanel(QWidget* parent = nullptr);

    std::uint8_t State() const { return FState; }
    void SetState(std::uint8_t state); // repaints when the state changes
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool grouped) { FGrouped = grouped; }

    // Raised at every mouse release, after OnMouseUp, whether or not the press began inside.
    std::function<void(TSelectionPanel* sender)> OnClick;
    std::function<void(TSelectionPanel* sender, const QPoint& point)> OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Strictly inside: a press on the outermost pixels does not count.
    bool StrictlyInside(const QPoint& point) const;

    bool FGrouped = true;
    bool FMouseInside = false;
    bool FPressed = false;
    std::uint8_t FState = 1;
};

// One camera group as a 100 x 40 tile captioned with the group's name.
class TCamFile : public TSelectionPanel {
    Q_OBJECT
public:
    explicit TCamFile(QWidget* parent = nullptr);

    const QString& GroupName() const { return FGroupName; }
    void SetGroupName(const QString& name);
    const std::vector<std::uint8_t>& Members() const { return FMembers; }
    void SetMembers(std::vector<std::uint8_t> members) { FMembers = std::move(members); }
    QColor UpColor() const { return FUpColor; }
    QColor DownColor() const { return FDownColor; }
    void SetColors(const QColor& up, const QColor& down);

    TCameraGroup Group() const { return {FGroupName, FMembers}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FUpColor{225, 225, 225};
    QColor FDownColor{95, 98, 169};
    std::vector<std::uint8_t> FMembers;
    QString FGroupName;
};

// The camera groups and their tiles. Entries 0 and 1 are the built-in groups, never stored.
class TCamFiles : public TFlatPanel {
    Q_OBJECT
public:
    static const QString AllAvailable; // "All available"
    static const QString ContSearch;   // "Cont. Search"

    explicit TCamFiles(QWidget* parent = nullptr);

    // The new group's index, or -1 when the name (compared without case) exists already.
    std::int32_t AddGroup(const QString& name, const std::vector<std::uint8_t>& members);
    void AddBuiltInGroups();
    void Clear();
    std::int32_t Count() const { return static_cast<std::int32_t>(FGroups.size()); }
    TCamFile* Get(std::int32_t index) const;
    // The selection follows: a group after the deleted one moves down, the deleted one is unselected.
    bool Delete(std::int32_t index);
    // False for an index outside the list or a name another group has already.
    bool Rename(std::int32_t index, const QString& name);
    std::int32_t Selected() const { return FSelected; }
    void Select(std::int32_t index);
    // Tiles of 100 x 40 in rows; a panel too small for all of them narrows them into more columns.
    void Layout();

    // A missing file changes nothing. A damaged one keeps the groups before the damage and is
    // reported. False when the file exists but cannot be read.
    bool LoadFromFile(const QString& path);
    // Replaces the file atomically; false (the old file intact) when it cannot be written.
    bool SaveToFile(const QString& path) const;
    // Clear, the built-in groups, then the groups in the data; the fault text, empty when none.
    QString LoadFromStream(const QByteArray& data);
    QByteArray SaveToStream() const;

    void SetDownColor(const QColor& color);
    void SetUpColor(const QColor& color);

    // Sender: the tapped tile, or the panel for a tap on the free area.
    std::function<void(QWidget* sender)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TCamFile* CreateTile(const TCameraGroup& group);
    // Stores the colours and copies them to every tile when either changed.
    void SetTileColors(const QColor& up, const QColor& down);
    void TileClick(TSelectionPanel* sender);

    std::int32_t FSelected = -1;
    std::vector<TCamFile*> FGroups; // children of the panel, deleted with it
    QColor FDownColor{45, 66, 72};
    QColor FUpColor{71, 104, 114};
};

// Where the group at index stands after the group at deleted is gone: one place lower when it
// stood behind it, -1 when it was the deleted one (and -1 stays -1).
std::int32_t GroupIndexAfterDelete(std::int32_t index, std::int32_t deleted);

// One numbered camera button, 49 x 49: a flat toggle that is disabled at creation.
class TCameraButton : public QAbstractButton {
    Q_OBJECT
public:
    TCameraButton(int number, QWidget* parent);

    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index) { FGroupIndex = index; }
    QColor UpColor() const { return FUpColor; }
    void SetUpColor(const QColor& color);
    QColor DownColor() const { return FDownColor; }
    void SetDownColor(const QColor& color);
    QColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Recolor(QColor& field, const QColor& color);

    int FGroupIndex;
    QColor FUpColor{71, 104, 114};
    QColor FDownColor{45, 66, 72};
    QColor FDisabledColor;
};

// The 99 camera buttons in rows, scrolled by whole rows.
class TCamButtonPanel : public TFlatPanel {
    Q_OBJECT
public:
    static constexpr int ButtonCount = 99;
    enum : std::uint8_t { StateEnabled = 1, StateDown = 2, StateShown = 4 };

    explicit TCamButtonPanel(QWidget* parent = nullptr);

    TCameraButton* Button(int number) const; // none outside 1-99
    // Bits StateEnabled, StateDown, StateShown; lays the panel out again. Ignored outside 1-99.
    void SetButtonState(int number, std::uint8_t flags);
    std::uint8_t GetButtonState(int number) const; // 0 outside 1-99
    // Every on-line system's button enabled and shown, every other one disabled and hidden; the
    // buttons of selected systems down, all others up.
    void FollowSystems(TAllSystems& systems);
    void ClearDown();
    // True: every button toggles on its own; false: pressing one releases the others.
    void SetGrouping(bool independent);
    std::int32_t EnabledCount() const;
    void Layout();
    virtual void ScrollDown();
    virtual void ScrollUp();
    void SetDownColor(const QColor& color);
    void SetUpColor(const QColor& color);

    std::int32_t Clicked() const { return FClicked; } // position of the last tapped button, -1 none
    std::int32_t Columns() const { return FColumns; }
    std::int32_t TopRow() const { return FTopRow; }

    // Sender: the tapped button, or the panel for a tap on the free area.
    std::function<void(QWidget* sender)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonClick(TCameraButton* button);
    // Stores the colours and copies them to every button when either changed.
    void SetButtonColors(const QColor& up, const QColor& down);
    void UpdateColumns();

    std::vector<TCameraButton*> FButtons; // position n - 1 holds button n
    std::int32_t FClicked = -1;
    std::int32_t FColumns = 1;
    std::int32_t FTopRow = 0;
    std::int32_t FButtonWidth;
    std::int32_t FButtonHeight;
    QColor FDownColor{45, 66, 72}; // the buttons start with the same colours
    QColor FUpColor{71, 104, 114};
};
