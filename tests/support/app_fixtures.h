// SPDX-License-Identifier: MIT
#pragma once

#include "region/region_panel.h"
#include "vcl/classes.h"

// The panel among Owner's components, as the window's own creation made it and the window owns
// it; null if there is none.
inline TMyPanel* FindPanel(Vcl::TComponent* Owner)
{
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        if (auto* panel = dynamic_cast<TMyPanel*>(Owner->Components(i)))
            return panel;
    }
    return nullptr;
}
