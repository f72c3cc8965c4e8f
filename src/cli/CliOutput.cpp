#include "cli/CliOutput.h"

#include "cli/StopHold.h"
#include "cli/TerminalListExport.h"
#include "results/ListExport.h"
#include "support/TerminalText.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The temporary file that a signal must not leave behind; read by the handler only.
const char* volatile preparedFile = nullptr;

ExportFormat ListFormat(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Csv: return ExportFormat::Csv;
    case OutputFormat::Xml: return ExportFormat::Xml;
    case OutputFormat::Html: return ExportFormat::Html;
    case OutputFormat::Rtf: return ExportFormat::Rtf;
    case OutputFormat::Text: return ExportFormat::Text;
    default: return ExportFormat::Csv; // UTF-8, no byte-order mark
    }
}

} // namespace

CCliOutput::~CCliOutput()
{
    preparedFile = nullptr;
}

void CCliOutput::OnSignal(int signal)
{
    if (const char* path = preparedFile)
        unlink(path);
    raise(signal); // the handler was reset: the run ends as the signal says
}

int CCliOutput::Prepare()
{
    if (options_.output.empty()) {
        sink_.Attach(STDOUT_FILENO, ListFormat(options_.format), false);
        terminal_ = isatty(STDOUT_FILENO) == 1;
        return 0;
    }
    // A stop that comes while the file is made waits until the handler knows the file: it would
    // otherwise end the run with the file left behind. Only this thread runs yet.
    const CStopHold hold;
    const int error = sink_.Create(options_.output, ListFormat(options_.format));
    temporary_ = error ? std::string() : sink_.TemporaryPath();
    if (!temporary_.empty()) {
        preparedFile = temporary_.c_str();
        struct sigaction action { };
        action.sa_handler = &CCliOutput::OnSignal;
        action.sa_flags = SA_RESETHAND;
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
    }
    return error;
}

int CCliOutput::Write(const CResultList& list)
{
    const ExportFormat format = ListFormat(options_.format);
    const bool written = terminal_ ? CTerminalListExport(list).Export(sink_, format, false)
                                   : CListExport(list).Export(sink_, format, false);
    return Close(written);
}

bool CCliOutput::CanStreamRows() const
{
    return CListExport::CanStream(ListFormat(options_.format));
}

bool CCliOutput::BeginRows(const CResultList& list)
{
    const ExportFormat format = ListFormat(options_.format);
    stream_ = terminal_ ? std::make_unique<CTerminalListExport>(list) : std::make_unique<CListExport>(list);
    return stream_->BeginStream(sink_, format) && (!options_.output.empty() || sink_.Flush());
}

bool CCliOutput::WriteRows()
{
    return stream_ && stream_->StreamRows(sink_) && (!options_.output.empty() || sink_.Flush());
}

int CCliOutput::EndRows()
{
    const bool written = stream_ && stream_->EndStream(sink_);
    stream_.reset();
    return Close(written);
}

bool CCliOutput::WriteText(std::string_view bytes)
{
    if (!sink_.WriteBytes(bytes))
        return false;
    // Standard output may be a pipe whose reader acts on every row as it comes.
    return !options_.output.empty() || sink_.Flush();
}

int CCliOutput::Finish()
{
    return Close(sink_.Error() == 0);
}

int CCliOutput::Close(bool written)
{
    int error = 0;
    if (!written) {
        error = sink_.Error() != 0 ? sink_.Error() : EIO;
        sink_.Discard();
    } else {
        error = sink_.Close();
    }
    preparedFile = nullptr;
    return error;
}

void CCliOutput::ReportFailure(int error) const
{
    const std::string name = options_.output.empty() ? "standard output" : TerminalSafe(options_.output);
    std::fprintf(stderr, "vemorin-cli: cannot write %s: %s\n", name.c_str(), std::strerror(error));
}
