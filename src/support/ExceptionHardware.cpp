#include "support/ExceptionHardware.h"

#include "platform/AtomicFile.h"
#include "platform/ModuleLoader.h"
#include "platform/UserFolders.h"
#include "support/BuildSettings.h"
#include "support/CrashQuestion.h"
#include "support/Prompt.h"
#include "support/Text.h"
#include "support/VersionInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

// One refusal in Report clears this for the whole process, and no question is asked while it is 0.
// It is atomic, so threads can test and clear it without a lock.
std::atomic<int> crashPromptEnabled{1};

namespace {

std::string Cut(const std::string& value, size_t characters)
{
    return std::string(text::CutToCharacters(value, characters));
}

constexpr size_t kMessageCharacters = 259;
// Limits the subject and the first body sentence separately.
constexpr size_t kMailPartCharacters = 255;

struct CodeName {
    uint32_t code;
    const char* name;
};

// Searched from the start, so the order does not matter. A code that is not listed gets the
// "Unknown exception" message.
constexpr CodeName kCodeNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

const char* NameOf(uint32_t code)
{
    for (const CodeName& entry : kCodeNames)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

// An address as crash reports write it: sixteen upper-case hexadecimal digits, always the same width.
std::string Pointer(uint64_t value)
{
    // Sixteen digits and the NUL need 17 bytes. The value 0x401000 becomes "0000000000401000".
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

std::string FileNamePart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramShortVersion()
{
    CVersionInfo version;
    std::string productVersion;
    // Without version data the result is empty, and the report mail goes on without a number.
    if (!version.Load(platform::ExecutablePath()) || !version.QueryString("ProductVersion", productVersion))
        return {};
    std::string shortVersion;
    ShortVersion(productVersion, shortVersion, 260);
    return shortVersion;
}

std::string CurrentTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // Fills the caller's own struct, where gmtime would use one shared by all threads. The time is
    // UTC, as the "Z" in the format says.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string CrashReportText(int processId, const platform::FaultRecord* pointers, int threadId)
{
    std::string text = "Vemorin crash report\n";
    text += "Program: " + platform::ExecutablePath() + "\n";
    text += "Version: " VEMORIN_VERSION_TEXT "\n";
    text += "Process: " + std::to_string(processId) + "\n";
    text += "Thread: " + std::to_string(threadId) + "\n";
    text += "Time: " + CurrentTimeText() + "\n";
    if (pointers) {
        // Built only for its message; constructing it neither throws the fault again nor asks the
        // user anything.
        CExceptionHardware exception(pointers->code, pointers);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", pointers->code);
        text += "Message: " + exception.message + "\n";
        text += std::string("Code: ") + code + "\n";
        text += platform::DescribeFault(*pointers);
    } else {
        text += "No fault was recorded.\n";
    }
    text += "Memory map:\n" + platform::ReadProcessMap();
    return text;
}

} // namespace

// Keeps the record's pointer and makes no copy, so the record must stay valid for as long as
// Report may be called on the exception.
CExceptionHardware::CExceptionHardware(uint32_t faultCode, const platform::FaultRecord* faultPointers)
    : code(faultCode), pointers(faultPointers)
{
    BuildMessage();
}

void CExceptionHardware::BuildMessage()
{
    uint64_t address = pointers ? pointers->instructionAddress : 0;
    const char* name = NameOf(code);
    if (!name) {
        message = Cut("Unknown exception at address 0x" + Pointer(address) + ".", kMessageCharacters);
        return;
    }
    std::string text = name;
    // The count is tested before the two parameters are read. With parameters 1 and 0x10 at
    // instruction 0x401000 the message becomes "EXCEPTION_ACCESS_VIOLATION writing location
    // 0x0000000000000010 at address 0x0000000000401000."; a first parameter of 0 says "reading".
    // Without them the plain name from the table is used.
    if (code == platform::kCodeAccessViolation && pointers && pointers->parameterCount >= 2) {
        const char* access = pointers->parameters[0] != 0 ? "writing" : "reading";
        text = Cut(std::string("EXCEPTION_ACCESS_VIOLATION ") + access + " location 0x" +
                       Pointer(pointers->parameters[1]),
                   kMessageCharacters);
    }
    message = Cut(text + " at address 0x" + Pointer(address) + ".", kMessageCharacters);
}

void CExceptionHardware::Report() const
{
    AskCrashQuestionOnce([this] {
        WriteCrashDump(pointers);
        std::string address = BugReportMailAddress(FileNamePart(platform::ExecutablePath()), ProgramShortVersion(),
                                                   pointers ? pointers->instructionAddress : 0);
        CPrompt::Current().OpenDocument(nullptr, address, "Error launching default mail client");
    });
}

[[noreturn]] void TranslateStructuredException(uint32_t code, const platform::FaultRecord* pointers)
{
    throw CExceptionHardware(code, pointers);
}

void guard_detail::RunOrThrow(void (*routine)(void*), void* context)
{
    // The exception is thrown after RunGuarded has returned, from ordinary code. The record is
    // read only after a false return, for which RunGuarded must have set it.
    const platform::FaultRecord* fault = nullptr;
    if (!platform::RunGuarded(routine, context, &fault))
        TranslateStructuredException(fault->code, fault);
}

std::string DefaultCrashDumpName()
{
    return DefaultCrashDumpName(platform::ExecutablePath());
}

std::string DefaultCrashDumpName(const std::string& executablePath)
{
    // Without a slash, rfind gives npos and npos + 1 is 0, so the folder is empty.
    // "/opt/app/tool.bin" splits into "/opt/app/" and "tool.bin".
    std::string folder = executablePath.substr(0, executablePath.rfind('/') + 1);
    std::string name = FileNamePart(executablePath);
    // Only the file name's own dot counts: a dot in a folder name is no extension.
    size_t dot = name.rfind('.');
    // Both "tool.bin" and "tool" become "tool.dmp"; only the part after the last dot is replaced.
    name = dot == std::string::npos ? name + ".dmp" : name.substr(0, dot + 1) + "dmp";
    // With no folder of the user's own, the save box proposes the bare name.
    std::string location = platform::PrivateFileLocation(folder + name, platform::UserStateFolder());
    return location.empty() ? name : location;
}

int WriteCrashDump(const platform::FaultRecord* pointers)
{
    SaveFileRequest request;
    request.proposedName = DefaultCrashDumpName();
    request.filters = {{"CrashDump (.dmp)", "*.dmp"}, {"All(*.*)", "*.*"}};
    request.defaultExtension = "dmp";
    request.confirmOverwrite = true;
    // The state folder may not exist yet; the save box should open in it all the same.
    std::error_code ignored;
    // An error here is not fatal: a bare proposed name has no parent folder to create, and the
    // user can still pick another place in the box.
    std::filesystem::create_directories(std::filesystem::path(request.proposedName).parent_path(), ignored);
    std::string fileName;
    if (!CPrompt::Current().AskSaveFileName(nullptr, request, fileName))
        return 0;
    // Names the calling thread, so this has to run on the thread that faulted for the report to
    // show the right one. A cancelled box and a failed write both return 0.
    return WriteMiniDumpFile(getpid(), fileName, pointers, gettid());
}

int WriteMiniDumpFile(int processId, const std::string& fileName, const platform::FaultRecord* pointers, int threadId)
{
    std::string text = CrashReportText(processId, pointers, threadId);
    // Created anew, never opened through a link or into a file that is already there: what is at
    // the name (a link itself, not what it leads to) is removed first. The report, with its
    // memory map and registers, is for the user's eyes only.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = open(fileName.c_str(), flags, 0600);
    if (descriptor < 0 && errno == EEXIST && unlink(fileName.c_str()) == 0)
        descriptor = open(fileName.c_str(), flags, 0600);
    if (descriptor < 0)
        return 0;
    bool written = platform::CAtomicFile::WriteAll(descriptor, text) == 0;
    bool closed = close(descriptor) == 0;
    return written && closed ? 1 : 0;
}

std::string BugReportMailAddress(const std::string& programName, const std::string& version,
                                 uint64_t instructionAddress)
{
    std::string address = "mailto:" VEMORIN_SUPPORT_MAIL "?";
    // For "tool" and "1.2" the subject is "tool v1.2 Bug Report". The cut leaves out the
    // "&subject=" before it, while "&body=" below counts toward its own limit.
    address += "&subject=" + Cut(programName + " v" + version + " Bug Report", kMailPartCharacters);
    address += Cut("&body=An exception occurred at address " + Pointer(instructionAddress), kMailPartCharacters);
    // Added after the cuts, so long names cannot push out the request to attach the dump. "%0D%0A"
    // is a line break in URL encoding.
    address += "%0D%0APlease attach the generated dump file and provide the most possible details about "
               "the bugAll these details will be useful for a quicker bug correction%0D%0A%0D%0AThanks "
               "for the report%0D%0A";
    address += VEMORIN_MAIL_SIGNATURE;
    return address;
}
