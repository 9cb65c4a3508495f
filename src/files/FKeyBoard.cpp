/*
 * Draws a modal keyboard from a static key table and types into one line edit by sending it key
 * events. A released key runs the OnClick set in CreateKeys: caps goes to CapsClick, which sets
 * FCaps and relabels the letters, the others go on to TypeKey. The events built there pass the
 * event filter on the edit, just as those of a real keyboard do, so the length limit stands in one
 * place. FKeys must be filled before LoadSkin colours the keys. The outcome is kept in FResult,
 * which ShowKeyboard hands back once the dialog has ended.
 */
#include "files/FKeyBoard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <array>
#include <utility>

#include "common/uSkins.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"

namespace {

const std::string SkinFolder = "Keyboard";
const QColor KeyFrameColor(54, 54, 54);
const QColor KeyPressedColor(95, 98, 169);
const QColor FormColor(173, 183, 186);
const QColor HeaderColor(48, 48, 48);
constexpr int ClientWidth = 528;
constexpr int ClientHeight = 343;
constexpr int FormBorder = 2;

constexpr int FirstLetter = 65; // "a" .. "z" are 65 .. 90
constexpr int LastLetter = 90;
constexpr int FirstDigit = 96; // "0" .. "9" are 96 .. 105
constexpr int LastDigit = 105;

// A key of the table; it stands 39 pixels right of the key before it unless left is given.
struct TKeyPlace {
    const char* caption;
    int code;
    int width = TKey::DefaultSize;
    // Negative means the key has no place of its own; zero or more is an x position inside Panel4,
    // and the keys after it go on from there.
    int left = -1;
};

struct TKeyRow {
    int top;
    int left;
    std::vector<TKeyPlace> keys;
};

// Built at the first call and shared afterwards; the order here becomes the order of FKeys. In the
// first row "1" stands at 3, "2" at 42, and "backspace", the twelfth key, at 3 + 11 * 39 = 432, so
// its 82 pixels end at 514, inside the 517 of Panel4. The last row gives each key its own left,
// because a step of 39 would put a key on top of the wide one before it.
const std::array<TKeyRow, 5>& KeyRows()
{
    static const std::array<TKeyRow, 5> rows = {{
        {2,
         3,
         {{"1", 97},
          {"2", 98},
          {"3", 99},
          {"4", 100},
          {"5", 101},
          {"6", 102},
          {"7", 103},
          {"8", 104},
          {"9", 105},
          {"0", 96},
          {"-", 189},
          {"backspace", KeyBackspace, 82}}},
        {41,
         19,
         {{"q", 81},
          {"w", 87},
          {"e", 69},
          {"r", 82},
          {"t", 84},
          {"y", 89},
          {"u", 85},
          {"i", 73},
          {"o", 79},
          {"p", 80},
          {"[", 219},
          {"]", 221}}},
        {80,
         38,
         {{"a", 65}, {"s", 83}, {"d", 68}, {"f", 70}, {"g", 71}, {"h", 72}, {"j", 74}, {"k", 75}, {"l", 76}, {";", 186}, {"'", 222}}},
        {119, 58, {{"z", 90}, {"x", 88}, {"c", 67}, {"v", 86}, {"b", 66}, {"n", 78}, {"m", 77}, {",", 188}, {".", 190}, {"/", 191}}},
        {162,
         0,
         {{"caps", KeyCaps, 82, 26}, {"space", KeySpace, 220, 128}, {"<-", KeyCursorLeft, 39, 363}, {"->", KeyCursorRight, 39, 403}}},
    }};
    return rows;
}

bool IsLetter(int keyCode) { return keyCode >= FirstLetter && keyCode <= LastLetter; }

// The character a printing key types (lower case for letters); none for the other keys.
QChar PrintedCharacter(int keyCode)
{
    static const std::array<std::pair<int, char>, 9> punctuation = {
        {{KeySpace, ' '}, {189, '-'}, {219, '['}, {221, ']'}, {186, ';'}, {222, '\''}, {188, ','}, {190, '.'}, {191, '/'}}};
    // Code 67 gives 'a' + 2, which is "c"; code 99 below gives '0' + 3, which is "3".
    if (IsLetter(keyCode))
        return QChar(u'a' + (keyCode - FirstLetter));
    if (keyCode >= FirstDigit && keyCode <= LastDigit)
        return QChar(u'0' + (keyCode - FirstDigit));
    for (const auto& [code, character] : punctuation)
        if (code == keyCode)
            return QLatin1Char(character);
    // A null character. Of the table's keys only backspace, the cursor keys and caps end here, and
    // none of them asks: KeyEventFor deals with the first three itself, and caps is never sent to
    // the edit.
    return {};
}

// The key event a key code stands for. With Caps, letters come in upper case with Shift held;
// every other key types what its caption shows (Shift would turn the cursor keys into selecting).
QKeyEvent KeyEventFor(QEvent::Type type, int keyCode, bool caps)
{
    // These events carry no text, so HandleKey does not count them as inserting and they still
    // work when the edit is full.
    switch (keyCode) {
    case KeyBackspace:
        return QKeyEvent(type, Qt::Key_Backspace, Qt::NoModifier);
    case KeyCursorLeft:
        return QKeyEvent(type, Qt::Key_Left, Qt::NoModifier);
    case KeyCursorRight:
        return QKeyEvent(type, Qt::Key_Right, Qt::NoModifier);
    default:
        break;
    }
    const QChar character = PrintedCharacter(keyCode);
    // Code 81 with Caps gives the text "Q" with Shift, without Caps the text "q" and no modifier;
    // the Qt key is Key_Q both times. Code 97 types "1" either way.
    const bool shifted = caps && IsLetter(keyCode);
    const QChar typed = shifted ? character.toUpper() : character;
    // Qt's codes of printable keys are those of their (upper case) characters.
    return QKeyEvent(type, character.toUpper().unicode(), shifted ? Qt::ShiftModifier : Qt::NoModifier, QString(typed));
}

QString CaptionFor(const TKey& key, bool caps) { return caps ? key.Text().toUpper() : key.Text().toLower(); }

TFlatPanel* ColouredPanel(QWidget* parent, const char* name, const QRect& place, const QColor& color)
{
    auto* panel = Placed<TFlatPanel>(parent, name, place);
    panel->SetColor(color);
    return panel;
}

} // namespace

