/* Runs the benchmark's plan inside the device root, so every tool starts in
 * the same environment and is timed from fork to the end of wait4, without
 * the root's own set-up in the figure.
 *
 *   runner REPETITIONS WARMUPS PLAN
 *
 * PLAN has one line per run: package, tool, expected exit status and the
 * command's arguments (absolute program path first), separated by tabs.
 * Every repetition runs each line once; the order of the lines is rotated by
 * one from repetition to repetition, so no tool always follows the same one.
 * The first WARMUPS repetitions are run and not reported. For every reported
 * run a line goes to standard output:
 *   repetition package tool nanoseconds peak-kilobytes status expected
 *   cpu-microseconds (user and system time of the tool)
 * The tools' own output goes to /sdcard/bench-output, rewritten every run.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRuns = 256, kMaxArguments = 32, kLineSize = 4096 };

struct Run {
  char line[kLineSize];
  char *package;
  char *tool;
  int expected;
  char *arguments[kMaxArguments + 1];
};

static struct Run runs[kMaxRuns];

static int readPlan(const char *path) {
  FILE *plan = fopen(path, "r");
  if (plan == NULL) {
    perror(path);
    return -1;
  }
  int count = 0;
  char line[kLineSize];
  while (fgets(line, sizeof line, plan) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '\0') {
      continue;
    }
    if (count == kMaxRuns) {
      fprintf(stderr, "runner: too many plan lines\n");
      fclose(plan);
      return -1;
    }
    struct Run *run = &runs[count];
    snprintf(run->line, sizeof run->line, "%s", line);
    char *fields[kMaxArguments + 3];
    int fieldCount = 0;
    char *rest = run->line;
    for (char *field = strsep(&rest, "\t"); field != NULL;
         field = strsep(&rest, "\t")) {
      if (fieldCount == kMaxArguments + 3) {
        fprintf(stderr, "runner: too many arguments: %s\n", line);
        fclose(plan);
        return -1;
      }
      fields[fieldCount++] = field;
    }
    if (fieldCount < 4) {
      fprintf(stderr, "runner: short plan line: %s\n", line);
      fclose(plan);
      return -1;
    }
    run->package = fields[0];
    run->tool = fields[1];
    run->expected = atoi(fields[2]);
    for (int i = 3; i < fieldCount; i++) {
      run->arguments[i - 3] = fields[i];
    }
    run->arguments[fieldCount - 3] = NULL;
    count++;
  }
  fclose(plan);
  return count;
}

static long long nanoseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: runner REPETITIONS WARMUPS PLAN\n");
    return 64;
  }
  int repetitions = atoi(argv[1]);
  int warmups = atoi(argv[2]);
  int count = readPlan(argv[3]);
  if (count <= 0) {
    return 1;
  }
  for (int repetition = 0; repetition < warmups + repetitions; repetition++) {
    for (int step = 0; step < count; step++) {
      struct Run *run = &runs[(step + repetition) % count];
      long long started = nanoseconds();
      pid_t child = fork();
      if (child == 0) {
        int output =
            open("/sdcard/bench-output", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output >= 0) {
          dup2(output, STDOUT_FILENO);
          dup2(output, STDERR_FILENO);
          close(output);
        }
        execv(run->arguments[0], run->arguments);
        _exit(127);
      }
      int status = 0;
      struct rusage usage;
      if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        perror("runner");
        return 1;
      }
      long long elapsed = nanoseconds() - started;
      int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (repetition >= warmups) {
        long long cpu =
            (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) *
                1000000LL +
            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        printf("%d\t%s\t%s\t%lld\t%ld\t%d\t%d\t%lld\n", repetition - warmups,
               run->package, run->tool, elapsed, usage.ru_maxrss, exitStatus,
               run->expected, cpu);
      }
    }
    fflush(stdout);
  }
  return 0;
}
