#pragma once
// The plug-in's private window messages and notification codes, each number defined
// once. They lie in the WM_APP range, from kFirstPrivateMessage up, which the toolkit's
// window procedure hands to OnUserMessage without default processing.
#include <windows.h>

namespace quelmar {

constexpr UINT kFirstPrivateMessage = WM_APP;
static_assert(kFirstPrivateMessage == 0x8000, "the private range");

// TextLineWndGDIP to its parent, posted: wParam 0, lParam the line's window.
constexpr UINT MSG_TEXT_CLICKED = 0x8040;
constexpr UINT MSG_TEXT_SHIFT_DOWN = 0x8045;
constexpr UINT MSG_TEXT_SHIFT_UP = 0x8046;
constexpr UINT MSG_TEXT_DBLCLICKED = 0x8048;
constexpr UINT MSG_TEXT_ENTER = 0x8049;
constexpr UINT MSG_TEXT_EXIT = 0x804A;

// NumberEdit to its parent. The two codes are WM_COMMAND notifications: high word of
// wParam; low word the key or the window that takes the focus; lParam the edit window.
constexpr WORD NOTIFY_EDIT_KEYDOWN = 0x8082;
constexpr WORD NOTIFY_EDIT_FOCUS_LOST = 0x8083;
// Sent with the WM_MOUSEWHEEL wParam unchanged and the edit window as lParam.
constexpr UINT MSG_EDIT_WHEEL = 0x8084;

// MeterBar to the panel window after a redraw that no measurement asked for (a fall
// tick), posted with wParam and lParam 0.
constexpr UINT MSG_BAR_REDRAWN = 0x8096;

// PanelLinkImpl to the panel window, posted: lParam the Update the panel hands to
// PanelLinkImpl::RunPosted.
constexpr UINT MSG_PANEL_UPDATE = 0x8100;

}  // namespace quelmar
