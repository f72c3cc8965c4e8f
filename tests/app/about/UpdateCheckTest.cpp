// The update check against a real HTTP server on the loopback interface: what is sent, how
// every framing of the answer is read, which box each answer gives, and how failures end.

#include "app/about/UpdateCheck.h"

#include "app/about/LoopbackHttpServer.h"
#include "app/about/UpdateInformation.h"
#include "support/BuildSettings.h"
#include "support/Prompt.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <thread>

namespace {

using Framing = CLoopbackHttpServer::Framing;

// The program's own version in these cases, as its version data would carry it.
constexpr const char* kOwnVersion = "1.2.3.0";

// Builds a small information file around the version. The changes go in as they are, so a caller
// passes the whole element, tags included.
std::string Published(const std::string& version, const std::string& changes = "")
{
    return "<?xml version=\"1.0\"?>\r\n<VEMORIN>\r\n<PROGRAM_VERSION>" + version + "</PROGRAM_VERSION>\r\n" + changes +
           "</VEMORIN>\r\n";
}

// The expected text comes from NewVersionQuestion itself, so the cases pin which version and
// change text reach the box, not the question's wording.
std::string Question(const std::string& version, const std::string& changes = "")
{
    return NewVersionQuestion(version, changes);
}

// Installs a prompt of its own for one scope and restores the former one, also when an ASSERT
// leaves the test early. A test that expects Yes has to queue that answer.
class PromptScope {
public:
    PromptScope() : previous_(CPrompt::Install(&prompt_)) { prompt_.SetEcho(false); }
    ~PromptScope() { CPrompt::Install(previous_); }
    CHeadlessPrompt& operator*() { return prompt_; }
    CHeadlessPrompt* operator->() { return &prompt_; }

private:
    // Must stay ahead of previous_: its address goes to Install while previous_ is being
    // initialized.
    CHeadlessPrompt prompt_;
    CPrompt* previous_;
};

// One complete response, as sent on the wire, with the return value and the single box it must
// lead to.
struct AnswerCase {
    const char* name;
    std::string response;
    // 1 when the version could be read and compared, whether newer or not; 0 when the check
    // failed.
    int result;
    const char* title;
    std::string text;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rows cover framing and status, then the forms of the file's content, then the comparison
// with 1.2.3.0. There 1.3 is newer because 3 exceeds 2 in the second field, while 1.2 matches in
// both fields it gives and counts as up to date.
std::vector<AnswerCase> AnswerCases()
{
    // The first three rows send this same body in different framings and expect the same question.
    // In chunks of 5 bytes the chunk borders fall inside the tag names, so the body must be joined
    // before it is searched.
    const std::string body = Published("1.3.0", "<PROGRAM_CHANGE_INFO>Faster lists</PROGRAM_CHANGE_INFO>\r\n");
    const std::string newer = Question("1.3.0", "Faster lists");
    const char* upToDate = "Your software is up to date";
    const auto ok = [](const std::string& text) { return CLoopbackHttpServer::Response(200, text); };
    return {
        {"WithContentLength", CLoopbackHttpServer::Response(200, body), 1, "Update", newer},
        {"WithoutContentLength", CLoopbackHttpServer::Response(200, body, Framing::ConnectionClose), 1, "Update",
         newer},
        {"Chunked", CLoopbackHttpServer::Response(200, body, Framing::Chunked, 5), 1, "Update", newer},
        {"NotFound", CLoopbackHttpServer::Response(404, "<html>gone</html>"), 0, "Error", "HTTP protocol error 404"},
        {"LowerCaseNames",
         ok("<program_version>1.3.0</program_version><program_change_info>Faster lists</program_change_info>"), 1,
         "Update", newer},
        {"EmptyChangeTag", ok(Published("1.3.0", "<PROGRAM_CHANGE_INFO />")), 1, "Update", Question("1.3.0")},
        {"EmptyChangeContent", ok(Published("1.3.0", "<PROGRAM_CHANGE_INFO></PROGRAM_CHANGE_INFO>")), 1, "Update",
         Question("1.3.0")},
        {"MissingChange", ok(Published("1.3.0")), 1, "Update", Question("1.3.0")},
        {"MissingVersion", ok("<PROGRAM_CHANGE_INFO>x</PROGRAM_CHANGE_INFO>"), 0, "Error",
         "Invalid update information file"},
        // "%u" reads each field as 4294967295 minus something: far newer than anything.
        {"NegativeVersion", ok(Published("-1.-2.-3")), 0, "Error", "Invalid update information file"},
        {"VersionWithText", ok(Published("9.0 final")), 0, "Error", "Invalid update information file"},
        // Only the fields the file gives are compared.
        {"NewerMajor", ok(Published("2")), 1, "Update", Question("2")},
        {"NewerMinor", ok(Published("1.3")), 1, "Update", Question("1.3")},
        {"NewerBuild", ok(Published("1.2.4")), 1, "Update", Question("1.2.4")},
        {"EqualMajor", ok(Published("1")), 1, "Information", upToDate},
        {"EqualMinor", ok(Published("1.2")), 1, "Information", upToDate},
        {"EqualBuild", ok(Published("1.2.3")), 1, "Information", upToDate},
        {"OlderMajor", ok(Published("0")), 1, "Information", upToDate},
        {"OlderMinor", ok(Published("1.1")), 1, "Information", upToDate},
        {"OlderBuild", ok(Published("1.2.2")), 1, "Information", upToDate},
    };
}

class UpdateAnswerTest : public ::testing::TestWithParam<AnswerCase> { };

TEST_P(UpdateAnswerTest, ShowsTheBoxOfTheAnswer)
{
    CLoopbackHttpServer server(GetParam().response);
    ASSERT_TRUE(server.IsListening());
    PromptScope prompt;
    UpdateSource source;
    source.host = server.Host();
    // Fetching and answering are called as two steps here, which lets the test pass kOwnVersion;
    // the result then does not depend on the version the program was built with.
    const UpdateDownload download = DownloadUpdateInformation(source);
    EXPECT_EQ(AnswerUpdateCheck(nullptr, download, kOwnVersion, source), GetParam().result);
    const auto messages = prompt->Messages();
    // Stops the test before the indexing below if no box was shown.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, GetParam().title);
    EXPECT_EQ(messages[0].text, GetParam().text);
    EXPECT_TRUE(prompt->OpenedDocuments().empty()) << "the question was answered No";
}

INSTANTIATE_TEST_SUITE_P(Server, UpdateAnswerTest, ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& param) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique within the suite and consist of letters, digits or
                             // underscores.
                             return std::string(param.param.name);
                         });

