/*
 * Tests the feedback and support form controller through its widgets, its static hooks and the
 * notifications it hears. The fixture installs a presenter that holds each sheet until the test
 * answers it, and a sender that records every submission with the form that sent it. Forms are
 * created with new and own themselves. The fixture's destructor clears and closes every form still
 * open, lets queued events run, and only then removes the hooks. Each test depends on this order,
 * so that no form outlives the hooks it calls.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <string>
#include <vector>

#include "Source/FeedbackWindowController.h"
#include "network/TFeedbackTask.h"
#include "platform/AppKit/Alert.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/NotificationCenter.h"
#include "tests/Source/ViewTestApplication.h"

namespace {

// Keeps the sheets it is shown until the test answers them.
class SheetPresenter : public AlertPresenter {
public:
    // Records the message, button titles and parent window, and keeps the completion; nothing is
    // answered until the test calls Answer.
    void present(const NSAlert& alert, Window* sheetWindow,
                 std::function<void(NSModalResponse)> done) override {
        shown.push_back({alert.messageText, alert.buttonTitles(), sheetWindow});
        pending.push_back(std::move(done));
    }
    // Answers the oldest pending sheet first, so answers must come in the order the sheets were
    // shown; at least one must be pending.
    void Answer(NSModalResponse response) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(response);
    }
    struct Shown {
        std::string message;
        std::vector<std::string> buttons;
        Window* sheet;
    };
    std::vector<Shown> shown;
    std::vector<std::function<void(NSModalResponse)>> pending;
};

class FeedbackWindowTest : public testing::Test {
protected:
    // The view application must exist before any widget is made, and the presenter and sender must
    // be installed before any form opens, so that its sheets and sends land here.
    FeedbackWindowTest() {
        viewTestApplication();
        AlertPresenter::setCurrent(&presenter);
        FeedbackWindowController::setSender([this](const char* recipient, const char* subject,
                                                   const std::string& text, bool isFeedback,
                                                   const void* form) {
            sent.push_back({recipient, subject, text, isFeedback, form});
        });
    }
    ~FeedbackWindowTest() override {
        // The text is cleared first so that closing does not raise the close-confirmation sheet.
        // The loop ends only if closing takes a form out of openForms at once.
        while (!FeedbackWindowController::openForms().empty()) {
            FeedbackWindowController* form = FeedbackWindowController::openForms().front();
            form->textView()->clear();
            form->window()->performClose();
        }
        // Lets queued events run, as the tests do after a close, before the hooks the forms call
        // are reset.
        QTest::qWait(0);
        FeedbackWindowController::setSender(nullptr);
        FeedbackWindowController::setPlayerVersionSource(nullptr);
        AlertPresenter::setCurrent(nullptr);
    }
    // A shown form; it owns itself from here.
    static FeedbackWindowController* Open(bool isFeedback) {
        // The form is never deleted by the test; the fixture's destructor closes whatever remains
        // open.
        auto* form = new FeedbackWindowController();
        form->setIsFeedback(isFeedback);
        form->showWindow();
        return form;
    }
    static void Fill(FeedbackWindowController* form, const char* name, const char* email,
                     const char* details) {
        form->nameField()->setText(name);
        form->emailField()->setText(email);
        form->textView()->setPlainText(details);
    }

    struct Sent {
        std::string recipient, subject, text;
        bool isFeedback;
        const void* form;
    };
    SheetPresenter presenter;
    std::vector<Sent> sent;
};

TEST_F(FeedbackWindowTest, SubmitNeedsNameEmailAndDetailsAndThenAnswersReturn) {
    FeedbackWindowController* form = Open(true);
    struct Case {
        const char *name, *email, *details;
        bool enabled;
    } cases[] = {{"", "", "", false},
                 {"Ann", "", "It skips", false},
                 {"Ann", "ann@example.invalid", "", false},
                 {"", "ann@example.invalid", "It skips", false},
                 {"Ann", "ann@example.invalid", "It skips", true}};
    for (const Case& c : cases) {
        // Each case refills the same form, so every field is overwritten and no value carries over
        // from the previous case.
        Fill(form, c.name, c.email, c.details);
        EXPECT_EQ(form->submitButton()->isEnabled(), c.enabled)
            << c.name << "/" << c.email << "/" << c.details;
        // With submit disabled, no default button is set, so Return does nothing.
        EXPECT_EQ(form->window()->defaultButton(), c.enabled ? form->submitButton() : nullptr);
    }
}

TEST_F(FeedbackWindowTest, TitlesAndTextsFollowTheKindAndWindowsCascade) {
    FeedbackWindowController* feedback = Open(true);
    FeedbackWindowController* support = Open(false);
    EXPECT_EQ(feedback->window()->windowTitle().toStdString(), "Product Feedback Submission");
    EXPECT_EQ(support->window()->windowTitle().toStdString(), "Technical Support Submission");
    EXPECT_NE(feedback->descriptionLabel()->text(), support->descriptionLabel()->text());
    EXPECT_FALSE(support->descriptionLabel()->text().isEmpty());
    // A second open form is placed 20 points right and down from the first.
    EXPECT_EQ(support->window()->pos() - feedback->window()->pos(), QPoint(20, 20));
}

// The intro is a wrapping label, tall enough for its whole text, above the first field.
TEST_F(FeedbackWindowTest, TheIntroShowsWhole) {
    for (bool isFeedback : {true, false}) {
        SCOPED_TRACE(isFeedback ? "feedback" : "support");
        FeedbackWindowController* form = Open(isFeedback);
        const QWidget* intro = form->descriptionLabel();
        const auto* label = qobject_cast<const QLabel*>(intro);
        ASSERT_NE(label, nullptr) << "the intro is a label";
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->text().toStdString(),
                  NSBundle::mainBundle().localizedStringForKey(
                      isFeedback ? "FeedbackFormText" : "SupportFormText", "", ""));
        // The height the label needs at its own width is no more than it has, so no wrapped line
        // is cut off.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        // Above the first field.
        EXPECT_LE(label->geometry().bottom(), form->nameField()->geometry().top());
    }
}

// Long fields and details are cut at a character, and a support request keeps its block.
TEST_F(FeedbackWindowTest, LongTextsAreCutAtACharacterAndKeepTheSupportBlock) {
    std::string e150;
    // A two-byte UTF-8 sequence repeated 150 times gives 300 bytes; details reach at least 80000
    // bytes; e127 is 127 copies (254 bytes), the length name and summary are expected to be cut
    // to.
    for (int i = 0; i < 150; ++i) e150 += "\xC3\xA9";
    std::string details;
    while (details.size() < 80000) details += "\xC3\xA9";
    std::string e127;
    for (int i = 0; i < 127; ++i) e127 += "\xC3\xA9";
    for (bool isFeedback : {true, false}) {
        SCOPED_TRACE(isFeedback ? "feedback" : "support");
        FeedbackWindowController* form = Open(isFeedback);
        Fill(form, e150.c_str(), "a@b.invalid", details.c_str());
        form->summaryField()->setText(QString::fromStdString(e150));
        form->submit();
        ASSERT_FALSE(sent.empty());
        const std::string text = sent.back().text;
        // Bounded by one less than the task's buffer size, so the task itself never has to cut it.
        EXPECT_LE(text.size(), TFeedbackTask::kTextSize - 1) << "the task would cut what is more";
        EXPECT_NE(text.find("\rName: " + e127 + "\r"), std::string::npos);
        EXPECT_NE(text.find("\rSummary: " + e127 + "\r"), std::string::npos);
        // Adding 11 skips "Details: " (9 bytes) and its two carriage returns.
        const size_t start = text.find("Details: \r\r") + 11;
        const size_t end = isFeedback ? text.size() : text.find("\r\r---Begin Beatwick info---\r");
        ASSERT_NE(end, std::string::npos) << "the support block is there";
        // The details consist only of two-byte pairs, so an even byte count shows the cut did not
        // split one.
        EXPECT_EQ((end - start) % 2, 0u) << "the details end with a whole character";
        // Only the overflow is dropped: more than 60000 of the 80000 bytes remain.
        EXPECT_GT(end - start, 60000u);
        if (!isFeedback) {
            EXPECT_TRUE(text.ends_with("---End Beatwick support info---\r"));
        }
    }
}

TEST_F(FeedbackWindowTest, ClosingWithDetailsAsksFirst) {
    FeedbackWindowController* form = Open(true);
    Fill(form, "Ann", "a@b.invalid", "unsent words");
    // With unsent details, cancel asks on a sheet instead of closing; the second button keeps the
    // form open.
    form->cancel();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].message, "Close the feedback window?");
    EXPECT_EQ(presenter.shown[0].buttons, (std::vector<std::string>{"Close", "Cancel"}));
    EXPECT_EQ(presenter.shown[0].sheet, form->window());
    presenter.Answer(NSAlertSecondButtonReturn);
    EXPECT_TRUE(form->window()->isVisible());

    form->cancel();
    presenter.Answer(NSAlertFirstButtonReturn);
    // After the first button the close is completed once queued events have run.
    QTest::qWait(0);
    EXPECT_TRUE(FeedbackWindowController::openForms().empty());
}

// With two forms open, each reacts to its own result only.
TEST_F(FeedbackWindowTest, EachFormHearsOnlyItsOwnResult) {
    FeedbackWindowController* first = Open(true);
    FeedbackWindowController* second = Open(false);
    Fill(first, "Ann", "a@b.invalid", "one");
    Fill(second, "Bob", "b@b.invalid", "two");
    // The notification's object is the second form, so only that form shows a sheet, on its own
    // window.
    NSNotificationCenter::defaultCenter().postNotificationName("FeedbackFailed", second);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].sheet, second->window());
    EXPECT_EQ(presenter.shown[0].message, "Your support request could not be sent.");
    presenter.Answer(NSAlertFirstButtonReturn);
    // A failure leaves the details in place for another attempt.
    EXPECT_EQ(second->textView()->toPlainText().toStdString(), "two") << "the text stays for another try";

    // Success on the first form shows its sheet and, once answered, closes it, leaving only the
    // second open.
    NSNotificationCenter::defaultCenter().postNotificationName("FeedbackSucceeded", first);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[1].message, "Your feedback was sent.");
    presenter.Answer(NSAlertFirstButtonReturn);
    QTest::qWait(0);
    EXPECT_EQ(FeedbackWindowController::openForms(), std::vector<FeedbackWindowController*>{second});
}

TEST_F(FeedbackWindowTest, ASupportRequestCarriesTheSystemAndThePlayersVersion) {
    // The expected text shows the version "10.5.1" written as 10.500000, so only its leading
    // numeric part comes through, printed with six decimals.
    FeedbackWindowController::setPlayerVersionSource([] { return std::optional<std::string>("10.5.1"); });
    FeedbackWindowController* support = Open(false);
    Fill(support, "Ann", "a@b.invalid", "It crashes");
    support->summaryField()->setText("Crash");
    support->submit();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, TFeedbackTask::kTechSupportSubject);
    EXPECT_FALSE(sent[0].isFeedback);
    EXPECT_EQ(sent[0].form, support);
    const std::string& text = sent[0].text;
    // rfind at position 0 checks that the text starts with "Date: ".
    EXPECT_EQ(text.rfind("Date: ", 0), 0u);
    EXPECT_NE(text.find("\rVersion: 1.6\rSystem: "), std::string::npos);
    // A support request has a summary, then the details, then the info block; the block opens with
    // the system line.
    EXPECT_NE(text.find("\rName: Ann\rEmail: a@b.invalid\rSummary: Crash\rDetails: \r\rIt crashes\r\r"
                        "---Begin Beatwick info---\rSystem: "),
              std::string::npos);
    EXPECT_NE(text.find("\rBeatwick: 1.6\riTunes: 10.500000\r---End Beatwick support info---\r"),
              std::string::npos);

    FeedbackWindowController* feedback = Open(true);
    Fill(feedback, "Ann", "a@b.invalid", "Nice");
    feedback->submit();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].subject, TFeedbackTask::kSuggestSubject);
    // Feedback has no info block and ends right after the details, without a trailing carriage
    // return.
    EXPECT_EQ(sent[1].text.find("Begin Beatwick info"), std::string::npos);
    EXPECT_TRUE(sent[1].text.ends_with("\rDetails: \r\rNice"));
}

}  // namespace
