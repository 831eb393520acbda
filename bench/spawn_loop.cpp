// Times a program's whole run, start-up included, over a loop of runs:
//
//   hextab_spawn_loop [--cpu] RUNS FRESH PROGRAM [ARG...]
//
// Runs PROGRAM RUNS times and prints the mean seconds of one run, measured
// from the spawn to the end of the wait. When FRESH is not "-", that file is
// removed before each run, outside the timed span, so that every run writes
// a new output. The program's standard output and error go to /dev/null.
// Fails on the first run that does not exit with status 0.
//
// With --cpu it prints the mean processor time of one run instead (user and
// system, as the kernel counts it for the finished process: its start and
// end included). Another program running beside it barely moves that
// figure, which makes small differences between two programs visible that
// the wall time of a busy machine hides.
//
// Timing a loop from inside one process keeps a Python or shell interpreter
// out of the measured time: a tiny table takes about a millisecond, which is
// what interpreters take to spawn a process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
  const bool cpu = argc > 1 && std::strcmp(argv[1], "--cpu") == 0;
  if (cpu) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: hextab_spawn_loop [--cpu] RUNS FRESH|- PROGRAM [ARG...]\n");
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
  double cpu_seconds = 0;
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
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0) {
      if (errno != EINTR) {
        std::perror("hextab_spawn_loop: wait4");
        return 1;
      }
    }
    total += std::chrono::steady_clock::now() - start;
    const auto seconds = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    cpu_seconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "hextab_spawn_loop: %s failed (wait status %d)\n", program[0], status);
      return 1;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  const double seconds = cpu ? cpu_seconds : std::chrono::duration<double>(total).count();
  std::printf("%.9f\n", seconds / static_cast<double>(runs));
  return 0;
}
