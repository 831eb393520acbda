// Times a program's whole run, start-up included, over a loop of runs:
//
//   hextab_spawn_loop RUNS FRESH PROGRAM [ARG...]
//
// Runs PROGRAM RUNS times and prints the mean seconds of one run, measured
// from the spawn to the end of the wait. When FRESH is not "-", that file is
// removed before each run, outside the timed span, so that every run writes
// a new output. The program's standard output and error go to /dev/null.
// Fails on the first run that does not exit with status 0.
//
// Timing a loop from inside one process keeps a Python or shell interpreter
// out of the measured time: a tiny table takes about a millisecond, which is
// what interpreters take to spawn a process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s RUNS FRESH|- PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const std::string fresh = argv[2];
  char** program = argv + 3;
  if (runs < 1) {
    std::fprintf(stderr, "hextab_spawn_loop: RUNS must be at least 1\n");
    return 2;
  }

  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::chrono::steady_clock::duration total{};
  for (long run = 0; run < runs; ++run) {
    if (fresh != "-" && ::unlink(fresh.c_str()) != 0 && errno != ENOENT) {
      std::fprintf(stderr, "hextab_spawn_loop: %s: %s\n", fresh.c_str(), std::strerror(errno));
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int error = posix_spawnp(&child, program[0], &quiet, nullptr, program, environ);
    if (error != 0) {
      std::fprintf(stderr, "hextab_spawn_loop: %s: %s\n", program[0], std::strerror(error));
      return 1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        std::perror("hextab_spawn_loop: waitpid");
        return 1;
      }
    }
    total += std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "hextab_spawn_loop: %s failed (wait status %d)\n", program[0], status);
      return 1;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::printf("%.9f\n", std::chrono::duration<double>(total).count() / static_cast<double>(runs));
  return 0;
}
