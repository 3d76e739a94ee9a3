// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ids in the resource script, shared with the code that loads them.
#define DVOJSTOPA_ICON_ID 1
