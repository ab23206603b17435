#pragma once
// Turns an ordered list of pictures and PDF files into one PDF: each picture a page of its own
// size, each PDF all its pages; title, author and an optional owner password (128-bit AES,
// readers may copy, print, fill forms and use accessibility, not modify, annotate or assemble).
// Everything is done in memory: no decrypted copy of a protected input ever reaches the disk,
// and the output is written whole or not at all.
#include <QString>
#include <QStringList>

class TVelJPGToPDF {
public:
    QString FPathOutput;
    QStringList FPathInput;
    QString FTitle;
    QString FAuthor;
    QString FOwnerPassword;   // empty: not protected
    QString FOpenPassword;    // offered to open protected input PDFs

    void AddInput(const QString& FileName) { FPathInput.append(FileName); }

    // Builds FPathOutput. Missing inputs are skipped; when nothing remains no file is written.
    // Raises EVelmora: "Ha ocurrido un error procesando la imagen/el PDF ..." for an input that
    // cannot be read, "Ha ocurrido un error generando el PDF final:" for the output.
    bool Execute();

    // The same, returning the PDF bytes (empty when nothing was merged).
    QByteArray Genera();
    // Pages of the last run.
    int Paginas() const { return paginas_; }

private:
    int paginas_ = 0;
};
