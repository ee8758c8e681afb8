/* Starts a program and reports, from the X server's own MapNotify event, how long it took
 * until its first top-level window was mapped; with --idle also when the program last used
 * the processor before a quiet spell (its work after the map: reading, filling, drawing).
 *
 *   mapwatch [--idle QUIET_MS] -- PROGRAM ARGS...
 *
 * Prints "map_ms=<ms> idle_ms=<ms> rss_kb=<kB>" (idle_ms=-1 without --idle), then ends the program
 * with SIGTERM. Listens for events instead of polling for the window. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* utime + stime of a process in clock ticks; -1 when it is gone. */
static long long CpuTicks(pid_t pid) {
  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* p = strrchr(buf, ')');
  if (!p) return -1;
  unsigned long long ut = 0, st = 0;
  /* fields after the command: state(3) ... utime(14) stime(15) */
  if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ut, &st) != 2)
    return -1;
  return (long long)(ut + st);
}

int main(int argc, char** argv) {
  int quietMs = -1, i = 1;
  if (i < argc && strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
    quietMs = atoi(argv[i + 1]);
    i += 2;
  }
  if (i < argc && strcmp(argv[i], "--") == 0) ++i;
  if (i >= argc) {
    fprintf(stderr, "usage: mapwatch [--idle QUIET_MS] -- PROGRAM ARGS...\n");
    return 2;
  }
  /* xvfb-run may hand over before its server takes connections: wait up to 3 s. */
  Display* dpy = nullptr;
  for (int tries = 0; !dpy && tries < 30; ++tries) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) usleep(100000);
  }
  if (!dpy) {
    fprintf(stderr, "mapwatch: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(dpy);
  /* Top-level windows are children of the root: their maps reach us as SubstructureNotify. */
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  const double t0 = Now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[i], argv + i);
    _exit(127);
  }
  double mapped = -1;
  const int fd = ConnectionNumber(dpy);
  while (mapped < 0) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && !ev.xmap.override_redirect) {
        mapped = Now();
        break;
      }
    }
    if (mapped >= 0) break;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {30, 0};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) {
      fprintf(stderr, "mapwatch: no window within 30 s\n");
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return 1;
    }
  }
  double idle = -1;
  if (quietMs > 0) {
    /* The last change of the process's processor time before quietMs without change. */
    long long last = CpuTicks(child);
    double lastChange = mapped;
    for (;;) {
      struct timespec step = {0, 2L * 1000 * 1000};
      nanosleep(&step, nullptr);
      const long long now = CpuTicks(child);
      const double t = Now();
      if (now != last) {
        last = now;
        lastChange = t;
      } else if (t - lastChange >= quietMs) {
        break;
      }
      if (t - t0 > 60000) break;
    }
    idle = lastChange - t0;
  }
  /* Resident memory once idle (or at the map), for the memory per sample of a long file. */
  long rssKb = -1;
  {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)child);
    FILE* f = fopen(path, "r");
    while (f && fgets(line, sizeof line, f)) {
      if (strncmp(line, "VmRSS:", 6) == 0) rssKb = atol(line + 6);
    }
    if (f) fclose(f);
  }
  printf("map_ms=%.1f idle_ms=%.1f rss_kb=%ld\n", mapped - t0, idle, rssKb);
  fflush(stdout);
  kill(child, SIGTERM);
  /* A window asked to close may still want to save; give it a moment, then insist. */
  for (int k = 0; k < 300; ++k) {
    if (waitpid(child, nullptr, WNOHANG) == child) return 0;
    struct timespec step = {0, 10L * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return 0;
}
