/*
 * Provokes real processor faults inside CallGuarded and checks that they arrive as
 * CExceptionHardware with the right code, record and message. The provoking routines leave the
 * address they touch in target, CatchFault copies the exception's contents into a Caught, and
 * FaultKindTest compares that copy with its table row. Further tests cover nesting, threads,
 * ordinary C++ exceptions and messages built from hand-made records. The crash report tests
 * install a headless prompt with queued answers, report a fault from inside the catch block and
 * then inspect the questions, files and mail addresses that resulted.
 */
#include "support/ExceptionHardware.h"

#include "common/ScopedEnvironment.h"
#include "common/TempFolder.h"
#include "platform/ModuleLoader.h"
#include "support/BuildSettings.h"
#include "support/FaultHelpers.h"
#include "support/Prompt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Pads with zeros to 16 upper-case digits, so 0xABCDEF gives "0000000000ABCDEF"; the 20-byte
// buffer has room for these and the terminator.
std::string Hex16(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

// A file that cannot be opened gives an empty string, so a missing report shows up as a failed
// search in the caller.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a caught fault left behind, copied out of the handler.
struct Caught {
    bool caught = false;
    uint32_t code = 0;
    std::string message;
    // A copy by value, so it can be checked after the exception is gone; it stays zeroed when the
    // exception carries no record.
    platform::FaultRecord record{};
};

// Only hardware faults are caught here. Any other exception passes on to the caller, and caught
// stays false when the function simply returns.
template <class Function>
Caught CatchFault(Function&& function)
{
    Caught result;
    try {
        CallGuarded(function);
    } catch (const CExceptionHardware& exception) {
        result.caught = true;
        result.code = exception.code;
        result.message = exception.message;
        if (exception.pointers)
            result.record = *exception.pointers;
    }
    return result;
}

// The join comes before the return, so the captured references outlive the thread and result is
// complete when it is read.
template <class Function>
Caught CatchFaultOnNewThread(Function&& function)
{
    Caught result;
    std::thread([&] { result = CatchFault(function); }).join();
    return result;
}

// The address that a fault case touches, set before it faults.
uintptr_t target = 0;

void ReadNull()
{
    // Overwrites what an earlier case left, because Check builds the expected location from
    // target.
    target = 0;
    faults::ReadAt(reinterpret_cast<const int*>(target));
}

void WriteLowAddress()
{
    // Not null but still in the unmapped first page, so the message has to show the address
    // itself: location 0x0000000000000010.
    target = 0x10;
    faults::WriteAt(reinterpret_cast<int*>(target));
}

void WriteReadOnlyPage()
{
    // The page exists and could be read; only the write is refused. The kernel picks its address,
    // which is why target is filled in at run time and not in the table.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    target = reinterpret_cast<uintptr_t>(page);
    faults::WriteAt(static_cast<int*>(page));
}

void DivideByZero()
{
    faults::Divide(7, 0);
}

void ReadBeyondMappedFile()
{
    // A writable array, because mkstemp replaces the X's in place.
    char name[] = "/tmp/vemorin-bus-XXXXXX";
    int descriptor = mkstemp(name);
    // The name can go at once: the open descriptor keeps the file alive. Nothing is ever written
    // to it, so its length is 0 and even the first page lies past its end.
    unlink(name);
    // A mapping past the end of its file has no page to read: the access raises SIGBUS.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, descriptor, 0);
    // The mapping holds its own reference to the file and survives the close.
    close(descriptor);
    faults::ReadAt(static_cast<const int*>(page));
}

// Depth counts up from 0 while recursionStop is -1, so the stack runs out first: at 512 bytes or
// more a call, 8 MiB last for at most 16384 calls. The fault must then be handled although the
// thread's own stack has no room left.
void OverflowStack()
{
    faults::Recurse(0);
}

struct FaultCase {
    const char* name;
    void (*provoke)();
    uint32_t code;
    const char* access; // "reading"/"writing" for an access violation, else null
    // The function holding the faulting instruction, which is often not provoke itself: ReadNull
    // faults inside ReadAt, which is never inlined into it.
    const void* faultingFunction;
    // Null for access violations, whose text depends on target and is put together in Check after
    // the fault.
    const char* expectedName;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// ReadBeyondMappedFile also fails on a read, but its SIGBUS becomes an in-page error with no
// location in the message, so its access is null.
const FaultCase kFaultCases[] = {
    {"ReadNull", ReadNull, 0xC0000005, "reading", reinterpret_cast<const void*>(&faults::ReadAt), nullptr},
    {"WriteLowAddress", WriteLowAddress, 0xC0000005, "writing", reinterpret_cast<const void*>(&faults::WriteAt),
     nullptr},
    {"WriteReadOnlyPage", WriteReadOnlyPage, 0xC0000005, "writing", reinterpret_cast<const void*>(&faults::WriteAt),
     nullptr},
    {"DivideByZero", DivideByZero, 0xC0000094, nullptr, reinterpret_cast<const void*>(&faults::Divide),
     "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {"IllegalInstruction", faults::IllegalInstruction, 0xC000001D, nullptr,
     reinterpret_cast<const void*>(&faults::IllegalInstruction), "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {"ReadBeyondMappedFile", ReadBeyondMappedFile, 0xC0000006, nullptr, reinterpret_cast<const void*>(&faults::ReadAt),
     "EXCEPTION_IN_PAGE_ERROR"},
    {"StackOverflow", OverflowStack, 0xC00000FD, nullptr, reinterpret_cast<const void*>(&faults::Recurse),
     "EXCEPTION_STACK_OVERFLOW"},
};

class FaultKindTest : public ::testing::TestWithParam<FaultCase> {
protected:
    // Call it only after the fault was provoked, since it reads the target which that run set.
    void Check(const Caught& caught)
    {
        const FaultCase& fault = GetParam();
        // Ends the check here, as without a caught fault the record is all zeros and the
        // comparisons below would only add noise.
        ASSERT_TRUE(caught.caught);
        EXPECT_EQ(caught.code, fault.code);
        EXPECT_EQ(caught.record.code, fault.code);
        uint64_t instruction = caught.record.instructionAddress;
        // The exact instruction depends on the build, so a window is accepted: a function at
        // 0x1000 allows 0x1000 to 0x10FF.
        uintptr_t start = faults::Address(fault.faultingFunction);
        EXPECT_GE(instruction, start);
        EXPECT_LT(instruction, start + 256) << "the fault is placed in the function that faulted";
        std::string name = fault.expectedName ? fault.expectedName
                                              : std::string("EXCEPTION_ACCESS_VIOLATION ") + fault.access +
                                                    " location 0x" + Hex16(target);
        // The instruction address comes from the record, so this also proves that message and
        // record name the same place.
        EXPECT_EQ(caught.message, name + " at address 0x" + Hex16(instruction) + ".");
    }
};

TEST_P(FaultKindTest, BecomesTheExceptionWithItsCodeAndMessage)
{
    Check(CatchFault(GetParam().provoke));
}

// A new thread has a stack of its own and has entered no guard before, so the guard cannot lean on
// anything prepared for the main thread alone.
TEST_P(FaultKindTest, IsCaughtOnAThreadOfItsOwnToo)
{
    Check(CatchFaultOnNewThread(GetParam().provoke));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultKindTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The guard hands back whatever type the routine returns, here an int and a class with a
// destructor.
TEST(CrashGuardTest, ReturnsTheRoutinesResultWhenNothingFaults)
{
    EXPECT_EQ(CallGuarded([] { return faults::Divide(42, 6); }), 7);
    EXPECT_EQ(CallGuarded([] { return std::string("text"); }), "text");
}

TEST(CrashGuardTest, NestedGuardsEachCatchTheirOwnFault)
{
    int innerCaught = 0;
    Caught outer = CatchFault([&] {
        for (int i = 0; i < 3; ++i) {
            if (CatchFault(ReadNull).caught)
                ++innerCaught;
        }
        // The outer guard must still be in force after three inner ones have come and gone. The
        // code expected below is the division's, so a leftover from the inner null reads would be
        // noticed.
        DivideByZero();
    });
    EXPECT_EQ(innerCaught, 3);
    ASSERT_TRUE(outer.caught);
    EXPECT_EQ(outer.code, 0xC0000094u);
}

// Even threads read null and odd ones divide by zero, so a fault delivered to the wrong thread
// shows up as the wrong code.
TEST(CrashGuardTest, ThreadsFaultingAtOnceEachGetTheirOwnFault)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized; each thread writes its own element, so no
    // lock is needed.
    std::vector<int> caught(4, 0);
    for (size_t t = 0; t < caught.size(); ++t) {
        // The index is captured by value because the loop changes t while the threads run.
        threads.emplace_back([&caught, t] {
            for (int i = 0; i < 200; ++i) {
                Caught fault = CatchFault(t % 2 ? DivideByZero : ReadNull);
                uint32_t expected = t % 2 ? 0xC0000094 : 0xC0000005;
                caught[t] += fault.caught && fault.code == expected ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(caught, std::vector<int>(4, 200));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's handler was there before ours: a fault outside every guard goes to it.
const auto kDefaultFaultAction = ::testing::ExitedWithCode(1);
const char kDefaultFaultMessage[] = "AddressSanitizer: SEGV";
#else
const auto kDefaultFaultAction = ::testing::KilledBySignal(SIGSEGV);
const char kDefaultFaultMessage[] = "";
#endif

TEST(CrashGuardTest, CppExceptionsPassThroughAndLeaveNoGuardBehind)
{
    EXPECT_THROW(CallGuarded([] { throw std::runtime_error("not a fault"); }), std::runtime_error);
    // This style runs the test binary afresh for the child process instead of continuing from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no guard left on the thread, a fault takes the default action and the process dumps.
    EXPECT_EXIT(
        {
            try {
                // The exception leaves the guarded call early. Were its guard still registered,
                // the null read below would be treated as guarded and the process would not end by
                // the default action.
                CallGuarded([] { throw std::runtime_error("leave"); });
            } catch (const std::runtime_error&) { }
            ReadNull();
        },
        kDefaultFaultAction, kDefaultFaultMessage);
}

struct MessageCase {
    const char* name;
    uint32_t code;
    // Decides whether access and dataAddress count: with fewer than two parameters the message
    // leaves out the location.
    uint32_t parameterCount;
    // Stored as the record's first parameter: 0 reads as "reading", while 8 in the table below is
    // worded "writing".
    uint64_t access;
    uint64_t dataAddress;
    uint64_t instruction;
    const char* expected;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

class MessageTest : public ::testing::TestWithParam<MessageCase> { };

TEST_P(MessageTest, IsFormattedFromTheRecord)
{
    const MessageCase& c = GetParam();
    platform::FaultRecord record{};
    record.code = c.code;
    record.parameterCount = c.parameterCount;
    record.parameters[0] = c.access;
    record.parameters[1] = c.dataAddress;
    record.instructionAddress = c.instruction;
    EXPECT_EQ(CExceptionHardware(c.code, &record).message, c.expected);
}

// ViolationWithoutParameters fills in an access and an address but gives a count of 1, so the
// expected text has no location: the count rules, not the values.
INSTANTIATE_TEST_SUITE_P(
    Codes, MessageTest,
    ::testing::Values(MessageCase{"UnknownCode", 0x12345678, 0, 0, 0, 0xABCDEF,
                                  "Unknown exception at address 0x0000000000ABCDEF."},
                      MessageCase{"KnownCodeWithoutParameters", 0x80000003, 0, 0, 0, 0x7FFF12345678,
                                  "EXCEPTION_BREAKPOINT at address 0x00007FFF12345678."},
                      MessageCase{"ViolationWithoutParameters", 0xC0000005, 1, 1, 0x20, 0x10,
                                  "EXCEPTION_ACCESS_VIOLATION at address 0x0000000000000010."},
                      MessageCase{"ExecuteCountsAsWriting", 0xC0000005, 2, 8, 0xFFFFFFFFFFFFFFFF, 0x10,
                                  "EXCEPTION_ACCESS_VIOLATION writing location 0xFFFFFFFFFFFFFFFF at address "
                                  "0x0000000000000010."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MessageTest, WithoutARecordTheAddressIsZero)
{
    EXPECT_EQ(CExceptionHardware(0xC00000FD, nullptr).message,
              "EXCEPTION_STACK_OVERFLOW at address 0x0000000000000000.");
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompt_.SetEcho(false);
        // The flag is read when a document is opened, not now, so a test can still clear
        // mailClientStarts_ after SetUp.
        prompt_.SetOpenHandler([this](const std::string&) { return mailClientStarts_; });
        previous_ = CPrompt::Install(&prompt_);
        // Shared by the whole process and cleared by an answered question; without the reset, the
        // next test's fault would ask nothing.
        crashPromptEnabled = 1;
    }

    void TearDown() override
    {
        // Must happen before the fixture is destroyed, or the installed pointer would outlive
        // prompt_.
        CPrompt::Install(previous_);
        crashPromptEnabled = 1;
    }

    // Catches a fault and reports it from inside the handler, as the program's operations do.
    uint64_t FaultAndReport()
    {
        try {
            CallGuarded(ReadNull);
        } catch (const CExceptionHardware& exception) {
            // Reported while the exception is still being handled, then its instruction address is
            // returned for comparison with the report and the mail.
            exception.Report();
            return exception.pointers->instructionAddress;
        }
        ADD_FAILURE() << "the fault was not caught";
        return 0;
    }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
    bool mailClientStarts_ = true;
    CTempFolder folder_;
};

TEST_F(CrashReportTest, YesWritesTheReportAndOffersTheMail)
{
    std::string reportPath = folder_.Path("crash.dmp");
    // Answers are queued before the fault because Report asks its questions during the call.
    prompt_.QueueAnswer(kIdYes);
    prompt_.QueueSaveFileName(reportPath);
    uint64_t instruction = FaultAndReport();

    auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Exception");
    EXPECT_EQ(messages[0].text,
              "An exception has occurred.\r\nDo you want to save a crash dump file to report error to author ?");
    EXPECT_EQ(messages[0].kind, MessageQuestionYesNo);

    auto saves = prompt_.SaveRequests();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].proposedName, DefaultCrashDumpName());
    EXPECT_EQ(saves[0].defaultExtension, "dmp");
    ASSERT_EQ(saves[0].filters.size(), 2u);
    EXPECT_EQ(saves[0].filters[0].name, "CrashDump (.dmp)");
    EXPECT_EQ(saves[0].filters[0].pattern, "*.dmp");

    std::string report = ReadFile(reportPath);
    // ReadNull touches address 0, hence the sixteen zeros; the instruction address is the one the
    // handler saw.
    EXPECT_NE(report.find("Message: EXCEPTION_ACCESS_VIOLATION reading location 0x0000000000000000 at address 0x" +
                          Hex16(instruction) + "."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Signal: SIGSEGV"), std::string::npos);
    EXPECT_NE(report.find("Backtrace:\n  #0 "), std::string::npos);
    EXPECT_NE(report.find("Version: " VEMORIN_VERSION_TEXT), std::string::npos);
    EXPECT_NE(report.find("[stack]"), std::string::npos) << "the memory map is part of the report";

    auto opened = prompt_.OpenedDocuments();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], BugReportMailAddress("support_tests", "1.0.0", instruction));
}

TEST_F(CrashReportTest, NoSilencesTheQuestionForTheRestOfTheRun)
{
    // A single answer for two faults: the second must not reach the prompt at all.
    prompt_.QueueAnswer(kIdNo);
    FaultAndReport();
    FaultAndReport();
    EXPECT_EQ(prompt_.Messages().size(), 1u);
    EXPECT_TRUE(prompt_.SaveRequests().empty());
    EXPECT_TRUE(prompt_.OpenedDocuments().empty());
    EXPECT_EQ(crashPromptEnabled.load(), 0);
}

// One answer covers the run, a Yes too: the first fault's report is written, and a later fault
// asks nothing and reports nothing more.
TEST_F(CrashReportTest, YesCoversTheRestOfTheRunToo)
{
    prompt_.QueueAnswer(kIdYes);
    prompt_.QueueSaveFileName(folder_.Path("crash.dmp"));
    FaultAndReport();
    FaultAndReport();
    FaultAndReport();
    EXPECT_EQ(prompt_.Messages().size(), 1u);
    EXPECT_EQ(prompt_.SaveRequests().size(), 1u);
    EXPECT_EQ(prompt_.OpenedDocuments().size(), 1u);
    EXPECT_EQ(crashPromptEnabled.load(), 0);
}

TEST_F(CrashReportTest, CancelledSaveStillOffersTheMailAndAFailedMailClientIsShown)
{
    prompt_.QueueAnswer(kIdYes);
    // No file name stands for a cancelled save dialog.
    prompt_.QueueSaveFileName(std::nullopt);
    mailClientStarts_ = false;
    FaultAndReport();
    // The attempt is recorded although the handler reports failure, and the second message is the
    // error that follows from it.
    EXPECT_EQ(prompt_.OpenedDocuments().size(), 1u);
    auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].title, "Error");
    EXPECT_EQ(messages[1].kind, MessageError);
    EXPECT_EQ(messages[1].text, "Error launching default mail client");
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Root()));
}

TEST_F(CrashReportTest, ReportFileIsReplacedAndAnUncreatableOneFails)
{
    std::string path = folder_.Path("old.dmp");
    // Far longer than a short report, so that writing over it without cutting it off would leave a
    // long run of x behind.
    std::ofstream(path) << std::string(100000, 'x');
    EXPECT_EQ(WriteMiniDumpFile(getpid(), path, nullptr, gettid()), 1);
    std::string report = ReadFile(path);
    EXPECT_EQ(report.find('x' + std::string(100, 'x')), std::string::npos);
    EXPECT_NE(report.find("No fault was recorded."), std::string::npos);
    // The parent folder does not exist and is not created, so the result is 0 where a written
    // report gives 1.
    EXPECT_EQ(WriteMiniDumpFile(getpid(), folder_.Path("missing/crash.dmp"), nullptr, gettid()), 0);
}

// Another user's link at the report's name, in a folder that user may write, must not make the
// report overwrite the file it leads to.
TEST_F(CrashReportTest, AReportIsNeverWrittenThroughALink)
{
    const std::string victim = folder_.Path("victim"), report = folder_.Path("crash.dmp");
    std::ofstream(victim) << "the victim's own data";
    std::filesystem::create_symlink(victim, report);
    // Succeeds by putting a regular file in the link's place; the checks below look at both ends,
    // the untouched target and the new report.
    EXPECT_EQ(WriteMiniDumpFile(getpid(), report, nullptr, gettid()), 1);
    EXPECT_EQ(ReadFile(victim), "the victim's own data");
    EXPECT_FALSE(std::filesystem::is_symlink(report));
    EXPECT_NE(ReadFile(report).find("No fault was recorded."), std::string::npos);
}

TEST(CrashDumpNameTest, ReplacesTheExtensionOfTheExecutableNameOnly)
{
    // The test program's folder is the user's alone and its name has no dot.
    EXPECT_EQ(DefaultCrashDumpName(), platform::ExecutableDirectory() + "support_tests.dmp");
}

// Reports go to the user's state folder when others may write the executable's folder.
TEST(CrashDumpNameTest, LeavesAFolderThatOthersMayWrite)
{
    char pattern[] = "/tmp/vemorin-crash-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const CScopedEnvironment state("XDG_STATE_HOME", folder + "/state");
    std::filesystem::create_directory(folder + "/shared");
    // Set with chmod because the mode a new folder gets depends on the umask. 01777 lets everyone
    // write, as in /tmp.
    chmod((folder + "/shared").c_str(), 01777);
    EXPECT_EQ(DefaultCrashDumpName(folder + "/shared/vemorin.exe"), folder + "/state/vemorin/vemorin.dmp");
    // Now only the owner may write, and the same path yields a name beside the executable: the
    // folder's mode is looked at on each call. The executable itself need not exist.
    chmod((folder + "/shared").c_str(), 0755);
    EXPECT_EQ(DefaultCrashDumpName(folder + "/shared/vemorin.exe"), folder + "/shared/vemorin.dmp");
    std::filesystem::remove_all(folder);
}

TEST(BugReportMailTest, HasTheSubjectBodyAndSignature)
{
    EXPECT_EQ(BugReportMailAddress("vemorin", "1.2.3", 0x7F00DEADBEEF),
              "mailto:" VEMORIN_SUPPORT_MAIL "?&subject=vemorin v1.2.3 Bug Report&body=An exception "
              "occurred at address 00007F00DEADBEEF%0D%0APlease attach the generated dump file and provide "
              "the most possible details about the bugAll these details will be useful for a quicker bug "
              "correction%0D%0A%0D%0AThanks for the report%0D%0A" VEMORIN_MAIL_SIGNATURE);
}

// The limit counts the subject's text without "&subject=". A name of 300 characters fills it
// alone, so the version and "Bug Report" drop out and "&body=" follows the 255th n directly.
TEST(BugReportMailTest, CutsALongSubjectAt255Characters)
{
    std::string name(300, 'n');
    std::string address = BugReportMailAddress(name, "1.0.0", 0);
    std::string expected = "&subject=" + std::string(255, 'n') + "&body=";
    EXPECT_NE(address.find(expected), std::string::npos);
}

} // namespace
