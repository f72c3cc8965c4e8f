/*
 * Checks what the headless prompt does in place of a user. A message box takes the next queued
 * answer, then the default the test has set, and without either the negative button of its kind.
 * Save questions and documents to open are refused until the test supplies a name or a handler.
 * The last test covers installing a prompt as the current one, which hands back the one it
 * replaces.
 */
#include "support/Prompt.h"

#include <gtest/gtest.h>

namespace {

struct KindCase {
    uint32_t kind;
    const char* title;
    // The button that commits to least: OK where it is the only one, No for yes/no, Cancel where
    // the box has one.
    int negativeAnswer;
};

// The results also name the parameterised tests, so they must be unique and hold no spaces or
// punctuation: 9 becomes "UnknownKind9".
std::string KindName(uint32_t kind)
{
    switch (kind) {
    case MessageError: return "Error";
    case MessageErrorYesNo: return "ErrorYesNo";
    case MessageWarning: return "Warning";
    case MessageWarningYesNo: return "WarningYesNo";
    case MessageInformation: return "Information";
    case MessageInformationYesNo: return "InformationYesNo";
    case MessageQuestionYesNo: return "QuestionYesNo";
    case MessageQuestionYesNoCancel: return "QuestionYesNoCancel";
    default: return "UnknownKind" + std::to_string(kind);
    }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase; otherwise a failure would show the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << KindName(c.kind);
}

class HeadlessKindTest : public ::testing::TestWithParam<KindCase> { };

TEST_P(HeadlessKindTest, AnswersWithTheNegativeButtonUnderTheDefaultTitle)
{
    CHeadlessPrompt prompt;
    prompt.SetEcho(false);
    EXPECT_EQ(prompt.MessageBox(nullptr, "text", nullptr, GetParam().kind), GetParam().negativeAnswer);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].title, GetParam().title);
}

// Kind 9 matches no case in KindName and is expected to behave as a plain error box.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HeadlessKindTest,
    ::testing::Values(KindCase{MessageError, "Error", kIdOk}, KindCase{MessageErrorYesNo, "Error", kIdNo},
                      KindCase{MessageWarning, "Warning", kIdOk}, KindCase{MessageWarningYesNo, "Warning", kIdNo},
                      KindCase{MessageInformation, "Information", kIdOk},
                      KindCase{MessageInformationYesNo, "Information", kIdNo},
                      KindCase{MessageQuestionYesNo, "Question", kIdNo},
                      KindCase{MessageQuestionYesNoCancel, "Question", kIdCancel}, KindCase{9, "Error", kIdOk}),
    [](const auto& p) { return KindName(p.param.kind); });

TEST(HeadlessPromptTest, QueuedAnswersComeFirstThenTheDefault)
{
    CHeadlessPrompt prompt;
    prompt.SetEcho(false);
    prompt.SetDefaultAnswer(kIdYes);
    prompt.QueueAnswer(kIdNo);
    prompt.QueueAnswer(kIdCancel);
    // Answers leave the queue in the order they went in: No, then Cancel, and the third box finds
    // it empty and gets Yes.
    EXPECT_EQ(prompt.MessageBox(nullptr, "1", "Own title", MessageQuestionYesNoCancel), kIdNo);
    EXPECT_EQ(prompt.MessageBox(nullptr, "2", nullptr, MessageQuestionYesNoCancel), kIdCancel);
    EXPECT_EQ(prompt.MessageBox(nullptr, "3", nullptr, MessageQuestionYesNoCancel), kIdYes);
    EXPECT_EQ(prompt.Messages()[0].title, "Own title");
}

TEST(HeadlessPromptTest, SaveQuestionIsCancelledUnlessAnswered)
{
    CHeadlessPrompt prompt;
    prompt.SetEcho(false);
    SaveFileRequest request;
    request.proposedName = "/tmp/proposed.dmp";
    std::string name = "unchanged";
    EXPECT_FALSE(prompt.AskSaveFileName(nullptr, request, name));
    // A cancelled question must leave the caller's string untouched.
    EXPECT_EQ(name, "unchanged");
    prompt.QueueSaveFileName("/tmp/chosen.dmp");
    EXPECT_TRUE(prompt.AskSaveFileName(nullptr, request, name));
    EXPECT_EQ(name, "/tmp/chosen.dmp");
    // The queued name was used up by the question before, so this one falls to the proposed name.
    prompt.SetAcceptProposedNames(true);
    EXPECT_TRUE(prompt.AskSaveFileName(nullptr, request, name));
    EXPECT_EQ(name, "/tmp/proposed.dmp");
}

TEST(HeadlessPromptTest, OpensNothingWithoutAHandler)
{
    CHeadlessPrompt prompt;
    prompt.SetEcho(false);
    EXPECT_FALSE(prompt.OpenDocument(nullptr, "mailto:someone@example.org", "Error launching default mail client"));
    std::string handled;
    prompt.SetOpenHandler([&](const std::string& target) {
        handled = target;
        return true;
    });
    EXPECT_TRUE(prompt.OpenDocument(nullptr, "/tmp/file name", "Error opening associated viewer"));
    EXPECT_EQ(handled, "/tmp/file name");
    // The refused target is recorded as well as the handled one.
    EXPECT_EQ(prompt.OpenedDocuments().size(), 2u);
    // Only the failure showed its box.
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Error launching default mail client");
    EXPECT_EQ(prompt.Messages()[0].title, "Error");
}

TEST(PromptTest, InstalledPromptIsCurrentUntilRemoved)
{
    CHeadlessPrompt prompt;
    CPrompt* previous = CPrompt::Install(&prompt);
    EXPECT_EQ(&CPrompt::Current(), &prompt);
    // Putting the previous prompt back matters beyond the check: the local one dies with this test
    // and must not stay current.
    EXPECT_EQ(CPrompt::Install(previous), &prompt);
    EXPECT_NE(&CPrompt::Current(), &prompt);
}

} // namespace
