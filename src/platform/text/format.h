#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace quarvel::text {

// One argument of a formatted text: an integer, a real or a text.
class FormatArg {
public:
    enum class Kind { Integer, Unsigned, Real, Text };

    template <typename T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : kind_(Kind::Integer), int_(v) {}
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : kind_(Kind::Unsigned), uint_(v) {}
    FormatArg(double v) : kind_(Kind::Real), real_(v) {}
    FormatArg(float v) : kind_(Kind::Real), real_(v) {}
    FormatArg(const QString& v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), text_(QString::fromUtf8(v)) {}
    FormatArg(const char16_t* v) : kind_(Kind::Text), text_(QString::fromUtf16(v)) {}

    Kind kind() const { return kind_; }
    int64_t integer() const { return int_; }
    uint64_t unsignedValue() const { return uint_; }
    double real() const { return real_; }
    const QString& text() const { return text_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double real_ = 0.0;
    QString text_;
};

using FormatArgs = std::initializer_list<FormatArg>;

// The decimal separator that reals are written with when no separator is given: the system locale's
// unless set otherwise.
QChar DecimalSeparatorChar();
void SetDecimalSeparatorChar(QChar separator);

// printf-style formatting that never fails, whatever the text holds (message texts may come from files).
//
// Conversions: %d %u (decimal), %x %X (hexadecimal, upper-case digits in both), %f %e %g (reals, written
// with the decimal separator), %s (text), %% (a percent sign); flags "-", "+", " ", "0" and "#", a width
// and a "." precision as in printf.
//
// Defined results for everything else:
// - a placeholder without an argument stays in the result as written;
// - arguments beyond the placeholders are ignored;
// - an argument of another kind is converted: a real for an integer conversion is truncated toward zero
//   (NaN gives 0, infinities the integer limits), an integer for a real conversion is taken as a real, a
//   text for a number conversion and a number for %s are written in their own plain form, padded to width;
// - an unknown conversion, an unfinished placeholder and a trailing "%" stay as written;
// - widths and precisions above 512 are cut to 512.
QString Format(const QString& format, FormatArgs args, QChar decimalSeparator);
QString Format(const QString& format, FormatArgs args = {});

// One real through Format, for read-outs: a value that rounds to zero at the format's precision is written
// as zero, without the minus sign printf would keep ("0.00", not "-0.00").
QString FormatReadout(const QString& format, double value);

// The kinds of the conversions a text holds, in order, one letter each: 'd' for %d and %u, 'x' for %x and
// %X, 'f' for %f, %e and %g, 's' for %s. Texts with the same signature take the same arguments.
QString PlaceholderSignature(const QString& format);

} // namespace quarvel::text
