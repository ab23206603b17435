/*
 * Turns text into the modules of a QR symbol or a Code 128 bar code, leaving the drawing to the
 * caller. The QR side copies libqrencode's result into a plain structure. The Code 128 side first
 * builds a list of symbol values, switching between character and digit-pair sets, then adds the
 * check and stop values and expands them all through the width table.
 */
#include "output/Barcode.h"

#include <qrencode.h>

#include "output/ReportExpression.h"

namespace report {

QrSymbol encodeQr(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QrSymbol out;
    if (utf8.isEmpty()) return out;
    // Version 0 lets the library choose the smallest symbol that holds the data.
    QRcode* code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
    if (!code) throw ReportError(QStringLiteral("El texto no cabe en un código QR."));
    out.size = code->width;
    out.modules.resize(code->width * code->width);
    // Only the lowest bit of each library byte tells dark from light; the others carry other
    // information.
    for (int i = 0; i < code->width * code->width; ++i) out.modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return out;
}

namespace {

// Bar and space widths of each symbol value; 106 is the stop.
const char* const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kStartB = 104, kStartC = 105, kCodeB = 100, kCodeC = 99, kStop = 106;

// Counts the ASCII digits from a position; isDigit alone would also accept digits of other
// scripts.
int digitRun(const QString& s, int from)
{
    int n = 0;
    while (from + n < s.size() && s[from + n].isDigit() && s[from + n].unicode() < 128) ++n;
    return n;
}

} // namespace

QVector<bool> encodeCode128(const QString& text)
{
    QVector<int> values;
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            throw ReportError(QStringLiteral("El código de barras solo admite caracteres ASCII: %1").arg(text));
    int i = 0;
    // An odd leading run starts in set B, so that its first digit can go alone and the rest in
    // pairs.
    bool setC = digitRun(text, 0) >= 4 && digitRun(text, 0) % 2 == 0;
    values << (setC ? kStartC : kStartB);
    while (i < text.size()) {
        if (setC) {
            if (digitRun(text, i) >= 2) {
                values << (text[i].digitValue() * 10 + text[i + 1].digitValue());
                i += 2;
                continue;
            }
            // Nothing is consumed here; the next pass encodes the same character in set B.
            values << kCodeB;
            setC = false;
            continue;
        }
        int run = digitRun(text, i);
        // "A12345" sends "1" in set B, which leaves an even run of four for set C as 23 and 45.
        if (run >= 4 && (run % 2 == 0 || i + run == text.size())) {
            int even = run - run % 2;
            if (even >= 4 && run % 2 == 0) {
                values << kCodeC;
                setC = true;
                continue;
            }
        }
        values << (text[i].unicode() - 32);
        ++i;
    }
    // The start value has weight 1, like the first data value: "AB" gives 104 + 33 + 2 * 34 = 205,
    // and 205 % 103 = 102.
    int check = values[0];
    for (int k = 1; k < values.size(); ++k) check += values[k] * k;
    values << check % 103 << kStop;

    QVector<bool> bars;
    for (int v : values) {
        // Each symbol begins with a bar and alternates; the stop's seventh width makes the code
        // end in a bar. No quiet zone is added.
        bool bar = true;
        for (const char* p = kPatterns[v]; *p; ++p) {
            for (int w = 0; w < *p - '0'; ++w) bars << bar;
            bar = !bar;
        }
    }
    return bars;
}

} // namespace report
