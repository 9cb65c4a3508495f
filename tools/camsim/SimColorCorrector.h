#pragma once
// The camera head's secondary colour corrector: six colour sectors, each with a centre colour and a
// width (degrees on the colour circle), a shift of hue, saturation and luminance within it, whether
// it is on, and a name. Its functions show the sector that the set select picks; moving the set
// select keeps the values of the sector shown so far and shows those of the new one.

#include "SimFunctions.h"

#include <functional>
#include <map>
#include <vector>

constexpr std::uint16_t SimSetSelectId = 1240;

// The colour corrector's functions beside its on/off switch (a menu function), showing the first
// sector: colour 741, width 742, hue 743, saturation 744, luminance 745, sector on 985, name 1242,
// the set select 1240, smoothing 1241, view 987 and reset 988.
std::vector<SimFunction> ColorCorrectorFunctions();

// The values of the sectors not shown.
class SimSectorBank {
public:
    using TLookup = std::function<SimFunction*(std::uint16_t id)>;
    using TReport = std::function<void(const SimFunction& changed)>;

    // The set select moved from sector `from` to `to`: the functions' values are kept as `from`'s
    // and take those of `to`, each reported.
    void Switch(std::int32_t from, std::int32_t to, const TLookup& function, const TReport& report);

private:
    std::map<std::int32_t, std::vector<SimFunction>> FKept;
};
