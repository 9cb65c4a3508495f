#pragma once
// The camera type of the current camera system, shown by name in the pages' bottom strip. Display
// only: it never edits and stays visible whatever the type function's availability.

#include "widgets/uNSWidgets.h"

class TNSCamTypeWidgets : public TNSModeWidget {
public:
    explicit TNSCamTypeWidgets(QWidget* parent = nullptr);

    void AvailabilityChanged(std::uint8_t state) override;
    void ReadWriteChanged(std::uint8_t state) override;
    void UpdateValue(std::int32_t raw) override;
};
