#pragma once
// quarvel-cli's command line: options in any order, "--name value" or "--name=value", short "-o FILE",
// "--" ending the options; what a subcommand accepts is a table of its options.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace quarvel::cli {

struct OptionRule {
    const char* name; // without the leading dashes: "rate"; one letter for a short option: "o"
    bool takesValue;
};

struct ParsedArgs {
    QHash<QString, QString> values; // option name -> its value ("" for a switch)
    QStringList positional;
    bool Has(const char* name) const { return values.contains(QLatin1String(name)); }
    QString Value(const char* name) const { return values.value(QLatin1String(name)); }
};

struct ArgsRead {
    std::optional<ParsedArgs> args;
    QString error; // one line naming the option and why
};

// Reads args against the table. "--help" and "-h" are switches every subcommand takes. An option given twice
// keeps its last value.
ArgsRead ParseArgs(const QStringList& args, std::span<const OptionRule> options);

} // namespace quarvel::cli
