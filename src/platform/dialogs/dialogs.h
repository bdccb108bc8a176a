#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace quarvel::dialogs {

enum class Icon { None, Information, Warning, Error, Question };

// The buttons a message box offers, combinable.
enum Button : unsigned {
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};
using Buttons = unsigned;

// What the user answered; None when the box was closed without a button.
enum class Answer { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageRequest {
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Ok;
};

struct FileRequest {
    QString caption;
    // Filter in the "description|patterns|description|patterns" form, patterns separated by ";".
    QString filter;
    QString initialFolder;
    QString fileName;         // proposed name, may be empty
    QString defaultExtension; // without the dot, may be empty
    // The window the dialog belongs to and stays above; null: the dialog parent of SetDialogParent.
    QWidget* owner = nullptr;
};

// A one-line text question (an input box).
struct InputRequest {
    QString caption;
    QString prompt;
    QString defaultText;
};

// Every message box and file dialog of the program goes through this interface, so tests can answer them
// without a window ever blocking.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual Answer message(const MessageRequest& request) = 0;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> openFile(const FileRequest& request) = 0;
    // The chosen file, or nothing when cancelled. Replacing an existing file is the caller's question.
    virtual std::optional<QString> saveFile(const FileRequest& request) = 0;
    // The text entered, or nothing when cancelled.
    virtual std::optional<QString> inputText(const InputRequest& request) = 0;
    // The colour chosen starting from initial, or nothing when cancelled.
    virtual std::optional<QColor> chooseColor(const QColor& initial) = 0;
    // The print dialog: true when the user confirmed; the printer then holds the choices (printer or file).
    virtual bool print(QPrinter& printer) = 0;
    // The modal print preview with page navigation; paint draws the pages on the printer it is handed.
    virtual void printPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint) = 0;
};

// The provider in use: the Qt dialogs unless one was installed.
DialogProvider& Dialogs();

// Installs a provider (not owned); nullptr restores the Qt dialogs. Returns the previously installed one.
DialogProvider* InstallDialogs(DialogProvider* provider);

// Parent window for the Qt dialogs (may be null).
void SetDialogParent(QWidget* parent);

// Shorthands.
Answer ShowMessage(const QString& text, const QString& caption, Icon icon = Icon::None, Buttons buttons = Ok);
std::optional<QString> OpenFile(const FileRequest& request);
std::optional<QString> SaveFile(const FileRequest& request);
// An input box: the answer, or defaultText when cancelled.
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText);
std::optional<QColor> ChooseColor(const QColor& initial);
bool Print(QPrinter& printer);
void PrintPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint);

// "Text files (*.txt)|*.TXT|All files (*.*)|*.*" in the form Qt's file dialogs take. File names on Linux
// are case-sensitive, so each pattern is offered in its written and its lower-case form.
QString ToQtFilter(const QString& filter);

} // namespace quarvel::dialogs
