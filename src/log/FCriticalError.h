#pragma once
// The critical error form: the logged history, an explanation, and buttons to copy the log to a
// USB stick, to clear it, or to close the form.

#include "log/uErrorLog.h"

class QLabel;
class QPlainTextEdit;
class TBorder;
class TNewTranBtn;

class TF_CriticalError : public TErrorForm {
    Q_OBJECT
public:
    explicit TF_CriticalError(QWidget* parent = nullptr);

    void ShowForm(const QStringList& lines, const QString& text) override;
    // Fills the history and the explanation without showing the form.
    void Fill(const QStringList& lines, const QString& text);

    void FormCreate();
    void ScrollUpClick();
    void ScrollDownClick();
    void But_SaveClick();
    void But_CancelClick();
    void But_ClearLogClick();

private:
    // Copies the log to the USB sticks; on failure tells the operator so.
    bool SaveLogToUsb();

    TBorder* Header;
    QLabel* HeaderIcon;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QLabel* L_Text;
    QLabel* Label1;
    TNewTranBtn* ScrollUp;
    TNewTranBtn* ScrollDown;
    TNewTranBtn* But_ClearLog;
    TNewTranBtn* But_Save;
    TNewTranBtn* But_Cancel;
};