TEST(UpdateCheckTest, SendsTheGetOfTheInformationFileAndOffersTheDownload)
{
    CLoopbackHttpServer server(CLoopbackHttpServer::Response(200, Published("999.0.0")));
    PromptScope prompt;
    // The Yes has to be queued before the check runs, because the question is answered during the
    // call.
    prompt->QueueAnswer(kIdYes);
    prompt->SetOpenHandler([](const std::string&) { return true; });
    UpdateSource source;
    source.host = server.Host();
    // The program's own version data, whatever it says, is older than 999.
    EXPECT_EQ(CheckForUpdate(nullptr, source), 1);
    // The server stores a request before it answers, so the list is complete once the check has
    // returned.
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /Vemorin/Vemorin.xml HTTP/1.1");
    // The line breaks on both sides of the pattern pin the whole header line; a longer user agent
    // that merely begins with this text would not match.
    EXPECT_NE(request.find("\r\nUser-Agent: " + std::string(kUpdateUserAgent) + "\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAccept: */*\r\n"), std::string::npos) << request;
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].kind, MessageInformationYesNo);
    // The download is taken from the host that gave the information file, here the loopback
    // server.
    EXPECT_EQ(prompt->OpenedDocuments(), std::vector<std::string>{server.Host() + "/exe/Vemorin_bin.zip"});
}

// The body is read whole up to the cap, however it is framed; one byte more ends the check.
TEST(UpdateCheckTest, ABodyIsReadWholeUpToTheCap)
{
    std::string body = Published("1.0.0");
    // Pads the file to exactly the cap. The subtraction is unsigned, so the cap must stay at least
    // as large as the file built above.
    body += std::string(kUpdateInformationMaxBytes - body.size(), 'x');
    for (Framing framing : {Framing::ContentLength, Framing::ConnectionClose, Framing::Chunked}) {
        // The two lengths lie on either side of the limit: the cap itself is accepted, the cap
        // plus one byte is refused.
        for (const std::string& sent : {body, body + "x"}) {
            // The last argument matters for the chunked framing alone. With the default of 7
            // bytes, a body of 1 MiB would take about 150000 chunks.
            CLoopbackHttpServer server(CLoopbackHttpServer::Response(200, sent, framing, 65521));
            CHttpGet http;
            std::string data;
            const bool fits = sent.size() <= kUpdateInformationMaxBytes;
            ASSERT_EQ(http.Fetch(server.Host() + kUpdateInformationPath, data), fits ? 1 : 0)
                << static_cast<int>(framing) << " " << sent.size();
            EXPECT_EQ(http.tooLarge, !fits);
            // A refused body must leave nothing behind: data is empty, not cut at the cap.
            EXPECT_TRUE(fits ? data == sent : data.empty()) << data.size() << " bytes of " << sent.size();
            if (!fits) {
                EXPECT_EQ(http.FailureText(http.lastError), "The update information file is larger than 1 MiB");
            }
        }
    }
}