// --- TKey ---

TKey::TKey(const QString& text, int keyCode, QWidget* parent) : TSelectionPanel(parent), FText(text), FKeyCode(keyCode)
{
    resize(DefaultSize, DefaultSize);
    SetGrouped(false);
}

void TKey::SetText(const QString& text)
{
    FText = text;
    update();
}

void TKey::SetColor(const QColor& color)
{
    FColor = color;
    update();
}

void TKey::SetFontColor(const QColor& color)
{
    FFontColor = color;
    update();
}

// State 0 is the down look, set by the toggle in TSelectionPanel::mouseReleaseEvent. The frame,
// the edge and the face are nested one pixel apart, so a key 39 pixels wide has a face of 35.
void TKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A one-pixel pen draws the right and bottom lines of a rectangle just outside it, hence the
    // rectangle one pixel smaller.
    painter.setPen(KeyFrameColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect face = rect().adjusted(1, 1, -1, -1);
    const bool down = State() == 0;
    if (down)
        Frame3D(painter, face, ButtonShadowColor(), ButtonHighlightColor()); // sunken
    else
        Frame3D(painter, face, ButtonHighlightColor(), ButtonShadowColor()); // raised
    painter.fillRect(face.adjusted(1, 1, -1, -1), down ? KeyPressedColor : FColor);

    painter.setPen(down ? QColor(Qt::black) : FFontColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, FText);
}

// --- TF_KeyBoard ---

