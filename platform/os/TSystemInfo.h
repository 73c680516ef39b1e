#pragma once
// What the program asks of the operating system about itself: its name, the computer and
// the logged-on user, the physical memory, and the beep.

#include <QString>

#include <cstdint>
#include <functional>

class TSystemInfo {
 public:
  // The operating system's product name and version, e.g. "Debian GNU/Linux 12 (bookworm)".
  static QString OSName();
  // The workstation's network name, at most 255 characters.
  static QString ComputerName();
  // The login name of the user running the program, at most 255 characters.
  static QString UserName();

  // Physical memory in bytes: what is available to new work, and all of it; 0 when unknown.
  static uint64_t AvailablePhysicalMemory();
  static uint64_t TotalPhysicalMemory();
  // True when at least Bytes of physical memory are available.
  static bool HasFreeMemory(uint64_t bytes);

  // The system's warning sound. The GUI layer installs the sound of the windowing system;
  // without one nothing is heard.
  static void Beep();
  static void SetBeepHandler(std::function<void()> handler);
};
