#pragma once
// A program run as a separate process with its output collected, for tests that also run
// under ThreadSanitizer. QProcess starts its children with a vfork-style clone whose child
// runs instrumented code in the parent's memory; afterwards the sanitizer no longer sees the
// main thread's locks and reports races on everything it guards. posix_spawn runs only the C
// library in the child, so the parent's view stays intact.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace grendalux::testing {

class TChildProcess {
 public:
  // Starts program with args in the current environment.
  TChildProcess(const QString& program, const QStringList& args) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    std::vector<std::string> strings;
    strings.push_back(program.toStdString());
    for (const QString& a : args) strings.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int rc = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    FOutFd = out[0];
    FErrFd = err[0];
    if (rc != 0) FPid = -1;
  }
  ~TChildProcess() {
    if (Running()) {
      Terminate();
      WaitForFinished(5000);
      if (Running()) {
        ::kill(FPid, SIGKILL);
        Reap(true);
      }
    }
    if (FOutFd >= 0) ::close(FOutFd);
    if (FErrFd >= 0) ::close(FErrFd);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  [[nodiscard]] bool Started() const { return FPid > 0; }
  [[nodiscard]] bool Running() const { return FPid > 0 && !FFinished; }
  void Terminate() const {
    if (Running()) ::kill(FPid, SIGTERM);
  }

  // Collects output until the first line of standard output is complete; empty on time-out.
  QByteArray FirstLine(int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!FOut.contains('\n') && t.elapsed() < timeoutMs) {
      if (!Collect(50) && !Running()) break;
    }
    const qsizetype end = FOut.indexOf('\n');
    return end < 0 ? QByteArray() : FOut.left(end);
  }
  // Collects output for up to waitMs; false when both pipes are closed.
  bool Collect(int waitMs) {
    pollfd fds[2] = {{FOutFd, POLLIN, 0}, {FErrFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, waitMs);
    bool open = false;
    if (n > 0) {
      open |= Drain(FOutFd, fds[0].revents, FOut);
      open |= Drain(FErrFd, fds[1].revents, FErr);
    } else {
      open = FOutFd >= 0 || FErrFd >= 0;
    }
    Reap(false);
    return open;
  }
  // Collects output until the process ends; false on time-out.
  bool WaitForFinished(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (Running() && t.elapsed() < timeoutMs) {
      if (!Collect(20)) Reap(false);
    }
    while (Collect(0)) {
    }
    return !Running();
  }
  // The exit code, or 128 + the signal that ended it; -1 while running.
  [[nodiscard]] int ExitCode() const {
    if (!FFinished) return -1;
    if (WIFEXITED(FStatus)) return WEXITSTATUS(FStatus);
    return WIFSIGNALED(FStatus) ? 128 + WTERMSIG(FStatus) : -1;
  }
  [[nodiscard]] const QByteArray& Out() const { return FOut; }
  [[nodiscard]] const QByteArray& Err() const { return FErr; }

 private:
  static bool Drain(int& fd, short revents, QByteArray& into) {
    if (fd < 0) return false;
    if (revents == 0) return true;
    char buf[4096];
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      into.append(buf, r);
      return true;
    }
    if (r < 0 && errno == EINTR) return true;
    ::close(fd);
    fd = -1;
    return false;
  }
  void Reap(bool wait) {
    if (FPid <= 0 || FFinished) return;
    if (::waitpid(FPid, &FStatus, wait ? 0 : WNOHANG) == FPid) FFinished = true;
  }

  pid_t FPid = -1;
  int FOutFd = -1;
  int FErrFd = -1;
  bool FFinished = false;
  int FStatus = 0;
  QByteArray FOut;
  QByteArray FErr;
};

}  // namespace grendalux::testing
