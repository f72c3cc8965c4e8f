#pragma once
// Where an export's fragments go: a string (for the clipboard) or a file. Fragments arrive as
// UTF-8; the string sink keeps them as they are, the file sink writes them in the encoding of
// the file's format.

#include <string>
#include <string_view>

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

class CFileExportSink : public CExportSink {
public:
    CFileExportSink() = default;
    ~CFileExportSink() override;
    CFileExportSink(const CFileExportSink&) = delete;
    CFileExportSink& operator=(const CFileExportSink&) = delete;

    // Creates the file, replacing an existing one, and starts a UTF-16 format with its
    // byte-order mark. Returns 0 or the system's error code.
    int Create(const std::string& path, ExportFormat format);
    // The same on a descriptor that is already open (standard output), closed at the end only
    // when closeWhenDone.
    void Attach(int fd, ExportFormat format, bool closeWhenDone);
    bool Write(std::string_view fragment) override;
    // Writes what is buffered and closes; returns 0 or the first error of the whole write.
    int Close();

private:
    bool Flush();

    int fd_ = -1;
    bool owned_ = true;
    bool utf16_ = false;
    int error_ = 0;
    std::string buffer_;
};
