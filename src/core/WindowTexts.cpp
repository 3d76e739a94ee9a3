// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTexts.h"

namespace WindowTexts {

// Builds the window's texts that carry a value: a tip with the port's name, a description with the
// sample count.
std::string unlistedPortTip(std::string_view port)
{
    return "Pripojit otevre port " + std::string(port) + ", ktery system nenabizi.";
}

std::string chartDescription(int sampleCount)
{
    return "Poslednich " + std::to_string(sampleCount) + " vzorku: kanal 1 cervene, kanal 2 zelene";
}

}
