// Prints the mode of the console that standard output is, as "mode HEX", so
// that a test can see whether a program left it as it found it.
#include <windows.h>

#include <cstdio>

int main() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    std::puts("no console");
    return 1;
  }
  std::printf("mode %lx\n", static_cast<unsigned long>(mode));
  return 0;
}
