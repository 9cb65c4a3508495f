#pragma once
// The full-screen operating pages: the controller creates each page on first use, keeps it until
// shut-down and shows exactly one at a time. The rest of the program asks the pages to refresh
// through three posted events: skin change, diagnose state change and system change.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class TFormController : public QObject {
public:
    TFormController();
    ~TFormController() override;

    // Shows the page of the class, creating it on first use, and hides the page shown before.
    template <typename TPage>
    TPage* ShowForm()
    {
        return static_cast<TPage*>(ShowForm(typeid(TPage), [] { return new TPage(); }));
    }
    QWidget* ShowForm(std::type_index pageClass, const std::function<QWidget*()>& create);
    // Destroys every page, newest first.
    void FreeForms();
    void BroadcastSkinChange();
    void BroadcastStateChange(int code);
    void NotifyCameraSelection(int system, bool online);
    // The camera selection dialog registers itself while it exists.
    void SetCameraSelectionDialog(QWidget* dialog) { FCameraSelection = dialog; }

    QWidget* Current() const { return FCurrent; }
    std::size_t FormCount() const { return FForms.size(); }
    // Runs when a page is created, before its skin is loaded (the parameter colours are reloaded here).
    std::function<void()> OnReloadPageColors;

protected:
    // Closing the shown page ends the program: the close is refused and the loop told to quit;
    // the pages are destroyed after the loop, never from inside their own close handling.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TForm {
        std::type_index pageClass;
        std::unique_ptr<QWidget> page;
    };
    std::vector<TForm> FForms;
    QWidget* FCurrent = nullptr;
    QPointer<QWidget> FCameraSelection;

    void PostToPages(int type, int wParam, int lParam);
};

// The controller of the running program.
TFormController& FormController();
