#pragma once
// Sample rates as sigrok's files write them ("200 kHz", "1 MHz", "3428571 Hz").

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace formats {

// Whole hertz in the largest unit that keeps the number whole ("24 MHz", "200 kHz", "3428571 Hz"); a rate
// with a fraction of a hertz as hertz with up to 15 significant digits ("3428571.42857143 Hz").
QByteArray RateText(double hertz);
// Whole hertz only (sigrok's sessions keep no fraction): the rate rounded.
QByteArray WholeRateText(double hertz);
// "200 kHz", "200kHz", "1.5 MHz", "3428571", "3428571 Hz": the rate in hertz; nullopt for anything else.
std::optional<double> ParseRateText(QByteArrayView text);

} // namespace formats
