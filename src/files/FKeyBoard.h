#pragma once
// The on-screen keyboard: the panel has no physical keyboard, so names and comments are typed on
// 49 touch keys into one edit line. Each key is typed into the edit as a key event, so the length
// limit holds for touch keys and a plugged-in keyboard alike.

#include <QColor>
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "files/uCameraButtons.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class TFlatPanel;
class TNewTranBtn;

// One key: its caption and the key code it types. Only the "caps" key is grouped, so only it
// toggles between down and up; every other key keeps the up look.
class TKey : public TSelectionPanel {
    Q_OBJECT
public:
    static constexpr int DefaultSize = 39;

    TKey(const QString& text, int keyCode, QWidget* parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& text);
    int KeyCode() const { return FKeyCode; }
    void SetColor(const QColor& color);
    void SetFontColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    int FKeyCode;
    QColor FColor{105, 105, 105};
    QColor FFontColor{Qt::white};
};

// Key codes of the keys that do more than print their caption.
enum TKeyCode : int {
    KeyBackspace = 8,
    KeyCaps = 20,
    KeySpace = 32,
    KeyCursorLeft = 37,
    KeyCursorRight = 39,
};

enum TKeyboardResult : int {
    KeyboardOk = 1,
    KeyboardCancel = 2,
};

class TF_KeyBoard : public QDialog {
    Q_OBJECT
public:
    // The edit starts with text, all of it selected, so that the first key replaces it.
    TF_KeyBoard(const QString& text, const QString& prompt, int maxLength, QWidget* parent = nullptr);

    QString Text() const;
    int Result() const { return FResult; }
    bool Caps() const { return FCaps; }
    const std::vector<TKey*>& Keys() const { return FKeys; }

    void But_OkClick();
    void But_CancelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateKeys();
    void LoadSkin();
    void KeyClick(const TKey& key);
    void CapsClick(const TKey& key);
    // Sends the key code to the edit as a key press and release.
    void TypeKey(int keyCode);
    // False when the key must be dropped: a full edit with nothing selected takes no more text.
    bool HandleKey(const QKeyEvent& event) const;

    int FMaxLength;
    bool FCaps = false;
    int FResult = KeyboardCancel;
    std::vector<TKey*> FKeys; // children of Panel4, in the order of the key table
    TFlatPanel* P_Header;
    QLabel* Header;
    QLineEdit* E_GroupName;
    TFlatPanel* Panel4;
    TNewTranBtn* But_Help;
    TNewTranBtn* But_Ok;
    TNewTranBtn* But_Cancel;
};

// Shows the keyboard with prompt as its header and text (UTF-8) in the edit. Afterwards text is the
// edit's text however the keyboard was closed, so callers use it only on KeyboardOk. A starting
// text longer than maxLength comes back as it stands unless the operator shortened it.
int ShowKeyboard(std::string& text, const std::string& prompt, int maxLength);
