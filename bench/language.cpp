// Loading a language asks the reader a few thousand questions over one parsed file: the lookups of a load
// must cost no more than about twice the parse itself, so that the index, not a scan per lookup, answers.
#include "language/language_ini.h"
#include "language/string_section.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

using quarvel::TQvCustomIni;

QByteArray EnglishBytes() {
    return quarvel::BuiltInLanguageFile(QStringLiteral("English")).value_or(QByteArray());
}

// About 3,000 lookups in the file's own sections: every key it holds, and as many that a window asks for and
// the file lacks (a hint where only a caption is written, and the like), repeated up to the count.
std::vector<std::pair<QString, QString>> LoadLookups(const TQvCustomIni& ini) {
    std::vector<std::pair<QString, QString>> once;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section)) {
            once.emplace_back(section, key);
            once.emplace_back(section, key.endsWith(QLatin1String(".Caption"), Qt::CaseInsensitive)
                                           ? key.chopped(8) + QStringLiteral(".Hint")
                                           : key + QStringLiteral(".Caption"));
        }
    std::vector<std::pair<QString, QString>> lookups;
    while (!once.empty() && lookups.size() < 3000)
        lookups.push_back(once[lookups.size() % once.size()]);
    return lookups;
}

void BM_LanguageParse(benchmark::State& state) {
    const QByteArray bytes = EnglishBytes();
    for (auto _ : state) {
        TQvCustomIni ini = TQvCustomIni::fromBytes(bytes);
        benchmark::DoNotOptimize(ini);
    }
    state.counters["lines"] = static_cast<double>(TQvCustomIni::fromBytes(bytes).lines().size());
}
BENCHMARK(BM_LanguageParse)->Unit(benchmark::kMicrosecond);

void BM_LanguageLookups(benchmark::State& state) {
    const TQvCustomIni ini = TQvCustomIni::fromBytes(EnglishBytes());
    const auto lookups = LoadLookups(ini);
    for (auto _ : state) {
        int found = 0;
        for (const auto& [section, key] : lookups)
            found += ini.value(section, key).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.counters["lookups"] = static_cast<double>(lookups.size());
}
BENCHMARK(BM_LanguageLookups)->Unit(benchmark::kMicrosecond);

} // namespace
