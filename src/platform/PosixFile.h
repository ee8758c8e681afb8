#pragma once
// Thin helpers over POSIX file descriptors: whole reads and writes with their error text.

#include <QString>

#include <cstddef>

namespace grendalux {

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd();
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  [[nodiscard]] int get() const { return FFd; }
  [[nodiscard]] bool valid() const { return FFd >= 0; }
  // Closes now; false (errno set) when the close reported an error.
  bool Close();

 private:
  int FFd = -1;
};

// Reads until `size` bytes arrived or end of file; returns the count, or -1 (errno set).
long long ReadFull(int fd, void* buffer, std::size_t size);
// Writes all bytes; false (errno set) when not all could be written.
bool WriteFull(int fd, const void* buffer, std::size_t size);

// Makes writes past the file-size limit fail with EFBIG instead of ending the process
// (SIGXFSZ); leaves a disposition someone else chose alone.
void IgnoreFileSizeSignal();

// The system's text for errno.
QString SystemErrorText(int err);

}  // namespace grendalux
