/*
 * Builds a frameless modal message box from panels at fixed positions and waits in it until the
 * user closes it. ShowNotification creates the dialog on the stack, fills in the text, applies the
 * kind and then runs exec(). The constructor has to create the child widgets first, because
 * SetText, SetKind and LoadSkin write straight to them. The button handlers store the answer in
 * FResult and close the window, and ShowNotification reads it from there, not from the return
 * value of exec().
 */
#include "controls/FNotification.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <array>

#include "common/uSkins.h"
#include "common/uSystemHelpers.h"
#include "controls/uNewTranBtn.h"
#include "controls/uVisuals.h"

namespace {

constexpr const char* SkinFolder = "Notification";
const QColor FormColor(48, 48, 48);
const QColor PanelColor(173, 183, 186);
constexpr int ClientWidth = 318;
constexpr int ClientHeight = 223;
constexpr int FormBorder = 2;

struct TKindPictures {
    const char* skinHeader;
    const char* skinIcon;
    const char* resourceHeader;
    const char* resourceIcon;
};

// Indexed by the TNotificationKind value, so the rows must stay in the order of that enum.
const std::array<TKindPictures, 4> KindPictures = {{
    {"Header Error.gif", "Icon Error.gif", "HEADER_ERROR", "ICON_ERROR"},
    {"Header Confirmation.gif", "Icon Confirmation.gif", "HEADER_CONFIRMATION", "ICON_CONFIRMATION"},
    {"Header Notification.gif", "Icon Notification.gif", "HEADER_NOTIFICATION", "ICON_NOTIFICATION"},
    {"Header Warning.gif", "Icon Warning.gif", "HEADER_WARNING", "ICON_WARNING"},
}};

TFlatPanel* ColouredPanel(QWidget* parent, const char* name, const QRect& geometry, const QColor& color)
{
    auto* panel = Named(new TFlatPanel(parent), name);
    panel->setGeometry(geometry);
    panel->SetColor(color);
    return panel;
}

TNewTranBtn* DialogButton(QWidget* parent, const char* name, int left)
{
    auto* button = Named(new TNewTranBtn(parent), name);
    button->setGeometry(left, 10, 74, 37);
    button->SetRepeating(false);
    return button;
}

} // namespace

TF_Notification::TF_Notification(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("F_Notification");
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PanelFont(13, true));
    setAutoFillBackground(true);
    SetPaletteColor(this, QPalette::Window, FormColor);

    const int inner = ClientWidth - 2 * FormBorder;
    // With these sizes the header takes rows 2 to 32, Panel1 33 to 58, the text panel 59 to 164,
    // Shape1 165 and 166, and the button bar 167 to 220, which leaves the 2-pixel border at the
    // bottom of the 223 rows.
    const int bottomBar = ClientHeight - FormBorder - 54;
    const int textTop = FormBorder + 31 + 26;
    Header = Named(new TBorder(this), "Header");
    Header->setGeometry(FormBorder, FormBorder, inner, 31);
    HeaderIcon = Named(new QLabel(Header), "HeaderIcon");
    HeaderIcon->setGeometry(290, -1, 25, 31);
    HeaderIcon->setAlignment(Qt::AlignCenter);
    Panel1 = ColouredPanel(this, "Panel1", QRect(FormBorder, FormBorder + 31, inner, 26), PanelColor);
    Panel3 = ColouredPanel(this, "Panel3", QRect(FormBorder, textTop, inner, bottomBar - 2 - textTop), PanelColor);
    L_Text = Named(new QLabel(Panel3), "L_Text");
    // Panel3 needs its geometry before this, since the label takes over its height.
    L_Text->setGeometry(inner - 303, 0, 303, Panel3->height());
    L_Text->setWordWrap(true);
    L_Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Shape1 = ColouredPanel(this, "Shape1", QRect(FormBorder, bottomBar - 2, inner, 2), FormColor);
    Panel2 = ColouredPanel(this, "Panel2", QRect(FormBorder, bottomBar, inner, 54), PanelColor);
    But_Ok = DialogButton(Panel2, "But_Ok", 137);
    But_Ok->OnClick = [this](TNewTranBtn*) { But_OkClick(); };
    But_Cancel = DialogButton(Panel2, "But_Cancel", 224);
    But_Cancel->OnClick = [this](TNewTranBtn*) { But_CancelClick(); };
    But_Cancel->hide();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TF_Notification::SetText(const QString& text)
{
    L_Text->setText(DisplayLineBreaks(text));
}

void TF_Notification::SetKind(int kind)
{
    But_Cancel->setVisible(kind == NotifyConfirmation);
    LoadSkin(kind);
}

void TF_Notification::LoadSkin(int kind)
{
    // A kind outside the table is pulled to the nearest end: 7 gives the warning row, -1 the error
    // row.
    const TKindPictures& pictures = KindPictures.at(std::clamp(kind, 0, int(KindPictures.size()) - 1));
    QImage header;
    QImage icon;
    const bool skinned = LoadSkinPicture(header, SkinFolder, pictures.skinHeader) &&
                         LoadSkinPicture(icon, SkinFolder, pictures.skinIcon);
    // Header and icon are replaced as a pair: if the skin lacks either one, both come from the
    // resources, so the two styles never mix.
    if (!skinned) {
        header = LoadResourceGif(pictures.resourceHeader);
        icon = LoadResourceGif(pictures.resourceIcon);
    }
    Header->SetBackGround(header);
    HeaderIcon->setPixmap(QPixmap::fromImage(icon));

    TColor color;
    // A colour the skin does not supply keeps its present value.
    if (ReadSkinColor(color, SkinFolder, "Form", "Background"))
        SetBackground(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Form", "Font")) {
        SetPaletteColor(L_Text, QPalette::WindowText, ToQColor(color));
    }
    But_Ok->SetPicture(LoadSkinPicture(SkinFolder, "Button Ok.gif"));
    But_Cancel->SetPicture(LoadSkinPicture(SkinFolder, "Button Cancel.gif"));
}

void TF_Notification::SetBackground(const QColor& color)
{
    // Shape1 and the window itself are left out, so the dividing line and the border keep
    // FormColor under a skin.
    for (TFlatPanel* panel : {Panel1, Panel2, Panel3})
        panel->SetColor(color);
}

void TF_Notification::But_OkClick()
{
    // Only this handler stores 1; FResult starts at 2, so a dialog closed without any button
    // counts as cancelled.
    FResult = 1;
    close();
}

void TF_Notification::But_CancelClick()
{
    FResult = 2;
    close();
}

int ShowNotification(int kind, const QString& text)
{
    TF_Notification dialog;
    dialog.SetText(text);
    dialog.SetKind(kind);
    dialog.exec();
    return dialog.Result();
}

QString DisplayLineBreaks(QString text)
{
    // The pairs have to go first: "a\r\nb\rc" becomes "a\nb\nc", while replacing the single
    // returns first would turn the pair into two line breaks.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
