#pragma once
// What the plug-in's window classes share: the window class, registered by its first
// instance and unregistered by its last; the object bound to its window once, at
// WM_CREATE; a back buffer the size of the client area; and the window procedure that
// turns messages into calls of small virtual operations.
//
// A derived class opens its window from its own constructor, so that the messages of
// creation reach its own operations and not those of a class derived from it; and in
// the destructor the window goes last, when the object is a Window again, so that the
// messages of destruction reach no derived operation. Route carries the messages every
// class handles alike; a class that handles more overrides it and hands the rest on.
//
// Threads: everything runs on the thread that owns the window. The class counts are
// plain integers for that reason.
#include <windows.h>

namespace quelmar {

// Whether a redrawn back buffer reaches the screen before the call returns, or with the
// next paint that something else asks for.
enum class Repaint { kLater, kNow };

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const noexcept { return hwnd_; }
  HDC memDc() const noexcept { return memDc_; }
  // Instances that registered or found the class of that name and hold it.
  static int InstanceCount(const char* className) noexcept;

  // After the object is bound and its back buffer made.
  virtual void OnCreate(HWND window);
  // Copies the update rectangle from the back buffer.
  virtual void OnPaint(HDC dc, const PAINTSTRUCT& paint);
  virtual void OnSize(UINT width, UINT height, WPARAM sizeType);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  virtual LRESULT OnKeyUp(WPARAM key, LPARAM lParam);
  virtual void OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnMouseMove(int x, int y, WPARAM keys);
  virtual void OnLButtonDown(int x, int y, WPARAM keys);
  virtual void OnLButtonDblClk(int x, int y, WPARAM keys);
  // x and y in client coordinates.
  virtual void OnMouseWheel(int x, int y, WPARAM wParam);
  virtual void OnMouseLeave();
  // Every message from kFirstPrivateMessage up; its result is the message's.
  virtual LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  struct Class {
    const char* name;
    int iconResource;  // in the plug-in's module; 0 for none
  };

  Window() = default;

  // Registers the class, or finds it registered by someone else, and holds one count of
  // it; then creates the window with this object as its creation parameter. Without the
  // class there is neither a count nor a window. rect is the window's, in the parent's
  // client pixels or the screen's.
  void Open(const Class& windowClass, DWORD style, HWND parent, int left, int top, int right,
            int bottom);
  // Messages below the private range once the object is bound. The default calls the
  // shared operations and gives every message default processing after them.
  virtual LRESULT Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A button press takes the keyboard focus and raises the window, unless the window
  // has the focus already or is disabled.
  static void TakeFocusOnPress(HWND window);
  // A new bitmap of that size for the back buffer; the old one stays when none can be
  // made.
  void ResizeBackBuffer(int width, int height);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Bind(HWND window);

  HWND hwnd_ = nullptr;
  HDC memDc_ = nullptr;
  HBITMAP bitmap_ = nullptr;         // selected into memDc_
  HGDIOBJ oldBitmap_ = nullptr;      // memDc_'s own bitmap, put back before deletion
  const char* className_ = nullptr;  // the class this instance holds a count of
};

}  // namespace quelmar
