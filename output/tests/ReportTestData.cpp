/*
 * Fills a test database with a company and invoices, and reads finished PDFs back through the
 * poppler command-line tools. The amounts, dates and customers are computed from the row index, so
 * each run stores the same data. Each insert function opens its own transaction on the caller's
 * connection and commits once, after its last row. The PDF readers start a process, wait up to a
 * minute for it and report failure through their return value.
 */
#include "ReportTestData.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "base/Currency.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace reporttest {

QByteArray pngLogo()
{
    QImage img(120, 60, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background is filled before the rectangle is drawn
    // with a margin of 10 on each side.
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(10, 10, 100, 40, QColor(20, 60, 140));
    // The painter must let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

void insertCompany(db::Connection& c, int empresa, const QByteArray& logoPng)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA, RAZONSOCIAL, CIF, DIRECCION, POBLACION, PROVINCIA, CP, "
                                  "TELEFONO, IMAGEN) VALUES (:C, 'TPE', :R, 'B12345678', 'Calle Mayor 7', 'Valencia', 'Valencia', "
                                  "'46001', '963 000 000', :I)"));
    q.bind(QStringLiteral("C"), empresa);
    q.bind(QStringLiteral("R"), QStringLiteral("Transportes Peñíscola, S.L."));
    // No logo is stored as SQL NULL, not as an empty blob.
    if (logoPng.isEmpty()) q.bind(QStringLiteral("I"), db::Null());
    else q.bindVariant(QStringLiteral("I"), QVariant(logoPng));
    q.execute();
    t.commit();
}

// The cast makes the product 64-bit before the modulo. For i = 1 the cents are 1234 + 7919 = 9153,
// that is 91.53; for i = 63 the product 498897 wraps to 132 and gives 13.66.
static Currency amount(int i)
{
    // Deterministic, varied amounts with cents: 12,34 .. 4.999,99
    qint64 cents = 1234 + (qint64(i) * 7919) % 498765;
    // Raw units are ten-thousandths, hence the factor 100 from cents.
    return Currency::fromRaw(cents * 100);
}

void insertInvoices(db::Connection& c, int empresa, int ano, int count, int customers)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, "
                                  "BASEIMPONIBLE, TIPOIVA1, IVATOTAL, TOTAL) VALUES (:E, :A, 'T', :N, :F, :C, :R, :NIF, :B, 21, :I, :T)"));
    for (int i = 1; i <= count; ++i) {
        // Gives a code from 1 to customers, which must be above zero. As 31 is prime, enough
        // invoices reach every customer unless customers is a multiple of 31.
        const int cliente = 1 + (i * 31) % customers;
        const Currency base = amount(i);
        // Rounded to cents before it is added, so the stored base, tax and total agree: 91.53
        // gives 19.2213, stored as 19.22, and a total of 110.75.
        const Currency iva = Currency::mulDiv(base, Currency::fromInt(21), Currency::fromInt(100)).rounded(2);
        q.bind(QStringLiteral("E"), empresa);
        q.bind(QStringLiteral("A"), ano);
        q.bind(QStringLiteral("N"), i);
        // Days stop at 28, so the date exists in each month. Dates do not follow the invoice
        // number: number 1 falls on 2 February, number 12 on 13 January.
        q.bind(QStringLiteral("F"), QDateTime(QDate(ano, 1 + i % 12, 1 + i % 28), QTime(0, 0)));
        q.bind(QStringLiteral("C"), cliente);
        q.bind(QStringLiteral("R"), QStringLiteral("Cliente %1 Logística Ñandú").arg(cliente));
        q.bind(QStringLiteral("NIF"), QStringLiteral("B%1").arg(cliente, 8, 10, QLatin1Char('0')));
        q.bind(QStringLiteral("B"), base);
        q.bind(QStringLiteral("I"), iva);
        q.bind(QStringLiteral("T"), base + iva);
        q.execute();
    }
    t.commit();
}

int insertInvoiceWithLines(db::Connection& c, int empresa, int ano, int lines)
{
    // Fixed and far above the numbers insertInvoices gives for ordinary counts, as both use series
    // T. A second call for the same company and year would write the same number again.
    const int numero = 90001;
    db::Transaction t(c);
    Currency base;
    // :L fills both the line code and the order, and :P both price and amount, which agree because
    // the units are 1. Lines go in before the header because the header needs their sum.
    db::Query l(t, QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, ALBFECHA, CONCEPTO, "
                                  "UNIDADES, PRECIO, TIPOIVA, IMPORTE, IMPRIMIBLE) VALUES (:E, :A, 'T', :N, :L, :L, :F, :C, 1, :P, 21, :P, 1)"));
    for (int i = 1; i <= lines; ++i) {
        const Currency p = amount(i * 13);
        base += p;
        l.bind(QStringLiteral("E"), empresa);
        l.bind(QStringLiteral("A"), ano);
        l.bind(QStringLiteral("N"), numero);
        l.bind(QStringLiteral("L"), i);
        l.bind(QStringLiteral("F"), QDateTime(QDate(ano, 3, 1 + i % 28), QTime(0, 0)));
        l.bind(QStringLiteral("C"), QStringLiteral("Transporte contenedor línea %1 Valencia – Zaragoza").arg(i));
        l.bind(QStringLiteral("P"), p);
        l.execute();
    }
    // Tax is taken on the summed base, not line by line, so there is a single rounding.
    const Currency iva = Currency::mulDiv(base, Currency::fromInt(21), Currency::fromInt(100)).rounded(2);
    db::Query q(t, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FECHAVENCIMIENTO, CLICODIGO, CLIRAZONSOCIAL, "
                                  "CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF, CLIPAIS, BASEIMPONIBLE, "
                                  "TIPOIVA1, IVATOTAL, IRPFTOTAL, TOTAL) VALUES (:E, :A, 'T', :N, :F, :V, 7, 'Cerámicas Castellón, S.A.', "
                                  "'Avenida del Puerto 12', '12100', 'Castellón', 'Castellón', 'A12000000', 'España', :B, 21, :I, 0, :T)"));
    q.bind(QStringLiteral("E"), empresa);
    q.bind(QStringLiteral("A"), ano);
    q.bind(QStringLiteral("N"), numero);
    q.bind(QStringLiteral("F"), QDateTime(QDate(ano, 3, 31), QTime(0, 0)));
    q.bind(QStringLiteral("V"), QDateTime(QDate(ano, 4, 30), QTime(0, 0)));
    q.bind(QStringLiteral("B"), base);
    q.bind(QStringLiteral("I"), iva);
    q.bind(QStringLiteral("T"), base + iva);
    q.execute();
    t.commit();
    return numero;
}

bool pdfFontsEmbedded(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // pdffonts prints two heading rows first. Fewer than three lines means no font is listed, and
    // that counts as failure.
    if (lines.size() < 3) return false;
    for (int i = 2; i < lines.size(); ++i) {
        // Columns are counted from the end because a type such as "CID TrueType" splits into two
        // words.
        const QStringList cols = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // name type [type] encoding emb sub uni id gen: "emb" is the fifth column from the end.
        if (cols.size() < 7 || cols[cols.size() - 5] != QLatin1String("yes")) return false;
    }
    return true;
}

// Looks for pdftotext on the PATH and takes it as a sign that the sibling tools are there too.
bool popplerAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

QString pdfText(const QString& path)
{
    QProcess p;
    // The final "-" sends the text to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    // A missing "Pages:" line gives -1, the same as a failed run.
    auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}