// The process's largest resident size so far, in KiB.
long PeakResidentKiB()
{
    // On Linux ru_maxrss is in KiB and is a high-water mark. Memory that was taken and freed
    // between two readings therefore still shows in their difference, but only as far as it
    // exceeds the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One oversized body: its length, or kEndless, and whether the client can learn that length from
// the headers.
struct LargeCase {
    const char* name;
    uint64_t bodyBytes;
    // Whether the headers give the body's length.
    bool announced;
};

void PrintTo(const LargeCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdateLargeAnswerTest : public ::testing::TestWithParam<LargeCase> { };

// A body of 1 GiB (announced or not) or an endless one, made while it is sent, and headed by a
// version that would be offered: the check ends at the cap with its message, having taken and
// held a small part of it.
TEST_P(UpdateLargeAnswerTest, EndsAtTheCap)
{
    CLoopbackHttpServer::Stream stream = CLoopbackHttpServer::StreamedBody(Published("999.0.0"), GetParam().bodyBytes);
    // StreamedBody announces any finite length, so the unannounced 1 GiB needs a head without
    // Content-Length. The client then has to notice the excess while reading.
    if (!GetParam().announced)
        stream.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    CLoopbackHttpServer server(stream);
    ASSERT_TRUE(server.IsListening());
    PromptScope prompt;
    UpdateSource source;
    source.host = server.Host();
    // Read right before the download, so that growth from the setup is left out. The server runs
    // in this process and counts too, but it holds a single piece of 65536 bytes at a time.
    const long peakBefore = PeakResidentKiB();
    const UpdateDownload download = DownloadUpdateInformation(source);
    // The division rounds down: growth of 65535 KiB gives 63 and passes the limit below, 65536 KiB
    // gives 64 and fails.
    const long grownMiB = (PeakResidentKiB() - peakBefore) / 1024;
    EXPECT_EQ(download.fetched, 0);
    EXPECT_TRUE(download.http.tooLarge);
    EXPECT_EQ(AnswerUpdateCheck(nullptr, download, kOwnVersion, source), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].title, "Error");
    EXPECT_EQ(prompt->Messages()[0].text, "The update information file is larger than 1 MiB");
    EXPECT_LT(grownMiB, 64) << "MiB more at the peak";
    // The server counts bytes as soon as the socket accepts them, so those still in buffers are
    // included. The bound is therefore far above the 1 MiB cap, yet only a quarter of the 1 GiB
    // body.
    EXPECT_LT(server.BodyBytesSent(), uint64_t(256) << 20) << "the client went on reading";
}

INSTANTIATE_TEST_SUITE_P(Server, UpdateLargeAnswerTest,
                         ::testing::Values(LargeCase{"OneGibAnnounced", uint64_t(1) << 30, true},
                                           LargeCase{"OneGibUnannounced", uint64_t(1) << 30, false},
                                           LargeCase{"Endless", CLoopbackHttpServer::kEndless, false}),
                         [](const ::testing::TestParamInfo<LargeCase>& param) {
                             return std::string(param.param.name);
                         });

// One byte a second: the low-speed rule of the update source (under 100 bytes a second for 10
// seconds) ends it, well before the total timeout of 30 seconds would.
TEST(UpdateCheckTest, ADripIsGivenUpByTheLowSpeedRule)
{
    // 4096 bytes in pieces of one, with a second after each, would take over an hour, so the
    // transfer cannot finish before a limit ends it.
    CLoopbackHttpServer server(
        CLoopbackHttpServer::StreamedBody(Published("999.0.0"), 4096, 1, std::chrono::seconds(1)));
    PromptScope prompt;
    UpdateSource source;
    source.host = server.Host();
    const UpdateDownload download = DownloadUpdateInformation(source);
    EXPECT_EQ(download.fetched, 0);
    EXPECT_FALSE(download.http.tooLarge);
    // rfind from position 0 can match only at the start, so 0 means that the detail begins with
    // this text. The detail is what identifies the low-speed rule: the box's text is the same one
    // that NeverAnswers expects for the total timeout.
    EXPECT_EQ(download.http.errorDetail.rfind("Operation too slow", 0), 0u) << download.http.errorDetail;
    EXPECT_LT(server.BodyBytesSent(), 4096u);
    EXPECT_EQ(AnswerUpdateCheck(nullptr, download, kOwnVersion, source), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].text, "Timeout was reached");
}

