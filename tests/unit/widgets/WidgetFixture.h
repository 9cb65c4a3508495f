#pragma once
// Functions made and driven through their own API, with every value they send recorded.

#include "FakeDevice.h"

#include "model/uNSFunctions.h"

#include <memory>
#include <string>
#include <vector>

struct WidgetFixture {
    VirtualPlatform Platform;
    std::vector<std::int32_t> Sent;

    // A visible, enabled, writable function of the kind with the value list.
    std::unique_ptr<TNSFunctionEx3> MakeFunction(std::uint16_t id, std::uint16_t descriptor,
                                                 const std::vector<std::int32_t>& values = {},
                                                 const std::vector<std::string>& labels = {})
    {
        auto function = std::make_unique<TNSFunctionEx3>(id, 1);
        function->SetDescriptor(descriptor);
        function->AddItems(values, labels);
        Record(*function);
        return function;
    }
    void Record(TNSFunctionEx2& function)
    {
        function.OnSent = [this](TNSFunctionBase*, std::int32_t value) { Sent.push_back(value); };
    }
};
