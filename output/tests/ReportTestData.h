#pragma once
// Small data sets for report tests, written with bound INSERTs, and PDF readers (poppler).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace db { class Connection; }

namespace reporttest {

void insertCompany(db::Connection& c, int empresa, const QByteArray& logoPng = {});
// `count` invoices of year `ano`, series "T", spread over `customers` customers; amounts vary.
void insertInvoices(db::Connection& c, int empresa, int ano, int count, int customers);
// One invoice with `lines` lines; returns its number.
int insertInvoiceWithLines(db::Connection& c, int empresa, int ano, int lines);
QByteArray pngLogo();

// Text of the PDF (pdftotext -layout), pages separated by form feeds; empty when it fails.
QString pdfText(const QString& path);
int pdfPages(const QString& path);
// Whether every font of the PDF is embedded (pdffonts).
bool pdfFontsEmbedded(const QString& path);
bool popplerAvailable();

}