// One way for the transfer itself to fail, with the text that the error box must show.
struct FailureCase {
    const char* name;
    std::string host; // empty: the failing server's
    std::string response;
    // The server takes the request but sends nothing, which leaves the ending to the client's
    // timeout.
    bool silent;
    std::string text;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdateFailureTest : public ::testing::TestWithParam<FailureCase> { };

// A refused port, a server that never answers (the timeout ends the wait) and a body cut short.
TEST_P(UpdateFailureTest, EndsWithTheLibrarysAccount)
{
    // Started for RefusedPort as well, where the row's own host is used and this server gets no
    // request.
    CLoopbackHttpServer server(GetParam().response, GetParam().silent);
    PromptScope prompt;
    UpdateSource source;
    source.host = GetParam().host.empty() ? server.Host() : GetParam().host;
    source.connectTimeoutMs = 2000;
    // Shorter than the connect timeout, so this is the limit that ends NeverAnswers, after 0.4
    // seconds.
    source.totalTimeoutMs = 400;
    const UpdateDownload download = DownloadUpdateInformation(source);
    EXPECT_EQ(download.fetched, 0);
    // The transfer failed, not the request's HTTP status, so the cause is found in lastError while
    // statusError stays 0.
    EXPECT_EQ(download.http.statusError, 0);
    EXPECT_NE(download.http.lastError, 0u);
    EXPECT_EQ(AnswerUpdateCheck(nullptr, download, kOwnVersion, source), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].title, "Error");
    EXPECT_EQ(prompt->Messages()[0].kind, MessageError);
    EXPECT_EQ(prompt->Messages()[0].text, GetParam().text);
}

// BodyCutShort announces 500 bytes, sends 18 and closes. The fragment already holds the start of a
// version, which must not be used.
INSTANTIATE_TEST_SUITE_P(
    Server, UpdateFailureTest,
    ::testing::Values(
        FailureCase{"RefusedPort", CLoopbackHttpServer::RefusingHost(), "", false, "Couldn't connect to server"},
        FailureCase{"NeverAnswers", "", "", true, "Timeout was reached"},
        FailureCase{"BodyCutShort", "",
                    "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n<PROGRAM_VERSION>9", false,
                    "Transferred a partial file"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST(UpdateCheckTest, ACancelledDownloadShowsNothing)
{
    // Silent, so the download is still waiting when the flag is set; the empty answer is not sent.
    CLoopbackHttpServer server("", true);
    PromptScope prompt;
    UpdateSource source;
    source.host = server.Host();
    // Atomic because one thread sets it while the other is downloading. It is declared before the
    // thread that refers to it and outlives the download.
    std::atomic<bool> cancel{false};
    // Waits until the server has recorded the request, so the cancellation arrives during the
    // transfer and not before it began.
    std::thread canceller([&] {
        while (server.Requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    const UpdateDownload download = DownloadUpdateInformation(source, &cancel);
    // Joined before the checks: destroying a thread that is still joinable ends the whole program.
    canceller.join();
    EXPECT_EQ(download.fetched, 0);
    EXPECT_TRUE(download.http.cancelled);
    // A cancelled download returns 0 like a failed one, but without an error box.
    EXPECT_EQ(AnswerUpdateCheck(nullptr, download, kOwnVersion, source), 0);
    EXPECT_TRUE(prompt->Messages().empty());
}

TEST(UpdateCheckTest, TheHostTakesHttpsWhenItNamesNoScheme)
{
    UpdateSource source;
    // The expected value goes through CompleteUpdateUrl too, so this holds whether or not the
    // configured host names a scheme.
    EXPECT_EQ(UpdateInformationAddress(source), CompleteUpdateUrl(VEMORIN_UPDATE_HOST "/Vemorin/Vemorin.xml"));
    source.host = "updates.example.org";
    EXPECT_EQ(UpdateInformationAddress(source), "https://updates.example.org/Vemorin/Vemorin.xml");
    EXPECT_EQ(UpdateDownloadAddress(source), "https://updates.example.org/exe/Vemorin_bin.zip");
    source.host = "HTTP://old.example.org";
    // The scheme is recognized in capitals and kept as written; no second one is put in front.
    EXPECT_EQ(UpdateInformationAddress(source), "HTTP://old.example.org/Vemorin/Vemorin.xml");
    CHttpGet http;
    http.statusError = 0;
    EXPECT_EQ(http.FailureText(0), "Unknown HTTP error");
    // A code without a text of its own is shown as eight hexadecimal digits, so 0x7FFF is padded
    // to 0x00007FFF, followed by a line break.
    EXPECT_EQ(http.FailureText(0x7FFF), "Error 0x00007FFF\r\n");
}

} // namespace
