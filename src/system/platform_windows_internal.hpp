// What the Windows files of the platform layer share among themselves: the
// conversions between UTF-8 names and UTF-16, Win32 errors as errno values,
// and the steps of a run's end that two of them take. Not part of the
// platform's interface, which is platform.hpp alone; included only by
// platform_windows*.cpp.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace hextab::platform {

// wchar_t is a UTF-16 unit here.
std::string utf8_of(const wchar_t* text, std::size_t length);
std::string utf8_of(const wchar_t* text);
std::wstring utf16_of(const char* name);

// The errno value closest to a Win32 error, for the calls that report one.
int errno_of(DWORD error);
// Of GetLastError().
int last_errno();

// Sets back the mode of a console that terminal_takes_colour changed
// (platform_windows_console.cpp).
void restore_console_mode();

// The console control handler that start_up installs: removes the
// temporary file if there is one and ends the process as an interrupted
// one ends (platform_windows_files.cpp, beside the temporary file).
BOOL WINAPI end_on_interrupt(DWORD event);

}  // namespace hextab::platform
