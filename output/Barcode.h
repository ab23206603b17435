#pragma once
// Symbol encoders for report elements: QR codes through libqrencode and Code 128 bars.
#include <QString>
#include <QVector>

namespace report {

struct QrSymbol {
    int size = 0;              // modules per side
    QVector<bool> modules;     // row by row, true = dark
};

// Level M, 8-bit mode, UTF-8 text. Throws ReportError when the text does not fit.
QrSymbol encodeQr(const QString& text);
// Code 128 (set B, set C for even digit runs of four or more), with start, check and stop
// symbols: one entry per module, true = bar. Throws ReportError for characters outside ASCII.
QVector<bool> encodeCode128(const QString& text);

}
