#pragma once
// Where an export's fragments go: a string (for the clipboard) or a file. Fragments arrive as
// UTF-8; the string sink keeps them as they are, the file sink writes them in the encoding of
// the file's format.

#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "results/ExportFormat.h"

class CExportSink {
public:
    virtual ~CExportSink() = default;
    // False once the fragment could not be taken; an export stops then.
    virtual bool Write(std::string_view fragment) = 0;
};

class CStringExportSink : public CExportSink {
public:
    bool Write(std::string_view fragment) override;
    const std::string& GetText() const { return text_; }
    std::string TakeText() { return std::move(text_); }

private:
    std::string text_;
};

// A file is replaced only by a whole export: the fragments go to a temporary file beside it
// (same folder, so the final rename stays on one file system), and Close puts that file in the
// old one's place once everything is written and on the disk. Until then the old file stays as
// it was; a failed, discarded or abandoned export removes the temporary file. A path that names
// something other than a regular file (a device, a pipe) is written directly: there is nothing
// to replace, and a device must stay a device.
class CFileExportSink : public CExportSink {
public:
    CFileExportSink() = default;
    ~CFileExportSink() override;
    CFileExportSink(const CFileExportSink&) = delete;
    CFileExportSink& operator=(const CFileExportSink&) = delete;

    // Prepares the file at path, through a symbolic link to the file it names, and starts a
    // UTF-16 format with its byte-order mark. Returns 0 or the system's error code, so that a
    // destination that can not be written is known before any work for it is done.
    int Create(const std::string& path, ExportFormat format);
    // The same on a descriptor that is already open (standard output), closed at the end only
    // when closeWhenDone.
    void Attach(int fd, ExportFormat format, bool closeWhenDone);
    bool Write(std::string_view fragment) override;
    // Appends the bytes as they are, for outputs that carry file names byte for byte.
    bool WriteBytes(std::string_view bytes);
    // Writes what is buffered now, for an output that a reader follows as it grows.
    bool Flush();
    // Writes what is buffered and closes; a created file replaces the old one now. Returns 0 or
    // the first error of the whole write (the old file is kept then).
    int Close();
    // Gives the export up: a created file's temporary file goes, the old file stays.
    void Discard();
    // The first error so far, 0 without one.
    int Error() const { return error_; }
    // The temporary file of a created file until Close or Discard; empty otherwise.
    const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

private:
    void Start(ExportFormat format);
    bool IsOpen() const { return fd_ >= 0 || file_.IsOpen(); }

    platform::CAtomicFile file_; // a created file of its own, until Close or Discard
    int fd_ = -1; // else the descriptor that is written directly
    bool owned_ = true;
    bool utf16_ = false;
    int error_ = 0;
    std::string buffer_;
};
