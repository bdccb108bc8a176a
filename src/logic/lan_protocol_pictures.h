#pragma once
// The timing pictures of the protocol windows, drawn for the font in use: a UART frame, an SPI clock in
// each of its four modes ("LAN_SPI_SCK_0".."LAN_SPI_SCK_3": idle level x 2 + sampling edge) and an SPI data
// line in either bit order ("LAN_SPI_DATA_MSB", "LAN_SPI_DATA_LSB"), an I2C transfer on SCL and SDA, a
// 1-Wire exchange on DQ; the column headings of the statistics window.

#include <QPixmap>
#include <QString>

class QFont;

namespace quarvel {

QPixmap LanUartPicture(const QFont& font);
// An empty pixmap for a name that is none of the above.
QPixmap LanSpiPicture(const QString& name, const QFont& font);
QPixmap LanI2cPicture(const QFont& font);
QPixmap LanOneWirePicture(const QFont& font);

// A pulse with the measured part drawn in red: a high pulse (Ti) or a low pulse (Tp) with its quantity
// ("min", "max", "avg") beneath, or a rising or falling edge.
enum class LanStatHeading { TiMin, TpMin, TiMax, TpMax, TiAvg, TpAvg, Rise, Fall };
QPixmap LanStatPicture(LanStatHeading heading, const QFont& font);

} // namespace quarvel
