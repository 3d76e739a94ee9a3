// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTexts.h"

namespace WindowTexts {

std::string listedPortTip(std::string_view name, std::string_view description)
{
    std::string tip(name);
    if (!description.empty())
        tip.append("\n").append(description);
    return tip;
}

std::string unlistedPortTip(std::string_view port)
{
    return "Pripojit otevre port " + std::string(port) + ", ktery system nenabizi.";
}

std::string chartDescription(int sampleCount)
{
    return "Poslednich " + std::to_string(sampleCount) + " vzorku: kanal 1 cervene, kanal 2 zelene";
}

}
