#pragma once
// Taps as a finger gives them. A picture button reacts only on its drawn pixels, so the tap goes
// to the first of them; any other widget is tapped in its middle.

#include "controls/uNewTranBtn.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

inline QPoint TapPoint(QWidget* widget)
{
    if (const auto* button = qobject_cast<TNewTranBtn*>(widget))
        for (int y = 0; y < button->height(); ++y)
            for (int x = 0; x < button->width(); ++x)
                if (button->ReactsAt(x, y))
                    return {x, y};
    return widget->rect().center();
}

inline void Tap(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, TapPoint(widget));
}
