/*
 * Checks an on-screen keyboard by clicking its keys and reading back the edited text. Helpers look
 * a key up by its code or caption and click its centre. The tests of layout, typing, caps and
 * length limit show the keyboard without blocking and drive it step by step. The last test goes
 * through the blocking ShowKeyboard call, so its taps are queued beforehand and run inside the
 * dialog's own event loop.
 */
#include "files/FKeyBoard.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Taps.h"
#include "controls/uNewTranBtn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the first key that matches, or null when there is none; TapKey turns that null into a
// test failure.
TKey* KeyWith(const TF_KeyBoard& keyboard, const std::function<bool(const TKey&)>& matches)
{
    for (TKey* key : keyboard.Keys())
        if (matches(*key))
            return key;
    return nullptr;
}

void TapKey(TKey* key)
{
    // An ASSERT leaves only the function it stands in, so the calling test goes on after a key was
    // not found.
    ASSERT_NE(key, nullptr);
    QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
}

void Tap(const TF_KeyBoard& keyboard, int keyCode)
{
    TapKey(KeyWith(keyboard, [keyCode](const TKey& key) { return key.KeyCode() == keyCode; }));
}

// Taps the keys captioned with the characters of text (letters in either case), "space" for blanks.
void Type(const TF_KeyBoard& keyboard, const QString& text)
{
    for (QChar character : text) {
        const QString caption = character == u' ' ? QStringLiteral("space") : QString(character);
        // The case is ignored because Caps changes the captions: with Caps on, "x" finds the key
        // now marked "X" and types a capital.
        TapKey(KeyWith(keyboard, [&caption](const TKey& key) { return key.Text().compare(caption, Qt::CaseInsensitive) == 0; }));
    }
}

struct KeyBoardTest : ::testing::Test {
    std::unique_ptr<TF_KeyBoard> Keyboard;

    // show() does not block, so a test can tap keys and check the text in plain sequence.
    TF_KeyBoard& Open(const QString& text, int maxLength)
    {
        Keyboard = std::make_unique<TF_KeyBoard>(text, "Enter group name", maxLength);
        Keyboard->show();
        return *Keyboard;
    }
    QLineEdit* Edit() const { return Keyboard->findChild<QLineEdit*>("E_GroupName"); }
    QString Text() const { return Keyboard->Text(); }
    TKey* Caps() const
    {
        return KeyWith(*Keyboard, [](const TKey& key) { return key.KeyCode() == KeyCaps; });
    }
    // Collects the captions of one letter in key order. Digits and signs fail the letter test, and
    // words such as "caps" fail the length test.
    QString LetterCaptions() const
    {
        QString captions;
        for (const TKey* key : Keyboard->Keys())
            if (key->Text().size() == 1 && key->Text().front().isLetter())
                captions += key->Text();
        return captions;
    }
};

// One row of square keys. captions and codes run in parallel, so entry i of both describes the
// same key.
struct TRowExpectation {
    int top;
    int left;
    std::vector<QString> captions;
    std::vector<int> codes;
};

