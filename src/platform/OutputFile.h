#pragma once
// Where a command or a save writes its output. A regular file, or a link to one, is written
// beside the real file under a hidden name and renamed over it only when complete, so a write
// that fails or is cancelled leaves an old file as it was, and a link stays a link. A FIFO,
// terminal or device is written straight through and never replaced. A read-only file is
// refused. Every failure keeps the file's name and the system's reason for the message.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

class QIODevice;

namespace grendalux {

class TOutputFile {
 public:
  TOutputFile();
  ~TOutputFile();  // closes; removes the hidden file unless committed
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // False when the output cannot be written: a folder, a read-only file, a missing folder.
  // With regularOnly a FIFO, terminal or device is refused unopened (Direct() then says
  // so): opening a FIFO would wait for its reader.
  bool Open(const QString& fileName, bool regularOnly = false);
  [[nodiscard]] int Fd() const { return FFd; }
  // Written straight through (a FIFO, terminal or device) rather than replaced.
  [[nodiscard]] bool Direct() const { return FDirect; }
  // The hidden file that replaces the target; empty when written straight through.
  [[nodiscard]] const QByteArray& TemporaryPath() const { return FTemp; }
  // Writes all bytes; false from the first failure on.
  bool Write(const void* data, std::size_t size);
  // The output as a device for Qt's writers; its writes go through Write.
  [[nodiscard]] QIODevice& Device();
  // Finishes: the hidden file synced and renamed over the target, or the device closed.
  bool Commit();
  // Records a failure met outside Write (a library writing the hidden file by name).
  bool Fail(int err);

  // errno of the first failure, 0 when none.
  [[nodiscard]] int Error() const { return FError; }
  // "NAME: reason".
  [[nodiscard]] QString ErrorText() const;

 private:
  class TDevice;
  QString FName;
  QByteArray FTarget;
  QByteArray FTemp;
  int FFd = -1;
  bool FDirect = false;
  bool FCommitted = false;
  int FError = 0;
  std::unique_ptr<TDevice> FDevice;
};

}  // namespace grendalux
