#pragma once

#include "platform/dialogs/dialogs.h"

#include <QPrinter>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A dialog provider for tests: records every message box and file dialog and answers from a script, so
// no test ever waits on a window. Installed for its lifetime; the previous provider comes back afterwards.
//
//   FakeDialogs dialogs;
//   dialogs.answers.push_back(quarvel::dialogs::Answer::No);
//   ... code under test ...
//   EXPECT_EQ(dialogs.messages.at(0).text, "...");
class FakeDialogs : public quarvel::dialogs::DialogProvider {
public:
    FakeDialogs() : previous_(quarvel::dialogs::InstallDialogs(this)) {}
    ~FakeDialogs() override { quarvel::dialogs::InstallDialogs(previous_); }
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    // Scripted answers, taken front first. When a script runs dry: messages get `defaultAnswer`, file
    // dialogs are cancelled.
    std::deque<quarvel::dialogs::Answer> answers;
    std::deque<std::optional<QString>> openFiles;
    std::deque<std::optional<QString>> saveFiles;
    // Input boxes and colour dialogs: nothing (or a script run dry) is Cancel.
    std::deque<std::optional<QString>> inputs;
    std::deque<std::optional<QColor>> colors;
    quarvel::dialogs::Answer defaultAnswer = quarvel::dialogs::Answer::None;

    // What was asked, in order per kind.
    std::vector<quarvel::dialogs::MessageRequest> messages;
    std::vector<quarvel::dialogs::FileRequest> openRequests;
    std::vector<quarvel::dialogs::FileRequest> saveRequests;
    std::vector<quarvel::dialogs::InputRequest> inputRequests;
    std::vector<QColor> colorRequests; // the initial colour of each colour dialog

    // Print dialog: the scripted answer (default: cancelled); before a confirmation, `printSetup` may set the
    // printer up (e.g. to print into a PDF file). The preview paints once on its printer per request.
    std::deque<bool> printAnswers;
    std::function<void(QPrinter&)> printSetup;
    int printRequests = 0;
    int previewRequests = 0;

    quarvel::dialogs::Answer message(const quarvel::dialogs::MessageRequest& request) override {
        messages.push_back(request);
        return Take(answers, defaultAnswer);
    }
    std::optional<QString> openFile(const quarvel::dialogs::FileRequest& request) override {
        openRequests.push_back(request);
        return TakeFile(openFiles);
    }
    std::optional<QString> saveFile(const quarvel::dialogs::FileRequest& request) override {
        saveRequests.push_back(request);
        return TakeFile(saveFiles);
    }

    std::optional<QString> inputText(const quarvel::dialogs::InputRequest& request) override {
        inputRequests.push_back(request);
        return TakeFile(inputs);
    }
    std::optional<QColor> chooseColor(const QColor& initial) override {
        colorRequests.push_back(initial);
        if (colors.empty()) return std::nullopt;
        const std::optional<QColor> value = colors.front();
        colors.pop_front();
        return value;
    }
    bool print(QPrinter& printer) override {
        ++printRequests;
        const bool confirmed = !printAnswers.empty() && printAnswers.front();
        if (!printAnswers.empty()) printAnswers.pop_front();
        if (confirmed && printSetup) printSetup(printer);
        return confirmed;
    }
    void printPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint) override {
        ++previewRequests;
        if (printSetup) printSetup(printer);
        paint(&printer);
    }

private:
    static quarvel::dialogs::Answer Take(std::deque<quarvel::dialogs::Answer>& script,
                                         quarvel::dialogs::Answer fallback) {
        if (script.empty()) return fallback;
        const quarvel::dialogs::Answer value = script.front();
        script.pop_front();
        return value;
    }
    static std::optional<QString> TakeFile(std::deque<std::optional<QString>>& script) {
        if (script.empty() || !script.front().has_value()) {
            if (!script.empty()) script.pop_front();
            return std::nullopt;
        }
        const QString name = *script.front();
        script.pop_front();
        return name;
    }

    quarvel::dialogs::DialogProvider* previous_;
};
