#pragma once
// The DLL's panel factory (host/PanelLink.h): the real panel, DialogVORK, behind its
// link to the effect object.
#include "host/PanelLink.h"

namespace quelmar {

PanelLink* CreatePanel(PlugIn& effect, void* parentWindow) noexcept;

}  // namespace quelmar
