/*
 * Splits a subcommand's argument list into option values and positional words, checked against a
 * table of OptionRule, and returns either the parsed result or one error line. Find looks a name
 * up in the table and Refuse builds the failed result. ParseArgs walks the list once, left to
 * right. When a rule needs a value and none is written inline, it uses up the next argument as
 * that value.
 */
#include "cli/cli_args.h"

#include "language/message_texts.h"

namespace quarvel::cli {

namespace {

// Exact, case-sensitive comparison. The first match in the table wins, so a later entry with the
// same name is never reached.
const OptionRule* Find(std::span<const OptionRule> options, const QString& name) {
    for (const OptionRule& o : options)
        if (name == QLatin1String(o.name)) return &o;
    return nullptr;
}

ArgsRead Refuse(const QString& error) {
    return {std::nullopt, error};
}

} // namespace

ArgsRead ParseArgs(const QStringList& args, std::span<const OptionRule> options) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // "-" alone names standard output or input.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            parsed.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        std::optional<QString> inlineValue;
        if (a.startsWith(QLatin1String("--"))) {
            name = a.mid(2);
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                inlineValue = name.mid(eq + 1);
                name = name.left(eq);
            }
        } else {
            // In the short form only the second character is the name and the rest is its value:
            // "-ofile.csv" gives name "o" with value "file.csv", and "-ab" is read as option "a"
            // with value "b".
            name = a.mid(1, 1);
            if (a.size() > 2) inlineValue = a.mid(2);
        }
        // Help is checked before the table, so no table lists it. "-hx" or "--help=x" still counts
        // as help, and its value is dropped.
        if (name == QLatin1String("help") || name == QLatin1String("h")) {
            parsed.values.insert(QStringLiteral("help"), QString());
            continue;
        }
        const OptionRule* rule = Find(options, name);
        // The message quotes the argument as typed, so "--rat=5" is named whole and not only as
        // "rat".
        if (rule == nullptr) return Refuse(FormatText(MessageTextId::strCliUnknownOption, {a}));
        if (!rule->takesValue) {
            if (inlineValue) return Refuse(FormatText(MessageTextId::strCliOptionNoValue, {name}));
            parsed.values.insert(name, QString());
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) return Refuse(FormatText(MessageTextId::strCliOptionNeedsValue, {a}));
            // The next argument is taken even if it starts with "-": "-o -" gives "-", and "--rate
            // --period" gives rate "--period". The pre-increment keeps that argument from being
            // read again.
            inlineValue = args[++i];
        }
        // insert replaces an earlier value, which is how a repeated option keeps its last one.
        parsed.values.insert(name, *inlineValue);
    }
    return {parsed, QString()};
}

} // namespace quarvel::cli
