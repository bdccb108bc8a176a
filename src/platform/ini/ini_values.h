#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quarvel {

// Value syntax of INI files. Numbers never follow the user's locale: a file written on one machine must read
// the same on another.

// Decimal, or hexadecimal after "0x", "0X" or "$", with an optional sign; hexadecimal takes up to 32 bits
// and wraps into the signed range. Anything else (also the empty text) is no integer.
std::optional<int> ParseIniInteger(QStringView text);

// A Boolean is stored as an integer: anything but 0 is true.
std::optional<bool> ParseIniBool(QStringView text);

// A real in fixed or exponent form with "." or "," as the decimal separator. Infinite, NaN and
// out-of-range values are unreadable.
std::optional<double> ParseIniReal(QStringView text);

// General format with 15 significant digits, trailing zeros dropped, "." as the separator and an exponent
// ("E+20", "E-7") only for values below 1e-5 or with more than 15 integer digits. Values beyond
// 1.79769313486231E+308 are written as that, the largest 15-digit value that reads back.
QString FormatIniReal(double value);

inline QString FormatIniBool(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace quarvel