TEST_F(KeyBoardTest, KeysStandWhereTheKeyTableSays)
{
    // Keys in a row are 39 wide and touch each other, so only the left edge of the first is
    // listed. The "e" is third in its row and stands at 19 + 39 * 2 = 97, 41 from the top.
    const std::vector<TRowExpectation> evenRows = {
        {2, 3, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"}, {97, 98, 99, 100, 101, 102, 103, 104, 105, 96, 189}},
        {41, 19, {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "[", "]"}, {81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 219, 221}},
        {80, 38, {"a", "s", "d", "f", "g", "h", "j", "k", "l", ";", "'"}, {65, 83, 68, 70, 71, 72, 74, 75, 76, 186, 222}},
        {119, 58, {"z", "x", "c", "v", "b", "n", "m", ",", ".", "/"}, {90, 88, 67, 86, 66, 78, 77, 188, 190, 191}},
    };
    struct TOddKey {
        QString caption;
        int code;
        QRect place;
    };
    const std::vector<TOddKey> oddKeys = {
        {"backspace", 8, {432, 2, 82, 39}}, {"caps", 20, {26, 162, 82, 39}}, {"space", 32, {128, 162, 220, 39}},
        {"<-", 37, {363, 162, 39, 39}},     {"->", 39, {403, 162, 39, 39}},
    };

    const TF_KeyBoard& keyboard = Open("", 10);
    // The four rows hold 11 + 12 + 11 + 10 = 44 keys and the odd ones make 49, so a key missing
    // from the tables would show here.
    ASSERT_EQ(keyboard.Keys().size(), 49u);
    for (const TRowExpectation& row : evenRows)
        for (std::size_t i = 0; i < row.captions.size(); ++i) {
            const TKey* key = KeyWith(keyboard, [&](const TKey& k) { return k.KeyCode() == row.codes[i]; });
            ASSERT_NE(key, nullptr) << row.codes[i];
            EXPECT_EQ(key->Text(), row.captions[i]);
            EXPECT_EQ(key->geometry(), QRect(row.left + 39 * int(i), row.top, 39, 39)) << row.captions[i].toStdString();
            EXPECT_FALSE(key->Grouped());
        }
    for (const TOddKey& odd : oddKeys) {
        const TKey* key = KeyWith(keyboard, [&](const TKey& k) { return k.KeyCode() == odd.code; });
        ASSERT_NE(key, nullptr) << odd.code;
        EXPECT_EQ(key->Text(), odd.caption);
        EXPECT_EQ(key->geometry(), odd.place) << odd.caption.toStdString();
        // Caps is the one grouped key; the rows above are checked to have none.
        EXPECT_EQ(key->Grouped(), odd.code == KeyCaps);
    }
}

TEST_F(KeyBoardTest, EveryPrintingKeyTypesItsCaption)
{
    TF_KeyBoard& keyboard = Open("", 100);
    // Skips the four keys that edit or move. The other 45 are tapped in the order of Keys(), which
    // the expected text follows up to the blank typed by the space key. The limit of 100 leaves
    // room for all of them.
    for (TKey* key : keyboard.Keys())
        if (key->KeyCode() != KeyBackspace && key->KeyCode() != KeyCaps && key->KeyCode() != KeyCursorLeft &&
            key->KeyCode() != KeyCursorRight)
            TapKey(key);
    EXPECT_EQ(Text(), "1234567890-qwertyuiop[]asdfghjkl;'zxcvbnm,./ ");
}

TEST_F(KeyBoardTest, CapsBackspaceAndCursorKeysEditTheWord)
{
    TF_KeyBoard& keyboard = Open("", 10);
    Type(keyboard, "cam");
    Tap(keyboard, KeyCaps);
    EXPECT_TRUE(keyboard.Caps());
    // State 0 goes with Caps on, and 1 with Caps off, as the test of the key's look shows.
    EXPECT_EQ(Caps()->State(), 0);
    EXPECT_EQ(LetterCaptions(), "QWERTYUIOPASDFGHJKLZXCVBNM");
    Type(keyboard, "x");
    // Caps shifts letters only: the cursor key moves without selecting, "-" stays "-".
    Tap(keyboard, KeyCursorLeft);
    Type(keyboard, "-");
    // "camX" was typed, the cursor stepped back over the X, and the dash went in before it.
    EXPECT_EQ(Text(), "cam-X");

    Tap(keyboard, KeyCaps);
    EXPECT_FALSE(keyboard.Caps());
    EXPECT_EQ(LetterCaptions(), "qwertyuiopasdfghjklzxcvbnm");
    // The cursor stands after the dash, so "cam-X" becomes "camX". Two steps left and "1" give
    // "c1amX"; one step right, a blank and "b" give "c1a bmX".
    Tap(keyboard, KeyBackspace);
    Tap(keyboard, KeyCursorLeft);
    Tap(keyboard, KeyCursorLeft);
    Type(keyboard, "1");
    Tap(keyboard, KeyCursorRight);
    Tap(keyboard, KeySpace);
    Type(keyboard, "b");
    EXPECT_EQ(Text(), "c1a bmX");
}

TEST_F(KeyBoardTest, CapsFollowsTheLookOfItsKey)
{
    const TF_KeyBoard& keyboard = Open("", 10);
    // A press on the outermost pixel does not toggle the key, so Caps must not change either.
    QTest::mousePress(Caps(), Qt::LeftButton, {}, QPoint(0, 20));
    // The release lands in the middle of the key, so only the place of the press can keep it from
    // toggling.
    QTest::mouseRelease(Caps(), Qt::LeftButton, {}, Caps()->rect().center());
    EXPECT_EQ(Caps()->State(), 1);
    EXPECT_FALSE(keyboard.Caps());
    Type(keyboard, "q");
    EXPECT_EQ(Text(), "q");
}

TEST_F(KeyBoardTest, AFullEditTakesMoreTextOnlyOverASelection)
{
    // The starting text has 15 characters against a limit of 10, so the edit is full from the
    // outset and takes a key only because the text is selected.
    TF_KeyBoard& keyboard = Open("enter name here", 10);
    Type(keyboard, "s"); // the starting text is selected: the first key replaces it
    EXPECT_EQ(Text(), "s");

    Type(keyboard, "tudio abc");
    EXPECT_EQ(Text(), "studio abc");
    Type(keyboard, "d"); // an 11th key is dropped
    EXPECT_EQ(Text(), "studio abc");
    Tap(keyboard, KeyBackspace); // backspace still works on a full edit
    // Backspace left nine characters, so "x" fits as the tenth and "y" is dropped.
    Type(keyboard, "xy");
    EXPECT_EQ(Text(), "studio abx");

    // Selects "studio" in the full edit. The key replaces the six characters, so the limit does
    // not stop it.
    Edit()->setSelection(0, 6);
    Type(keyboard, "1");
    EXPECT_EQ(Text(), "1 abx");
}

// The object name of a closing button and the result ShowKeyboard must return for it.
struct TCloseCase {
    const char* button;
    int result;
};

class ShowKeyboardTest : public ::testing::TestWithParam<TCloseCase> {};

TEST_P(ShowKeyboardTest, ReturnsTheButtonsResultAndTheEditedText)
{
    const TCloseCase close = GetParam();
    // Queued first because ShowKeyboard does not return until the dialog closes; the timer fires
    // once the dialog's event loop runs.
    QTimer::singleShot(0, [close] {
        auto* keyboard = qobject_cast<TF_KeyBoard*>(QApplication::activeModalWidget());
        ASSERT_NE(keyboard, nullptr);
        // The text opens selected. Moving the cursor drops the selection, so "2" is added at the
        // end and does not replace everything.
        Tap(*keyboard, KeyCursorRight);
        Type(*keyboard, "2");
        Tap(keyboard->findChild<TNewTranBtn*>(close.button));
        if (keyboard->isVisible()) { // never leave the test hanging in the dialog
            ADD_FAILURE() << close.button << " did not close the keyboard";
            keyboard->reject();
        }
    });
    std::string text = "Kamera \xC3\xBC"; // UTF-8 in and out
    // Both buttons run through here, so the edited text is expected back after Cancel as well;
    // only the result tells them apart.
    EXPECT_EQ(ShowKeyboard(text, "Enter group name", 10), close.result);
    // The literal is split because a "2" directly after \xBC would be read as a further digit of
    // the escape.
    EXPECT_EQ(text, "Kamera \xC3\xBC"
                    "2");
}

INSTANTIATE_TEST_SUITE_P(Buttons, ShowKeyboardTest,
                         ::testing::Values(TCloseCase{"But_Ok", KeyboardOk}, TCloseCase{"But_Cancel", KeyboardCancel}));

} // namespace
