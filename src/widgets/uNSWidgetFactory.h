#pragma once
// The widget factory: picks the widget class that shows a function of a selected system, binds it
// and puts it into a group panel. Most functions get their widget from their kind; a fixed list of
// ids gets a special widget, often one that shows one function and changes another.

#include "common/uHook.h"
#include "widgets/uNSWidgets.h"

#include "model/uMenuTable.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class QWidget;

// What the factory asks of the program above it, installed at start-up.
struct TWidgetFactoryHooks {
    // The panel's own function with the id, or none. A function the panel has is shown from the
    // panel unless the id is special.
    THook<TNSFunctionBase*(std::uint16_t id)> PanelFunction{"PanelFunction"};
    // The entry of the active menu table for the id (its label and knob column), or none.
    THook<const TMenuDefinition*(std::uint16_t id)> MenuEntry{"MenuEntry"};
};
TWidgetFactoryHooks& WidgetFactoryHooks();

// A bound widget for the function of the selected system at systemIndex, put into the group
// (its parent, and its list of widgets when the group is a TWidgetGroup); none when the system
// lacks the function or the function has no widget.
TNSWidget* CreateWidget(std::size_t systemIndex, std::uint16_t functionId, QWidget* group);
// The widget by the function's kind; throws EAssertionFailed for a kind without a widget.
TNSWidget* CreateWidgetByKind(std::size_t systemIndex, std::uint16_t functionId, QWidget* group);
// The widget of a special id; none for other ids or when there is no system at systemIndex.
TNSWidget* CreateSpecialWidget(std::size_t systemIndex, std::uint16_t functionId, QWidget* group);
// Binds the widget to the control and display functions of the selected system.
void BindSpecial(TNSWidget* widget, std::size_t systemIndex, std::uint16_t controlId, std::uint16_t displayId);

// A new unbound widget for a function kind, owned by its argument; none for a kind without one.
TNSWidget* CreateWidgetOfKind(std::uint8_t kind, QWidget* owner);

// New unbound widgets owned by their argument.
TNSWidget* CreateAnalogWidget(QWidget* owner);
TNSWidget* CreateModeWidget(QWidget* owner);
TNSWidget* CreateSwitchWidget(QWidget* owner);
TNSWidget* CreateSceneFileWidget(QWidget* owner);
