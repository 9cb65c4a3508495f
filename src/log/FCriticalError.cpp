/*
 * Shows log lines and an explanatory text in a modal dialog, from which the log can be copied to
 * removable drives or cleared. The constructor creates and places the controls, then FormCreate
 * loads the pictures and positions the buttons by their sizes. ShowForm fills in the texts before
 * it starts the dialog's event loop. Saving ends the dialog only on success, cancelling ends it at
 * once, and clearing leaves it open.
 */
#include "log/FCriticalError.h"

#include "common/uSkins.h"
#include "controls/FNotification.h"
#include "controls/uNewTranBtn.h"
#include "controls/uVisuals.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

const QColor FormColor(0xAD, 0xB7, 0xBA);
constexpr int FormWidth = 462;
constexpr int FormHeight = 408;
// Leaves a 48 pixel strip on the left for the scroll buttons; the right edge, 48 + 402 = 450,
// keeps 12 pixels free in the 462 wide form.
constexpr QRect MemoArea(48, 56, 402, 160);
constexpr int ButtonTop = 361;

const QString SaveFailedText = QStringLiteral(
    "The file could not be saved to your usb memorystick.\r"
    "Please check your memorystick and try again.");

QLabel* RedLabel(QWidget* parent, const char* name, const QString& caption)
{
    QLabel* label = Named(new QLabel(caption, parent), name);
    SetPaletteColor(label, QPalette::WindowText, Qt::red);
    return label;
}

// The click handler keeps a plain pointer to the form. Here the form is also the button's parent,
// so the button does not outlive it.
TNewTranBtn* PictureButton(QWidget* parent, const char* name, void (TF_CriticalError::*click)(),
                           TF_CriticalError* form)
{
    TNewTranBtn* button = Named(new TNewTranBtn(parent), name);
    button->OnClick = [form, click](TNewTranBtn*) { (form->*click)(); };
    return button;
}

} // namespace

// HeaderIcon is created inside Header, and members are initialised in declaration order, so Header
// must stay declared before it.
TF_CriticalError::TF_CriticalError(QWidget* parent)
    : TErrorForm(parent)
    , Header(Named(new TBorder(this), "Header"))
    , HeaderIcon(Named(new QLabel(Header), "HeaderIcon"))
    , Label2(RedLabel(this, "Label2", QStringLiteral("history:")))
    , Memo1(Named(new QPlainTextEdit(this), "Memo1"))
    , L_Text(Named(new QLabel(QStringLiteral("Errorlog"), this), "L_Text"))
    , Label1(RedLabel(this, "Label1", QString()))
    , ScrollUp(PictureButton(this, "ScrollUp", &TF_CriticalError::ScrollUpClick, this))
    , ScrollDown(PictureButton(this, "ScrollDown", &TF_CriticalError::ScrollDownClick, this))
    , But_ClearLog(PictureButton(this, "But_ClearLog", &TF_CriticalError::But_ClearLogClick, this))
    , But_Save(PictureButton(this, "But_Save", &TF_CriticalError::But_SaveClick, this))
    , But_Cancel(PictureButton(this, "But_Cancel", &TF_CriticalError::But_CancelClick, this))
{
    setWindowTitle(QStringLiteral("CriticalError"));
    setFixedSize(FormWidth, FormHeight);
    SetPaletteColor(this, QPalette::Window, FormColor);
    setAutoFillBackground(true);

    Header->setGeometry(0, 0, FormWidth, 31);
    HeaderIcon->setGeometry(FormWidth - 28, -1, 25, 31);
    HeaderIcon->setAlignment(Qt::AlignCenter);
    Label2->setGeometry(MemoArea.left(), 38, 100, 16);
    Memo1->setGeometry(MemoArea);
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long messages wrap
    L_Text->setGeometry(12, 224, FormWidth - 24, 100);
    L_Text->setWordWrap(true);
    L_Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Text->setFont(PanelFont(13));
    Label1->setGeometry(12, 328, FormWidth - 24, 16);
    // Comes last because it works on controls created and laid out above.
    FormCreate();
}

void TF_CriticalError::FormCreate()
{
    Header->SetBackGround(LoadSkinPicture("Notification", "Header Error.gif"));
    HeaderIcon->setPixmap(QPixmap::fromImage(LoadSkinPicture("Notification", "Icon Error.gif")));
    ScrollUp->SetPicture(LoadSkinPicture("Function Selection", "Scroll Up.gif"));
    ScrollDown->SetPicture(LoadSkinPicture("Function Selection", "Scroll Down.gif"));
    But_ClearLog->SetPicture(LoadSkinPicture("Filedialog", "Button Delete.gif"));
    But_Save->SetPicture(LoadSkinPicture("Function Selection", "Button Save.gif"));
    But_Cancel->SetPicture(LoadSkinPicture("Notification", "Button Cancel.gif"));

    // The buttons take the size of their pictures; place them by it.
    const int scrollLeft = (MemoArea.left() - ScrollUp->width()) / 2;
    // Centred in the strip beside the memo: a picture 24 pixels wide lands at (48 - 24) / 2 = 12.
    ScrollUp->move(scrollLeft, MemoArea.top());
    // QRect's bottom() is the last row inside, 56 + 160 - 1 = 215, so 1 is added to align the
    // lower edges. A button 30 pixels high starts at 216 - 30 = 186.
    ScrollDown->move(scrollLeft, MemoArea.bottom() + 1 - ScrollDown->height());
    But_ClearLog->move(12, ButtonTop);
    But_Save->move((FormWidth - But_Save->width()) / 2, ButtonTop);
    But_Cancel->move(FormWidth - 12 - But_Cancel->width(), ButtonTop);
}

// Blocks until the dialog is accepted or rejected; the caller does not learn which.
void TF_CriticalError::ShowForm(const QStringList& lines, const QString& text)
{
    Fill(lines, text);
    exec();
}

void TF_CriticalError::Fill(const QStringList& lines, const QString& text)
{
    // Drops the lines of an earlier call, so a form shown again lists just the new ones.
    Memo1->clear();
    for (const QString& line : lines)
        Memo1->appendPlainText(DisplayLineBreaks(line));
    L_Text->setText(DisplayLineBreaks(text));
}

void TF_CriticalError::ScrollUpClick()
{
    // Moves one single step per click; the scroll bar keeps within its range, so a click at the
    // top changes nothing.
    Memo1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void TF_CriticalError::ScrollDownClick()
{
    Memo1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// Returns true once the copy has succeeded. On failure the user is notified first, and false tells
// the caller to keep the form open.
bool TF_CriticalError::SaveLogToUsb()
{
    if (CopyLogToRemovableDrives())
        return true;
    ShowNotification(NotifyError, SaveFailedText);
    return false;
}

void TF_CriticalError::But_SaveClick()
{
    // After a failed copy the form stays, so the user can change the stick and press the button
    // again.
    if (SaveLogToUsb())
        accept();
}

void TF_CriticalError::But_CancelClick()
{
    reject();
}

void TF_CriticalError::But_ClearLogClick()
{
    // Clears the stored log as well as the view; the text in L_Text remains.
    ClearLog();
    Memo1->clear();
}
