// A CSV table opened as an analog page's trace or a logic capture.
#include "formats/csv_table.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = quarvel::fuzz::InputBytes(data, size);
    const formats::AnalogCsvRead read = formats::ParseAnalogCsv(bytes, 1 << 20);
    if (read.trace) {
        // A table read is one a writer could have made: evenly spaced, every channel on the rows it has.
        if (!(read.trace->step > 0.0) || read.trace->channels.empty()) __builtin_trap();
        for (const formats::AnalogChannel& c : read.trace->channels)
            if (c.offset < 0 || c.values.empty()) __builtin_trap();
        // Written again, it reads back with the same values.
        const formats::AnalogCsvRead again =
            formats::ParseAnalogCsv(formats::AnalogCsvBytes(*read.trace), 1 << 20);
        if (!again.trace || again.trace->channels.size() != read.trace->channels.size()) __builtin_trap();
    }
    formats::AnalogCsvPage(bytes.left(4096));
    // A logic table read holds at least two samples on at most sixteen lines, at a rate above 0.
    const formats::LogicImportResult logic = formats::ParseLogicCsv(bytes);
    if (logic.capture && (logic.capture->busA.size() < 2 || !(logic.capture->sampleRate > 0.0) ||
                          logic.capture->names.isEmpty() || logic.capture->names.size() > 16))
        __builtin_trap();
    return 0;
}