TF_KeyBoard::TF_KeyBoard(const QString& text, const QString& prompt, int maxLength, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FMaxLength(maxLength)
{
    setObjectName("F_KeyBoard");
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PanelFont(16, true));
    setAutoFillBackground(true);
    SetPaletteColor(this, QPalette::Window, FormColor);
    SetPaletteColor(this, QPalette::WindowText, Qt::white);

    P_Header = ColouredPanel(this, "P_Header", QRect(FormBorder, FormBorder, ClientWidth - 2 * FormBorder, 32), HeaderColor);
    Header = Placed<QLabel>(P_Header, "Header", P_Header->rect().adjusted(10, 0, -10, 0));
    Header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Header->setText(prompt);

    E_GroupName = Placed<QLineEdit>(this, "E_GroupName", QRect(14, 44, ClientWidth - 28, 34));
    E_GroupName->setFont(PanelFont(20, false));
    E_GroupName->setText(text);
    E_GroupName->selectAll();
    // The limit is applied here, key by key. The starting text set above does not pass the filter,
    // so it is shown whole even when it is longer than FMaxLength.
    E_GroupName->installEventFilter(this);
    E_GroupName->setFocus();

    Panel4 = Placed<TFlatPanel>(this, "Panel4", QRect(6, 86, 517, 204));
    Panel4->setFont(PanelFont(13, true));
    CreateKeys();

    // The top is 343 - 2 - 43 = 298. But_Ok starts at 528 - 14 - 148 - 10 = 356 and But_Cancel at
    // 440, which leaves 10 pixels between two buttons 74 wide.
    const int buttonTop = ClientHeight - FormBorder - 43;
    But_Help = DialogButton(this, "But_Help", 14, buttonTop);
    But_Ok = DialogButton(this, "But_Ok", ClientWidth - 14 - 2 * 74 - 10, buttonTop);
    But_Cancel = DialogButton(this, "But_Cancel", ClientWidth - 14 - 74, buttonTop);
    But_Ok->OnClick = [this](TNewTranBtn*) { But_OkClick(); };
    But_Cancel->OnClick = [this](TNewTranBtn*) { But_CancelClick(); };
    // Comes after CreateKeys and the buttons, since it uses FKeys and the three button pointers.
    LoadSkin();

    // Without a primary screen the dialog stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Turns the key table into TKey children of Panel4, which owns them; FKeys only refers to them.
void TF_KeyBoard::CreateKeys()
{
    for (const TKeyRow& row : KeyRows()) {
        int left = row.left;
        for (const TKeyPlace& place : row.keys) {
            if (place.left >= 0)
                left = place.left;
            auto* key = new TKey(QString::fromLatin1(place.caption), place.code, Panel4);
            key->setGeometry(left, row.top, place.width, TKey::DefaultSize);
            if (place.code == KeyCaps) {
                // Grouped, so a release has already switched the state between 0 and 1 when
                // OnClick runs; CapsClick depends on that order.
                key->SetGrouped(true);
                key->OnClick = [this](TSelectionPanel* sender) { CapsClick(*static_cast<TKey*>(sender)); };
            } else {
                key->OnClick = [this](TSelectionPanel* sender) { KeyClick(*static_cast<TKey*>(sender)); };
            }
            FKeys.push_back(key);
            // The step is the default size, not the width of the key just placed, so a key that
            // follows a wider one needs a left of its own in the table.
            left += TKey::DefaultSize;
        }
    }
}

// Each colour is optional: when ReadSkinColor returns false, the colour set earlier stays.
void TF_KeyBoard::LoadSkin()
{
    TColor color;
    if (ReadSkinColor(color, SkinFolder, "Form", "Background")) {
        SetPaletteColor(this, QPalette::Window, ToQColor(color));
    }
    if (ReadSkinColor(color, SkinFolder, "Header", "Background"))
        P_Header->SetColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Keys", "Background"))
        for (TKey* key : FKeys)
            key->SetColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Keys", "ForeGround"))
        for (TKey* key : FKeys)
            key->SetFontColor(ToQColor(color));
    SetButtonPicture(But_Help, SkinFolder, "Button Help.gif");
    SetButtonPicture(But_Ok, SkinFolder, "Button Ok.gif");
    SetButtonPicture(But_Cancel, SkinFolder, "Button Cancel.gif");
}

QString TF_KeyBoard::Text() const { return E_GroupName->text(); }

void TF_KeyBoard::KeyClick(const TKey& key) { TypeKey(key.KeyCode()); }

void TF_KeyBoard::CapsClick(const TKey& key)
{
    // Follows the key's look: a press that began on its outermost pixels leaves both unchanged.
    FCaps = key.State() == 0;
    // Only letters change with Caps in KeyEventFor, so only their captions are rewritten.
    for (TKey* letter : FKeys)
        if (IsLetter(letter->KeyCode()))
            letter->SetText(CaptionFor(*letter, FCaps));
}

// Focus goes back to the edit first, so that its cursor and selection stay in use. sendEvent
// delivers at once, which is why the events can live on the stack, and it runs the event filter,
// so a full edit drops the press.
void TF_KeyBoard::TypeKey(int keyCode)
{
    E_GroupName->setFocus();
    QKeyEvent press = KeyEventFor(QEvent::KeyPress, keyCode, FCaps);
    QCoreApplication::sendEvent(E_GroupName, &press);
    QKeyEvent release = KeyEventFor(QEvent::KeyRelease, keyCode, FCaps);
    QCoreApplication::sendEvent(E_GroupName, &release);
}

bool TF_KeyBoard::HandleKey(const QKeyEvent& event) const
{
    // Paste is asked for separately because Ctrl+V carries no printable text.
    const bool inserts = (!event.text().isEmpty() && event.text().front().isPrint()) || event.matches(QKeySequence::Paste);
    // With a limit of 8 and 8 characters in the edit, "a" is dropped but backspace passes. A
    // selection lets "a" through, since it replaces the selected text.
    return !inserts || E_GroupName->text().size() < FMaxLength || E_GroupName->hasSelectedText();
}

// Returning true swallows the event, hence the negated answer of HandleKey. Key releases and
// events of other objects take the normal path.
bool TF_KeyBoard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == E_GroupName && event->type() == QEvent::KeyPress)
        return !HandleKey(*static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TF_KeyBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, FormBorder));
    // A pen two pixels wide is centred on its line; one pixel in from the edge it covers exactly
    // the FormBorder pixels that the header leaves free.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TF_KeyBoard::But_OkClick()
{
    // Set before accept, which ends exec. Closing in another way, such as with Escape, leaves the
    // starting value KeyboardCancel.
    FResult = KeyboardOk;
    accept();
}

void TF_KeyBoard::But_CancelClick()
{
    FResult = KeyboardCancel;
    reject();
}

int ShowKeyboard(std::string& text, const std::string& prompt, int maxLength)
{
    TF_KeyBoard keyboard(QString::fromStdString(text), QString::fromStdString(prompt), maxLength);
    keyboard.exec();
    // The edit belongs to the dialog, so its text is copied out before keyboard goes out of scope.
    text = keyboard.Text().toStdString();
    return keyboard.Result();
}
