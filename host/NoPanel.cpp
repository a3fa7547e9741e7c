#include "host/PanelLink.h"

namespace quelmar {

// The effect runs without a window until the panel is built: GetWindow answers null.
PanelLink* CreatePanel(PlugIn&, void*) noexcept { return nullptr; }

}  // namespace quelmar
