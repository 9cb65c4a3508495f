#pragma once
// The one modal message dialog of the panel: errors, confirmations (the only kind with a Cancel
// button), notifications and warnings, each with its own skinned header and icon.

#include <QDialog>

class QLabel;
class TBorder;
class TFlatPanel;
class TNewTranBtn;

enum TNotificationKind : int {
    NotifyError = 0,
    NotifyConfirmation = 1,
    NotifyNotification = 2,
    NotifyWarning = 3,
};

// Shows text in a dialog of the given kind and waits for it to close: 1 when OK was pressed,
// 2 for Cancel or any other way of closing.
int ShowNotification(int kind, const QString& text);

// The panel's texts break lines with carriage returns (alone or before a line feed); the labels
// break them at line feeds only.
QString DisplayLineBreaks(QString text);

class TF_Notification : public QDialog {
    Q_OBJECT
public:
    explicit TF_Notification(QWidget* parent = nullptr);

    // Shows the Cancel button for a confirmation and loads the kind's header, icon and colours.
    void SetKind(int kind);
    void SetText(const QString& text);
    int Result() const { return FResult; }

    void But_OkClick();
    void But_CancelClick();

private:
    void LoadSkin(int kind);
    void SetBackground(const QColor& color);

    int FResult = 2;
    TBorder* Header;
    QLabel* HeaderIcon;
    TFlatPanel* Panel1;
    TFlatPanel* Panel3;
    QLabel* L_Text;
    TFlatPanel* Shape1;
    TFlatPanel* Panel2;
    TNewTranBtn* But_Ok;
    TNewTranBtn* But_Cancel;
};
