#pragma once
// The video adjust page: the page the panel starts with and the operator's home.

#include <QWidget>

class TF_VideoAdjust : public QWidget {
public:
    TF_VideoAdjust();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
