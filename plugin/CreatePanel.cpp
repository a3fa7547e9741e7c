/*
 * Builds the panel, then its link; null means an allocation failed.
 */
#include "plugin/CreatePanel.h"

#include <new>

#include "ui/panel/DialogVORK.h"
#include "ui/panel/PanelLinkImpl.h"

namespace quelmar {

PanelLink* CreatePanel(PlugIn& effect, void* parentWindow) noexcept {
  auto* panel =
      new (std::nothrow) DialogVORK(&effect, static_cast<HWND>(parentWindow), 0, 0, 314, 420);
  if (panel == nullptr) return nullptr;
  auto* link = new (std::nothrow) PanelLinkImpl(panel);
  // Without a link nothing else holds the panel, so free it here.
  if (link == nullptr) delete panel;
  return link;
}

}  // namespace quelmar
